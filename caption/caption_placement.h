#pragma once

#include <string>

#include "imaging/bitmap32.h"
#include "imaging/dib_graphic.h"

namespace tav {

/// Where the next inside caption goes: top-side captions stack downward from DestYTop,
/// bottom-side ones upward from DestYBottom. A drawing pass starts at 0 and the picture
/// height as loaded.
struct TCaptionOffsets {
  int DestYTop = 0;
  int DestYBottom = 0;
};

/// Puts a rendered caption (premultiplied ARGB32 rows, as wide as the picture as loaded)
/// into Picture, Height rows tall; caption rows beyond what was rendered are clear.
/// Place "InSide" (exactly) draws over the picture at the stacking offsets, which move by
/// Height; any other text adds a white band (the palette's nearest white) of Height rows
/// and draws the caption into it, keeping every pixel of the photo. VPlace "Bottom"
/// (exactly) is the bottom side, anything else the top. Format, palette and resolution
/// are kept; in palette pictures written pixels take the nearest palette colour; pixels
/// of exactly the key colour are not written. Nothing happens to an empty picture.
/// A negative Height raises EConvertError before anything changes.
void PlaceCaption(TDibGraphic& Picture, const TBitmap32View& Caption, int Height, const std::string& Place,
                  const std::string& VPlace, TCaptionOffsets& Offsets);

}  // namespace tav
