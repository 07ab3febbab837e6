#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "imaging/dib_types.h"

namespace tav {

/// What a bitmap header of any generation says, in one form: the OS/2 1.x core header
/// (12 bytes, 16-bit sides, 3-byte colour entries), OS/2 2.x headers (16 to 64 bytes,
/// fields missing from a short one read as 0), and the Windows headers of 40, 52, 56,
/// 108 (V4) and 124 (V5) bytes. Offsets count from the start of the header.
struct TDibLayout {
  std::int64_t HeaderSize = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  ///< rows, never negative
  bool TopDown = false;     ///< the first stored row is the top one
  int BitCount = 0;
  /// The Windows BI_ value; OS/2's own methods (Huffman 1D, RLE24) as kUnknownCompression.
  std::uint32_t Compression = BI_RGB;
  std::uint32_t SizeImage = 0;
  std::int32_t XPelsPerMeter = 0;
  std::int32_t YPelsPerMeter = 0;
  /// Red, green, blue and alpha masks of 16- and 32-bit pixels: the stored ones for
  /// BI_BITFIELDS and BI_ALPHABITFIELDS, else the defaults (5-5-5 or 8-8-8, no alpha).
  std::array<std::uint32_t, 4> Masks{};
  std::int64_t TableOffset = 0;   ///< after the header and any masks that follow it
  int TableEntrySize = 4;         ///< 3 for the core header
  std::int64_t TableEntries = 0;  ///< as the header declares them (biClrUsed, else 2^bits)
  std::int64_t PixelOffset = 0;   ///< in a packed DIB: right after the declared table

  bool IsCoreHeader() const { return HeaderSize == 12; }
};

/// Any compression this reader does not know.
inline constexpr std::uint32_t kUnknownCompression = 0xFFFFFFFF;

/// Reads the header at the start of Info and lays out a packed DIB after it. Raises
/// EInvalidGraphic "Invalid bitmap: the data is shorter than a bitmap header", "Invalid
/// bitmap: the header size is wrong" (a size no generation has, or past Info), "Invalid
/// bitmap: the colour table is incomplete" (masks past Info). Nothing else is checked.
TDibLayout ReadDibLayout(std::span<const std::uint8_t> Info);

}  // namespace tav
