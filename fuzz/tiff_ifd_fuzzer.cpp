// Feeds arbitrary bytes to the TIFF directory reader, from the start and from an offset
// into the stream. Crashes, overreads, hangs, a moved stream position and values that
// break the reader's promises are not fine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "freeimage/tiff_graphic.h"

namespace {

void Check(const std::vector<tav::TTiffPageTags>& Pages, int MaxPages) {
  if (static_cast<int>(Pages.size()) > MaxPages) std::abort();
  for (const tav::TTiffPageTags& page : Pages) {
    for (const auto& text : page.Text)
      if (text && (text->size() > (std::size_t{1} << 20) || text->find('\0') != std::string::npos))
        std::abort();
    const std::uint16_t left = tav::TiffOrientationToApply(page);
    if (left < 1 || left > 8) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
  const bool isTiff = tav::TTiffGraphic::CanRead(stream);
  if (stream.Position() != 0) std::abort();

  const auto pages = tav::ReadTiffPageTags(stream, 1 << 20);
  if (stream.Position() != 0) std::abort();
  if (!isTiff && !pages.empty()) std::abort();
  Check(pages, 1 << 20);

  // The same bytes behind one byte of something else; a walk limited to one page.
  if (Size > 0) {
    stream.SetPosition(1);
    const auto first = tav::ReadTiffPageTags(stream, 1);
    if (stream.Position() != 1) std::abort();
    Check(first, 1);
  }
  return 0;
}
