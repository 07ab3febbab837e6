/*
 * Holds an owned buffer of 32-bit pixels that are kept opaque. It hands out a non-owning view of
 * them, and drawing passes that view to the canvas's nearest-pixel stretch.
 */
#include "imaging/bitmap32.h"

#include <algorithm>
#include <optional>

#include "imaging/canvas.h"
#include "imaging/image_format.h"

namespace tav {

namespace {
// Alpha is ignored when drawing, but an opaque value keeps the rows a valid ARGB32 image.
constexpr std::uint32_t kOpaque = 0xFF000000;
}  // namespace

TBitmap32::TBitmap32(int Width, int Height) { SetSize(Width, Height); }

void TBitmap32::SetSize(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  // An unchanged size returns early and keeps the pixels and their allocation.
  if (Width == FWidth && Height == FHeight) return;
  if (Width > 0 && Height > 0) CheckPictureLimits(Width, Height, 32);
  // The new buffer starts as opaque black. The overlap is then copied row by row through the old
  // ScanLine, which still uses the old width, so FWidth may only change afterwards. For example,
  // 4x3 resized to 2x5 keeps the left 2x3 pixels.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), kOpaque);
  const int keepWidth = std::min(Width, FWidth);
  const int keepHeight = std::min(Height, FHeight);
  for (int y = 0; y < keepHeight; ++y)
    std::copy_n(ScanLine(y), keepWidth, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width));
  FPixels = std::move(pixels);
  FWidth = Width;
  FHeight = Height;
}

void TBitmap32::Fill(TColorRef Color) {
  // ColorRefToRgb turns 0x00BBGGRR into 0x00RRGGBB, and the alpha byte is forced to opaque.
  std::fill(FPixels.begin(), FPixels.end(), kOpaque | ColorRefToRgb(Color).Value());
}

TBitmap32View TBitmap32::View() const {
  // Rows are contiguous, so the stride is exactly four bytes per pixel.
  return TBitmap32View{reinterpret_cast<const std::uint8_t*>(FPixels.data()), FWidth, FHeight,
                       static_cast<std::ptrdiff_t>(FWidth) * 4};
}

void TBitmap32::Draw(TCanvas& ACanvas, const TRect& Rect) const {
  ACanvas.StretchBits32(Rect, View(), Transparent() ? std::optional<TColorRef>(TransparentColor) : std::nullopt);
}

void TBitmap32::LoadFromStream(TStream&) {
  throw EInvalidGraphic("TBitmap32 cannot be loaded from or saved to a stream");
}

void TBitmap32::SaveToStream(TStream&) {
  throw EInvalidGraphic("TBitmap32 cannot be loaded from or saved to a stream");
}

}  // namespace tav
