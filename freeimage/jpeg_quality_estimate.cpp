#include "freeimage/jpeg_quality_estimate.h"

#include <algorithm>
#include <array>

namespace tav {

namespace {

// The IJG encoder's base tables (natural order), which it scales for every quality.
constexpr std::array<int, 64> kLuminance = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A base step at Quality as the IJG encoder scales it, limited to baseline's 1..255.
constexpr int Scaled(int Base, int Quality) {
  const int percent = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
  return std::clamp((Base * percent + 50) / 100, 1, 255);
}

// Sum and hash of the encoder's tables for each quality (index: quality - 1).
struct TReference {
  std::array<int, 100> Sum{};
  std::array<int, 100> Hash{};
};

constexpr TReference MakeReference(bool WithChrominance) {
  TReference reference;
  for (int quality = 1; quality <= 100; ++quality) {
    int sum = 0;
    for (int i = 0; i < 64; ++i) {
      sum += Scaled(kLuminance[i], quality);
      if (WithChrominance) sum += Scaled(kChrominance[i], quality);
    }
    int hash = Scaled(kLuminance[2], quality) + Scaled(kLuminance[53], quality);
    if (WithChrominance) hash += Scaled(kChrominance[0], quality) + Scaled(kChrominance[63], quality);
    reference.Sum[quality - 1] = sum;
    reference.Hash[quality - 1] = hash;
  }
  return reference;
}

constexpr TReference kTwoTables = MakeReference(true);
constexpr TReference kOneTable = MakeReference(false);
static_assert(kTwoTables.Sum[0] == 64 * 255 * 2 && kTwoTables.Sum[99] == 128);
static_assert(kTwoTables.Sum[79] == 3698 && kTwoTables.Hash[79] == 99);  // quality 80

}  // namespace

std::optional<int> EstimateJpegQuality(const TJpegQuantTables& Tables) {
  if (!Tables[0]) return std::nullopt;
  // Every defined table counts towards the sum, as in ImageMagick.
  long sum = 0;
  for (const auto& table : Tables)
    if (table)
      for (const std::uint16_t step : *table) sum += step;
  const TJpegQuantTable& luminance = *Tables[0];
  long hash = luminance[2] + luminance[53];
  const bool withChrominance = Tables[1].has_value();
  if (withChrominance) hash += (*Tables[1])[0] + (*Tables[1])[63];
  const TReference& reference = withChrominance ? kTwoTables : kOneTable;
  // From the coarsest quality up: the first quality the tables are not finer than.
  for (int quality = 1; quality <= 100; ++quality) {
    const int sumAt = reference.Sum[quality - 1];
    const int hashAt = reference.Hash[quality - 1];
    if (hash < hashAt && sum < sumAt) continue;
    if ((hash <= hashAt && sum <= sumAt) || quality > 50) return quality;
    return std::nullopt;  // a poor match at a low quality says nothing
  }
  return std::nullopt;  // finer than quality 100: zero steps
}

std::optional<TJpegSaveSettings> EstimateJpegSaveSettings(const std::uint8_t* Data, std::size_t Size) {
  const std::optional<TJpegEncoding> encoding = ReadJpegEncoding(Data, Size);
  if (!encoding) return std::nullopt;
  TJpegSaveSettings settings;
  if (const std::optional<int> quality = EstimateJpegQuality(encoding->QuantTables))
    settings.Quality = static_cast<TJpegQuality>(*quality);
  settings.Subsampling = SubsamplingOf(*encoding);
  return settings;
}

}  // namespace tav
