#include "freeimage/jpeg_damage.h"

namespace tav {

namespace {
thread_local TJpegDamageWatch* tInnermost = nullptr;
}  // namespace

bool IsJpegDamageWarning(std::string_view Message) {
  if (Message == kJpegEndedEarly) return true;
  // libjpeg's JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC
  // and JWRN_EXTRANEOUS_DATA share this prefix; only the last leaves the picture whole.
  constexpr std::string_view kCorrupt = "Corrupt JPEG data:";
  return Message.substr(0, kCorrupt.size()) == kCorrupt &&
         Message.find("extraneous bytes before marker") == std::string_view::npos;
}

TJpegDamageWatch::TJpegDamageWatch() : FOuter(tInnermost) {
  tInnermost = this;
}

TJpegDamageWatch::~TJpegDamageWatch() {
  tInnermost = FOuter;
}

void TJpegDamageWatch::Note(std::string_view Message) {
  if (tInnermost != nullptr && tInnermost->FReason.empty() && IsJpegDamageWarning(Message))
    tInnermost->FReason = Message;
}

void DLL_CALLCONV FreeImageMessage(FREE_IMAGE_FORMAT Fif, const char* Message) {
  if (Fif == FIF_JPEG && Message != nullptr) TJpegDamageWatch::Note(Message);
}

}  // namespace tav
