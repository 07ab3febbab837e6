#pragma once

// The quality a JPEG was saved with, estimated from its quantisation tables the way
// ImageMagick's JPEG reader does it: the sum of all steps and a "hash" of four of them
// (luminance steps 2 and 53, chrominance steps 0 and 63, natural order) are compared with
// those of the IJG encoder's tables at each quality 1..100.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "freeimage/jpeg_encoding.h"

namespace tav {

/// The estimated quality, 1..100. Tables from the IJG encoder (cjpeg, ImageMagick, most
/// libraries) give their quality exactly; other tables give the nearest quality whose
/// tables are at least as coarse. Nothing when slot 0 is empty, or when the tables
/// match no quality from 51 up without matching one exactly (ImageMagick's "unknown").
std::optional<int> EstimateJpegQuality(const TJpegQuantTables& Tables);

/// How to save a picture the way a JPEG photo was saved.
struct TJpegSaveSettings {
  TJpegQuality Quality = 80;
  TJpegSubsampling Subsampling = TJpegSubsampling::jsDefault;
  bool operator==(const TJpegSaveSettings&) const = default;
};

/// The settings of the JPEG in Data: its estimated quality (the default 80 when there is
/// no estimate) and its chroma sampling (SubsamplingOf). Nothing for bytes that are not
/// a readable JPEG header.
std::optional<TJpegSaveSettings> EstimateJpegSaveSettings(const std::uint8_t* Data, std::size_t Size);

}  // namespace tav
