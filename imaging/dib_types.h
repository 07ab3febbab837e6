#pragma once

#include <cstdint>

namespace tav {

/// The 40-byte Windows BITMAPINFOHEADER, field for field (little-endian in files).
struct TBitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;
inline constexpr std::uint32_t BI_JPEG = 4;  ///< the pixels are a whole JPEG file
inline constexpr std::uint32_t BI_PNG = 5;   ///< the pixels are a whole PNG file
inline constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

/// A colour-table entry of a DIB: blue, green, red, reserved.
struct TRgbQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
  friend constexpr bool operator==(const TRgbQuad&, const TRgbQuad&) = default;
};
static_assert(sizeof(TRgbQuad) == 4);

/// Header and a 256-entry colour table, as a DIB image describes its pixels.
struct TBitmapInfo {
  TBitmapInfoHeader BmpHeader;
  TRgbQuad Palette[256];
};

/// A logical palette entry: red, green, blue, flags.
struct TPaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend constexpr bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
static_assert(sizeof(TPaletteEntry) == 4);

inline constexpr std::uint16_t kPaletteVersion = 0x0300;

/// A logical palette with room for 256 entries; palNumEntries of them are used.
struct TMaxLogPalette {
  std::uint16_t palVersion = 0;
  std::uint16_t palNumEntries = 0;
  TPaletteEntry palPalEntry[256];
};
using PMaxLogPalette = TMaxLogPalette*;

}  // namespace tav
