// Feeds arbitrary bytes to the camera raw reader. Errors the code raises on purpose are
// fine; crashes, overreads, hangs and a success without a picture are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/raw/raw_graphic.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TRawGraphic raw;
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    raw.LoadFromStream(stream);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (Size > 0 && raw.IsEmpty()) std::abort();  // success must leave a picture
  return 0;
}
