// Feeds arbitrary bytes to the lossless caption paths as a photo: the header inspection,
// a band joined at the bottom and at the top, rows redrawn inside, and an upright turn.
// Refusals are right; crashes, overreads, hangs and huge allocations are faults.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/lossless/lossless_jpeg.h"
#include "app/lossless/lossless_orientation.h"

namespace {

// Photos this large only cost time here; the paths themselves are the same.
constexpr long kMaxPixels = 4096L * 4096L;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TJpegLayout layout;
  try {
    layout = tav::InspectJpeg(Data, Size);
  } catch (const tav::ELosslessRefusal&) {
    return 0;
  }
  if (static_cast<long>(layout.Width) * layout.Height > kMaxPixels) return 0;
  tav::TRgbRows band;
  band.Width = layout.Width;
  band.Height = 5;
  band.Pixels.assign(static_cast<std::size_t>(band.Width) * band.Height * 3, 0xFF);
  for (const bool bottom : {true, false}) {
    try {
      (void)tav::JoinBandLosslessly(Data, Size, band, bottom);
    } catch (const tav::ELosslessRefusal&) {
    }
  }
  try {
    const int last = std::min(layout.Height, 3);
    (void)tav::RedrawRowsLosslessly(Data, Size, 0, last, [](tav::TRgbRows& Rows, int) {
      std::fill(Rows.Pixels.begin(), Rows.Pixels.end(), std::uint8_t{0x80});
    });
  } catch (const tav::ELosslessRefusal&) {
  }
  try {
    (void)tav::TurnUprightLosslessly(Data, Size, 6, layout.Progressive);
  } catch (const tav::ELosslessRefusal&) {
  }
  return 0;
}
