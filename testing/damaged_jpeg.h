#pragma once

// Damaged and camera-like variants of a whole JPEG, made from a real photo, for the tests
// of damage detection.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tav::testing_support {

using TJpegBytes = std::vector<std::uint8_t>;

/// Where the first segment with marker Code starts, walking the segments before the scan
/// (so a marker inside an embedded Exif thumbnail is not taken).
inline std::size_t SegmentOffset(const TJpegBytes& Jpeg, std::uint8_t Code) {
  for (std::size_t at = 2; at + 4 <= Jpeg.size() && Jpeg[at] == 0xFF;) {
    if (Jpeg[at + 1] == Code) return at;
    if (Jpeg[at + 1] == 0xDA) break;
    at += 2 + (std::size_t{Jpeg[at + 2]} << 8 | Jpeg[at + 3]);
  }
  throw std::invalid_argument("no such segment");
}

/// The photo as an interrupted copy leaves it: the first two thirds.
inline TJpegBytes CutShort(TJpegBytes Jpeg) {
  Jpeg.resize(Jpeg.size() * 2 / 3);
  return Jpeg;
}

/// As some cameras write them: two padding bytes before the quantisation tables, which
/// libjpeg skips with a warning of "extraneous bytes before marker".
inline TJpegBytes WithExtraneousBytes(TJpegBytes Jpeg) {
  const std::size_t at = SegmentOffset(Jpeg, 0xDB);
  Jpeg.insert(Jpeg.begin() + static_cast<std::ptrdiff_t>(at), {0x00, 0x00});
  return Jpeg;
}

/// A restart marker half-way through the entropy-coded data: libjpeg warns of corrupt
/// data and makes up the rest of that stretch.
inline TJpegBytes WithMarkerInScan(TJpegBytes Jpeg) {
  std::size_t at = (SegmentOffset(Jpeg, 0xDA) + Jpeg.size()) / 2;
  while (Jpeg[at - 1] == 0xFF || Jpeg[at] == 0xFF) ++at;  // not inside a marker
  Jpeg.insert(Jpeg.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xD3});
  return Jpeg;
}

}  // namespace tav::testing_support
