#pragma once

#include <cstdint>
#include <functional>

#include "platform/exceptions.h"
#include "platform/object.h"

namespace tav {

/// The image library's error; its texts are fixed English messages.
class EQuorrantError : public Exception {
 public:
  using Exception::Exception;
};

/// Progress of a long image operation: Sender and a percentage from 0 to 100.
using TQuorrantProgressEvent = std::function<void(TObject* Sender, std::uint8_t PercentProgress)>;

/// A plain notification with its sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// Reports (Position - Min) * 100 / (Max - Min), limited to 0..100, through Event when it
/// differs from LastPercent (compared as a signed byte, so -1 always reports). Answers the
/// percentage, which the caller keeps as its next LastPercent; answers 0 and reports
/// nothing when Event is empty.
int ReportProgress(TObject* Sender, int Position, int Min, int LastPercent, int Max,
                   const TQuorrantProgressEvent& Event);

}  // namespace tav
