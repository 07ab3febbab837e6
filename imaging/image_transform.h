#pragma once

#include <cstdint>
#include <string>

#include "imaging/common.h"
#include "imaging/dib_graphic.h"

namespace tav {

/// Base of the picture transforms: ApplyOnDest makes a new picture in Dest from Source;
/// Apply replaces a picture by its transformed self. Progress goes to OnProgress with the
/// transform as sender.
class TImageTransform : public TObject {
 public:
  std::string ClassName() const override { return "TImageTransform"; }

  /// Transforms the picture in place, through a temporary picture that is then assigned
  /// back (so the picture's frames are emptied and its four attributes reset).
  virtual void Apply(TDibGraphic& DibGraphic);
  /// Replaces Dest (through its NewImage) by the transformed Source; Source is only read
  /// and must be another object. The base class raises EQuorrantError.
  virtual void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest);

  TQuorrantProgressEvent OnProgress;
  /// The percentage last reported; -1 forces the next report.
  std::int8_t LastPercent() const { return FLastPercent; }

 protected:
  /// Reports Position of 0..Max through the shared progress rule.
  void Progress(int Position, int Max);
  /// LastPercent := -1, then 0 % reported.
  void BeginProgress();
  /// 100 % reported.
  void EndProgress() { Progress(100, 100); }

  std::int8_t FLastPercent = -1;
};

}  // namespace tav
