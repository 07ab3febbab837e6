#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::cli {

/// One message between tavlume-cli and its workers: byte strings, the first naming the
/// kind. Each travels as a frame: its size, then every string as its size and its bytes
/// (sizes as 32-bit numbers in the machine's order: both ends are the same program).
using TMessage = std::vector<std::string>;

/// Kinds of messages. The program sends kSetup once, then one kJob at a time; a worker
/// answers kReady (or kFatal and ends), then per job any kWorkFile / kWorkFileGone and
/// last one kResult.
inline constexpr const char* kSetupMessage = "setup";
inline constexpr const char* kJobMessage = "job";
inline constexpr const char* kReadyMessage = "ready";
inline constexpr const char* kFatalMessage = "fatal";
inline constexpr const char* kWorkFileMessage = "work-file";
inline constexpr const char* kWorkFileGoneMessage = "work-file-gone";
inline constexpr const char* kResultMessage = "result";

/// A frame the reader cannot take: too large, or strings running past its end.
class EBadFrame : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a worker says of one job. Kept general so that each command gives its own
/// statuses and lines: the program prints "PATH: line" for every notice and for Message.
struct TJobResult {
  std::string Status;                ///< kDone, kFailed, kSkipped, or a command's own
  std::string Message;               ///< the failure (an unsupported picture's reason) or skip
  std::vector<std::string> Notices;  ///< lines that do not change the status
  std::string Output;                ///< for standard output (info's line)
  std::string Damage;                ///< libjpeg's warning for a damaged JPEG, done or not; else empty
  std::int64_t Milliseconds = 0;     ///< wall-clock time the job took
};
inline constexpr const char* kDone = "done";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kSkipped = "skipped";

TMessage ResultMessage(const TJobResult& Result);
/// Raises EBadFrame when Message is no result.
TJobResult ParseResult(const TMessage& Message);

/// The frame's bytes.
std::string EncodeMessage(const TMessage& Message);
/// Writes the whole frame, retrying short writes. Answers false when the other end has
/// gone (EPIPE) or the write fails.
bool WriteMessage(int Fd, const TMessage& Message);
/// Reads one frame, blocking. Answers nullopt at end of file (also in mid-frame: the
/// writer died); raises EBadFrame for a malformed frame.
std::optional<TMessage> ReadMessage(int Fd);

/// Cuts frames out of bytes that arrive in pieces (the program's non-blocking reads).
class TFrameReader {
 public:
  void Append(const char* Data, std::size_t Size) { FBuffer.append(Data, Size); }
  /// The next whole message, or nullopt until more bytes arrive. Raises EBadFrame.
  std::optional<TMessage> Next();

 private:
  std::string FBuffer;
  std::size_t FStart = 0;
};

}  // namespace tav::cli
