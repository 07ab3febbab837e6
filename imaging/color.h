#pragma once

#include <cstdint>

namespace tav {

/// A colour in the byte order of a 24-bit DIB pixel: blue, green, red, filler.
/// Read as a little-endian 32-bit value it is 0x00RRGGBB.
struct TRgb {
  std::uint8_t Blue = 0;
  std::uint8_t Green = 0;
  std::uint8_t Red = 0;
  std::uint8_t Filler = 0;

  constexpr std::uint32_t Value() const {
    return static_cast<std::uint32_t>(Blue) | (static_cast<std::uint32_t>(Green) << 8) |
           (static_cast<std::uint32_t>(Red) << 16) | (static_cast<std::uint32_t>(Filler) << 24);
  }
  static constexpr TRgb FromValue(std::uint32_t V) {
    return TRgb{static_cast<std::uint8_t>(V), static_cast<std::uint8_t>(V >> 8),
                static_cast<std::uint8_t>(V >> 16), static_cast<std::uint8_t>(V >> 24)};
  }
  friend constexpr bool operator==(const TRgb&, const TRgb&) = default;
};
static_assert(sizeof(TRgb) == 4);

/// A GDI-style colour value, 0x00BBGGRR (red in the low byte).
using TColorRef = std::uint32_t;

inline constexpr TColorRef clBlack = 0x000000;
inline constexpr TColorRef clWhite = 0xFFFFFF;
/// What a pixel read answers outside the picture.
inline constexpr TColorRef kInvalidColor = 0xFFFFFFFF;

constexpr TRgb MakeRgb(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return TRgb{B, G, R, 0}; }

/// Swaps red and blue: 0x00RRGGBB becomes 0x00BBGGRR.
constexpr TColorRef RgbToColorRef(TRgb Rgb) {
  return static_cast<TColorRef>(Rgb.Red) | (static_cast<TColorRef>(Rgb.Green) << 8) |
         (static_cast<TColorRef>(Rgb.Blue) << 16);
}

constexpr TRgb ColorRefToRgb(TColorRef Color) {
  return MakeRgb(static_cast<std::uint8_t>(Color), static_cast<std::uint8_t>(Color >> 8),
                 static_cast<std::uint8_t>(Color >> 16));
}

}  // namespace tav
