// Feeds arbitrary bytes to the portable anymap reader. Errors the code raises on purpose
// are fine; crashes, overreads, hangs and a picture that does not survive being written
// and read back (plain and raw) are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/ppm_graphic.h"
#include "freeimage/freeimage_library.h"

namespace {

bool SameColors(const tav::TDibGraphic& A, const tav::TDibGraphic& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return false;
  for (int y = 0; y < A.GetHeight(); ++y)
    for (int x = 0; x < A.GetWidth(); ++x)
      if (!(A.GetRGB(x, y) == B.GetRGB(x, y))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool bound = [] {
    std::string error;
    if (!tav::BindFreeImage(error)) std::abort();
    return true;
  }();
  (void)bound;

  tav::TPpmGraphic ppm;
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    ppm.LoadFromStream(stream);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (ppm.IsEmpty()) return 0;

  for (tav::TPpmMode mode : {tav::TPpmMode::pmAscii, tav::TPpmMode::pmBinary}) {
    ppm.Mode = mode;
    tav::TMemoryStream written;
    ppm.SaveToStream(written);
    written.SetPosition(0);
    tav::TPpmGraphic copy;
    copy.LoadFromStream(written);
    if (!SameColors(ppm, copy)) std::abort();
  }
  return 0;
}
