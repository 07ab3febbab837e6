#pragma once

#include <cstdint>

#include "imaging/image_format.h"

namespace tav {

/// Reads pixel X of a row: the palette index, or the 0x00RRGGBB value for true colour.
using TGetPixelFunc = int (*)(const std::uint8_t* ScanLine, int X);
/// Writes pixel X of a row, leaving the other pixels that share its byte unchanged.
using TSetPixelProc = void (*)(std::uint8_t* ScanLine, int X, int Value);

struct TPixelAccess {
  TGetPixelFunc Get;
  TSetPixelProc Set;
};

/// The reader and writer for a format's bits per pixel.
TPixelAccess PixelAccessFor(TImageFormat Format);

}  // namespace tav
