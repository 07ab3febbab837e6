// Feeds arbitrary bytes to the PCX reader. Errors the code raises on purpose are fine;
// crashes, overreads, hangs, huge allocations and a picture that does not survive being
// written and read back are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/pcx_graphic.h"

namespace {

// Black-and-white files may carry any two header colours, but are always written (and
// so read back) as black and white: there the indexes must survive, elsewhere the colours.
bool SamePixels(const tav::TDibGraphic& A, const tav::TDibGraphic& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight()) return false;
  const bool indexes = A.ImageFormat() == tav::TImageFormat::ifBlackWhite;
  for (int y = 0; y < A.GetHeight(); ++y)
    for (int x = 0; x < A.GetWidth(); ++x) {
      if (indexes ? A.GetPaletteIndex(x, y) != B.GetPaletteIndex(x, y) : !(A.GetRGB(x, y) == B.GetRGB(x, y)))
        return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TPcxGraphic pcx;
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    if (tav::TPcxGraphic::CanRead(stream) && stream.Position() != 0) std::abort();
    pcx.SingleLoadFromStream(stream, 1);
  } catch (const tav::Exception&) {
    return 0;
  }
  // Large pictures are legal but make slow round trips.
  if (pcx.IsEmpty() || static_cast<std::int64_t>(pcx.GetWidth()) * pcx.GetHeight() > (1 << 20)) return 0;

  tav::TMemoryStream written;
  pcx.SaveToStream(written);
  written.SetPosition(0);
  tav::TPcxGraphic copy;
  copy.SingleLoadFromStream(written, 1);
  if (!SamePixels(pcx, copy)) std::abort();
  return 0;
}
