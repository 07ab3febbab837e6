#pragma once

#include "imaging/dib_types.h"
#include "imaging/image_format.h"

namespace tav {

/// The fixed palettes used when a picture is made without one of its own.
const TMaxLogPalette& PaletteBlackWhite();
const TMaxLogPalette& PaletteGray16();
const TMaxLogPalette& PaletteGray256();
const TMaxLogPalette& PaletteColor16();   ///< the VGA 16 colours
const TMaxLogPalette& PaletteColor256();  ///< the VGA default 256 colours

/// The fixed palette of a palette format; raises "Internal error: Invalid image format"
/// for ifTrueColor or a value outside the enumeration.
const TMaxLogPalette& FixedPalette(TImageFormat Format);

/// True when both palettes have the same entry count and the same colours (flags ignored).
bool SamePaletteColors(const TMaxLogPalette& A, const TMaxLogPalette& B);

}  // namespace tav
