// Feeds arbitrary bytes to the packed-DIB reader and to the BMP file writer. Errors the
// code raises on purpose are fine; crashes, overreads and a round trip that changes the
// picture are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/dib_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TDibGraphic dib;
  try {
    dib.AssignFromDIBHandle(std::span(Data, Size));
  } catch (const tav::Exception&) {
  }

  std::vector<std::uint8_t> block(Data, Data + Size);
  try {
    tav::TMemoryStream stream;
    tav::DibToBmpStream(block, stream);
  } catch (const tav::Exception&) {
  }

  if (!dib.IsEmpty()) {
    // What we write we must read back unchanged.
    const std::vector<std::uint8_t> first = dib.AsDibHandle();
    tav::TDibGraphic copy;
    copy.AssignFromDIBHandle(first);
    if (copy.AsDibHandle() != first) std::abort();
  }
  return 0;
}
