/*
 * Puts a rendered caption into a picture, either over its rows or in a new white band.
 * PlaceCaption checks the height first, then takes one of two paths. The outside path grows the
 * picture by Height rows, whitens them and blends the caption in. The inside path blends over
 * existing rows at the stacking offset and moves that offset by Height. The caption is cut to
 * Height rows, and its key-colour pixels are skipped.
 */
#include "caption/caption_placement.h"

#include <algorithm>
#include <cstring>

#include "caption/caption_renderer.h"
#include "imaging/alpha_blend.h"
#include "imaging/rgb_to_palette_converter.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

namespace {

const TRgb kKey = ColorRefToRgb(kCaptionKeyColor);

// The caption's first Height rows (fewer when fewer were rendered).
TBitmap32View CutCaption(const TBitmap32View& Caption, int Height) {
  TBitmap32View cut = Caption;
  cut.Height = std::min(Caption.Height, Height);
  return cut;
}

// Rows First .. First + Count - 1 of Picture set to white, or to the palette's nearest.
void FillRowsWhite(TDibGraphic& Picture, int First, int Count) {
  // A zero-height band has no rows, so no scan line is touched.
  if (Count <= 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(Picture.ScanLineSize());
  std::uint8_t* first = Picture.ScanLine(First);
  if (Picture.ImageFormat() == TImageFormat::ifTrueColor) {
    std::memset(first, 0xFF, rowBytes);
  } else {
    // In palette pictures the first row is written pixel by pixel with the palette index nearest
    // to white. The loop below then copies that row to the rest of the band.
    const int white = Picture.RgbToPaletteConverter()->GetIndex(MakeRgb(255, 255, 255));
    const TSetPixelProc setPixel = Picture.SetPixelProc();
    for (int x = 0; x < Picture.GetWidth(); ++x) setPixel(first, x, white);
  }
  for (int y = First + 1; y < First + Count; ++y) std::memcpy(Picture.ScanLine(y), first, rowBytes);
}

void PlaceOutside(TDibGraphic& Picture, const TBitmap32View& Caption, int Height, bool Bottom) {
  const int oldHeight = Picture.GetHeight();
  // The picture grows in place, so the photo's pixels are not copied.
  Picture.AddRows(Height, !Bottom);
  // A bottom band starts at the old height, so 3000 rows plus 110 puts it at rows 3000..3109. A
  // top band starts at row 0.
  const int bandTop = Bottom ? oldHeight : 0;
  FillRowsWhite(Picture, bandTop, Height);
  BlendPremultipliedBits32(Picture, 0, bandTop, CutCaption(Caption, Height), kKey);
}

}  // namespace

void PlaceCaption(TDibGraphic& Picture, const TBitmap32View& Caption, int Height, const std::string& Place,
                  const std::string& VPlace, TCaptionOffsets& Offsets) {
  if (Height < 0) throw EConvertError(Format("The caption height must be 0 or more, not %d", Height));
  if (Picture.IsEmpty()) return;
  const bool bottom = VPlace == "Bottom";
  if (Place != "InSide") {
    PlaceOutside(Picture, Caption, Height, bottom);
    return;
  }
  int y;
  if (bottom) {
    // Bottom captions stack upward, so the offset moves before drawing: a 110-row caption with
    // DestYBottom 3000 lands on rows 2890..2999. Top captions draw first and then move the offset
    // down.
    Offsets.DestYBottom -= Height;
    y = Offsets.DestYBottom;
  } else {
    y = Offsets.DestYTop;
    Offsets.DestYTop += Height;
  }
  BlendPremultipliedBits32(Picture, 0, y, CutCaption(Caption, Height), kKey);
}

}  // namespace tav
