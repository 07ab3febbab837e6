#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tav {

/// A stretch of pixels that BI_RLE8 or BI_RLE4 data paints inside the picture: Count
/// pixels from column X of row Row (rows counted from the bottom, as stored). An encoded
/// run repeats Value (RLE4: its two nibbles alternate, the high one first); an absolute
/// run takes its pixels from Literal, packed as the file stores them.
struct TRleSpan {
  std::int64_t Row = 0;
  std::int64_t X = 0;
  std::int64_t Count = 0;
  unsigned Value = 0;
  const std::uint8_t* Literal = nullptr;

  /// Pixel K (from 0) of the span.
  unsigned Pixel(std::int64_t K, bool FourBit) const {
    if (!FourBit) return Literal ? Literal[K] : Value;
    const unsigned pair = Literal ? Literal[K >> 1] : Value;
    return (K & 1) ? pair & 0x0F : pair >> 4;
  }
};

/// Calls Visit(const TRleSpan&) for every stretch of run-length data that lands inside
/// a Width x Height picture, cut at the row end. Codes only move forward through the
/// picture (runs right, line ends and deltas right and up), so the stretches come in
/// storage order and never overlap; what lies between them no code paints. Data that
/// ends early or says something impossible just stops.
template <class TVisit>
void ForEachRleSpan(std::span<const std::uint8_t> Src, std::int64_t Width, std::int64_t Height, bool FourBit,
                    TVisit&& Visit) {
  const std::size_t n = Src.size();
  std::size_t i = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  while (y < Height && i + 2 <= n) {
    const unsigned count = Src[i];
    const unsigned value = Src[i + 1];
    i += 2;
    if (count > 0) {
      // Encoded run; one that starts past the row end (after a delta) shows nothing.
      const std::int64_t run = std::clamp<std::int64_t>(Width - x, 0, count);
      if (run > 0) Visit(TRleSpan{y, x, run, value, nullptr});
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta: move right and up
        if (i + 2 > n) return;
        x += Src[i];
        y += Src[i + 1];
        i += 2;
        break;
      default: {
        // Absolute run of `value` pixels, stored as bytes padded to a 16-bit boundary.
        const std::size_t bytes = FourBit ? (value + 1) / 2 : value;
        const std::size_t present = std::min(bytes, n - i);
        const std::int64_t pixels = std::min<std::int64_t>(value, FourBit ? 2 * present : present);
        const std::int64_t run = std::clamp<std::int64_t>(Width - x, 0, pixels);
        if (run > 0) Visit(TRleSpan{y, x, run, 0, Src.data() + i});
        x += value;
        i += bytes + (bytes & 1);  // past the end when the data was short: the loop stops
        break;
      }
    }
  }
}

}  // namespace tav
