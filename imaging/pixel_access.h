#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_format.h"

namespace tav {

// One pixel of a row, inline per bit count so that row loops compile to plain loads and
// stores. Bits is 1, 4, 8, 24 or (reading only) 32.

/// The palette index, or 0x00RRGGBB for 24 and 32 bits (the top byte of 32 is dropped).
template <int Bits>
inline std::uint32_t ReadPixel(const std::uint8_t* Row, int X) {
  if constexpr (Bits == 1) {
    return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
  } else if constexpr (Bits == 4) {
    return (X & 1) ? (Row[X >> 1] & 0x0Fu) : (Row[X >> 1] >> 4);
  } else if constexpr (Bits == 8) {
    return Row[X];
  } else {
    const std::uint8_t* p = Row + static_cast<std::ptrdiff_t>(X) * (Bits / 8);
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
  }
}

template <int Bits>
inline void WritePixel(std::uint8_t* Row, int X, std::uint32_t Value) {
  if constexpr (Bits == 1) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (X & 7));
    if (Value != 0)
      Row[X >> 3] |= mask;
    else
      Row[X >> 3] &= static_cast<std::uint8_t>(~mask);
  } else if constexpr (Bits == 4) {
    std::uint8_t& b = Row[X >> 1];
    if (X & 1)
      b = static_cast<std::uint8_t>((b & 0xF0) | (Value & 0x0F));
    else
      b = static_cast<std::uint8_t>((b & 0x0F) | ((Value & 0x0F) << 4));
  } else if constexpr (Bits == 8) {
    Row[X] = static_cast<std::uint8_t>(Value);
  } else {
    std::uint8_t* p = Row + static_cast<std::ptrdiff_t>(X) * 3;
    p[0] = static_cast<std::uint8_t>(Value);
    p[1] = static_cast<std::uint8_t>(Value >> 8);
    p[2] = static_cast<std::uint8_t>(Value >> 16);
  }
}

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
