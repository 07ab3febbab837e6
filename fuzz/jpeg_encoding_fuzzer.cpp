// Feeds arbitrary bytes to the JPEG header reader and the quality estimate. Crashes,
// overreads, hangs and values that break their promises are not fine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "freeimage/jpeg_encoding.h"
#include "freeimage/jpeg_quality_estimate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const auto encoding = tav::ReadJpegEncoding(Data, Size);
  const auto settings = tav::EstimateJpegSaveSettings(Data, Size);
  if (encoding.has_value() != settings.has_value()) std::abort();
  if (!encoding) return 0;
  if (encoding->Components.empty() || encoding->Components.size() > 255) std::abort();
  for (const tav::TJpegComponent& c : encoding->Components)
    if (c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4 || c.QuantSlot < 0 || c.QuantSlot > 3) std::abort();
  if (const auto quality = tav::EstimateJpegQuality(encoding->QuantTables);
      quality && (*quality < 1 || *quality > 100))
    std::abort();
  if (settings->Quality < 1 || settings->Quality > 100) std::abort();
  if (settings->Subsampling != tav::SubsamplingOf(*encoding)) std::abort();
  return 0;
}
