#pragma once

#include <array>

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

/// The grey level of a colour, 0 to 255 (ITU-R 601 weights, rounded).
int GreyLevel(const TPaletteEntry& Entry);

/// For a black-and-white picture's palette indexes 0 and 1, whether each is the white of
/// a two-level file format: the brighter entry is white, the darker black, so a palette
/// that starts with white is not written inverted. Two entries of one level are both
/// white when that level is 128 or more, else both black.
std::array<bool, 2> WhiteEntries(const TMaxLogPalette& Palette);

}  // namespace tav
