#pragma once

#include <optional>

#include "imaging/bitmap32.h"
#include "imaging/color.h"
#include "imaging/dib_graphic.h"

namespace tav {

/// Draws Source, whose pixels are premultiplied 0xAARRGGBB values (Qt's
/// ARGB32_Premultiplied), with its top-left pixel at (X, Y) of Target: each pixel is laid
/// over the picture by its coverage, so antialiased edges blend with what lies beneath.
/// Rows and columns outside Target are clipped. Fully opaque pixels of exactly KeyColor
/// leave Target unchanged, the way a transparent bitmap's key colour does. In palette
/// pictures every written pixel becomes the nearest palette entry.
void BlendPremultipliedBits32(TDibGraphic& Target, int X, int Y, const TBitmap32View& Source,
                              std::optional<TRgb> KeyColor);

}  // namespace tav
