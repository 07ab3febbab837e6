#include "imaging/common.h"

#include <algorithm>

namespace tav {

int ReportProgress(TObject* Sender, int Position, int Min, int LastPercent, int Max,
                   const TQuorrantProgressEvent& Event) {
  if (!Event) return 0;
  int percent = 0;
  const std::int64_t range = static_cast<std::int64_t>(Max) - Min;
  if (range > 0) {
    // 64-bit so that large positions (bytes of a big file) cannot overflow the product.
    const std::int64_t p = (static_cast<std::int64_t>(Position) - Min) * 100 / range;
    percent = static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
  }
  if (static_cast<std::int8_t>(LastPercent) != percent) Event(Sender, static_cast<std::uint8_t>(percent));
  return percent;
}

}  // namespace tav
