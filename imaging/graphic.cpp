/*
 * Routes file loading and saving through a file stream to the picture's own stream methods, and
 * reports changes through OnChange.
 */
#include "imaging/graphic.h"

namespace tav {

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmCreate);
  SaveToStream(stream);
}

void TGraphic::SetTransparent(bool Value) {
  // Setting the value it already has raises no OnChange.
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::Changed(TObject* Sender) {
  if (OnChange) OnChange(Sender);
}

}  // namespace tav
