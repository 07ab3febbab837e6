#pragma once

// What a JPEG file's header says about how it was encoded, read from its bytes without
// decoding: the quantisation tables and the components' sampling factors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "freeimage/jpeg_graphic.h"

namespace tav {

/// One quantisation table, 64 steps in natural (row by row) order.
using TJpegQuantTable = std::array<std::uint16_t, 64>;
/// The four table slots of a JPEG; a slot the file never defines is empty.
using TJpegQuantTables = std::array<std::optional<TJpegQuantTable>, 4>;

/// A component of the frame header.
struct TJpegComponent {
  int Id = 0;
  int H = 1;  ///< horizontal sampling factor, 1..4
  int V = 1;  ///< vertical sampling factor, 1..4
  int QuantSlot = 0;
};

struct TJpegEncoding {
  /// The tables as defined before the first scan (a later definition of a slot replaces
  /// an earlier one, as decoders do).
  TJpegQuantTables QuantTables;
  std::vector<TJpegComponent> Components;
};

/// Walks the markers from the start of image to the first scan. Answers nothing for bytes
/// that are not a JPEG or whose header is damaged: no frame header, no quantisation
/// table, a segment running past the end, a table or component field out of range.
/// Every read is checked against Size; nothing is allocated beyond the component list.
std::optional<TJpegEncoding> ReadJpegEncoding(const std::uint8_t* Data, std::size_t Size);

/// The chroma sampling of a YCbCr frame as the encoder can write it again: 4:4:4, 4:2:2,
/// 4:2:0 or 4:1:1; any other layout (4:4:0, Cb and Cr sampled differently, odd factors,
/// four components) becomes 4:4:4. A one-component (grey) frame has no chroma: jsDefault.
TJpegSubsampling SubsamplingOf(const TJpegEncoding& Encoding);

}  // namespace tav
