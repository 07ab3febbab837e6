/*
 * Gives transforms an in-place Apply built on ApplyOnDest, a base ApplyOnDest that raises, and
 * progress reporting that hands the last reported percentage to ReportProgress and keeps what it
 * returns.
 */
#include "imaging/image_transform.h"

#include "platform/format.h"

namespace tav {

void TImageTransform::Apply(TDibGraphic& DibGraphic) {
  TDibGraphic result;
  ApplyOnDest(DibGraphic, result);
  DibGraphic.Assign(&result);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
  throw EQuorrantError(Format("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName()));
}

void TImageTransform::Progress(int Position, int Max) {
  FLastPercent = static_cast<std::int8_t>(ReportProgress(this, Position, 0, FLastPercent, Max, OnProgress));
}

void TImageTransform::BeginProgress() {
  FLastPercent = -1;
  Progress(0, 100);
}

}  // namespace tav
