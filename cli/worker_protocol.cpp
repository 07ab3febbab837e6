/*
 * Converts messages to and from length-prefixed frames and moves them over file descriptors. The
 * worker uses the blocking ReadMessage and WriteMessage, while the program feeds bytes from its
 * non-blocking reads into a TFrameReader and pulls out whole messages as they complete. Results
 * travel as ordinary messages: ResultMessage lays the fields of a TJobResult out in fixed
 * positions, and ParseResult reads them back from the same positions.
 */
#include "cli/worker_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tav::cli {

namespace {

// Far above any caption or path; a larger size means the stream is out of step.
constexpr std::uint32_t kMaxFrame = 256u << 20;

// Only the low 32 bits are kept. EncodeMessage checks the body against kMaxFrame first, so the
// frame size and every string size fit.
void PutSize(std::string& Out, std::size_t Size) {
  const auto value = static_cast<std::uint32_t>(Size);
  Out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The copy through memcpy reads the size from any byte offset, since sizes inside a buffer are not
// aligned.
std::uint32_t GetSize(const char* Data) {
  std::uint32_t value;
  std::memcpy(&value, Data, sizeof value);
  return value;
}

// The strings of a frame's body.
TMessage DecodeBody(const char* Data, std::size_t Size) {
  TMessage message;
  std::size_t at = 0;
  while (at < Size) {
    if (Size - at < sizeof(std::uint32_t)) throw EBadFrame("a worker's message is cut short");
    const std::uint32_t length = GetSize(Data + at);
    at += sizeof(std::uint32_t);
    // Written as a comparison with Size - at so that a huge length cannot overflow. For example, a
    // 9-byte body holding the size 5 and then "setup" gives one string and ends with at == 9.
    if (length > Size - at) throw EBadFrame("a worker's message is cut short");
    message.emplace_back(Data + at, length);
    at += length;
  }
  return message;
}

bool ReadFully(int Fd, char* Data, std::size_t Size, bool& AtEnd) {
  std::size_t done = 0;
  while (done < Size) {
    const ssize_t n = ::read(Fd, Data + done, Size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // AtEnd is true only when nothing was read; ReadMessage returns nullopt either way.
      AtEnd = done == 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string EncodeMessage(const TMessage& Message) {
  std::size_t body = 0;
  for (const std::string& part : Message) body += sizeof(std::uint32_t) + part.size();
  // The limit is checked before any memory is reserved for the frame.
  if (body > kMaxFrame) throw EBadFrame("a message for a worker is too large");
  std::string frame;
  frame.reserve(sizeof(std::uint32_t) + body);
  PutSize(frame, body);
  for (const std::string& part : Message) {
    PutSize(frame, part.size());
    frame += part;
  }
  return frame;
}

bool WriteMessage(int Fd, const TMessage& Message) {
  const std::string frame = EncodeMessage(Message);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(Fd, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<TMessage> ReadMessage(int Fd) {
  char head[sizeof(std::uint32_t)];
  bool atEnd = false;
  if (!ReadFully(Fd, head, sizeof head, atEnd)) return std::nullopt;
  const std::uint32_t size = GetSize(head);
  // The limit is checked before the body is allocated, so a stream that is out of step cannot ask
  // for up to 4 GiB.
  if (size > kMaxFrame) throw EBadFrame("a message from the program is too large");
  std::string body(size, '\0');
  if (!ReadFully(Fd, body.data(), body.size(), atEnd)) return std::nullopt;
  return DecodeBody(body.data(), body.size());
}

std::optional<TMessage> TFrameReader::Next() {
  const std::size_t available = FBuffer.size() - FStart;
  if (available < sizeof(std::uint32_t)) return std::nullopt;
  const std::uint32_t size = GetSize(FBuffer.data() + FStart);
  if (size > kMaxFrame) throw EBadFrame("a worker's message is too large");
  // A frame whose size has arrived but whose body has not waits, and FStart stays put, so the next
  // call tries the same frame again.
  if (available - sizeof(std::uint32_t) < size) return std::nullopt;
  TMessage message = DecodeBody(FBuffer.data() + FStart + sizeof(std::uint32_t), size);
  FStart += sizeof(std::uint32_t) + size;
  // Drop what was read once it is most of the buffer, so it does not grow for ever.
  if (FStart > 65536 && FStart * 2 > FBuffer.size()) {
    FBuffer.erase(0, FStart);
    FStart = 0;
  }
  return message;
}

TMessage ResultMessage(const TJobResult& Result) {
  // The positions are fixed: status, message, output, damage, then milliseconds at index 5, with
  // the notices from index 6 on. ParseResult depends on this order.
  TMessage message{kResultMessage, Result.Status, Result.Message,
                   Result.Output,  Result.Damage, std::to_string(Result.Milliseconds)};
  message.insert(message.end(), Result.Notices.begin(), Result.Notices.end());
  return message;
}

TJobResult ParseResult(const TMessage& Message) {
  if (Message.size() < 6 || Message[0] != kResultMessage) throw EBadFrame("a worker's result is malformed");
  TJobResult result;
  result.Status = Message[1];
  result.Message = Message[2];
  result.Output = Message[3];
  result.Damage = Message[4];
  const std::string& milliseconds = Message[5];
  const auto [end, error] =
      std::from_chars(milliseconds.data(), milliseconds.data() + milliseconds.size(), result.Milliseconds);
  // The whole string must be a decimal number, so "12x" or an empty string is rejected.
  if (error != std::errc() || end != milliseconds.data() + milliseconds.size())
    throw EBadFrame("a worker's result is malformed");
  result.Notices.assign(Message.begin() + 6, Message.end());
  return result;
}

}  // namespace tav::cli
