#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tav::metafile {

/// Raised by TRecordReader when a record is shorter than its fields; the players catch it
/// and skip the record, so a lying field never reads past the record.
struct TShortRecord {};

/// Little-endian fields of one record, every read checked against the record's end.
class TRecordReader {
 public:
  explicit TRecordReader(std::span<const std::uint8_t> Bytes, std::size_t Position = 0)
      : FBytes(Bytes), FPosition(Position) {}

  std::size_t Position() const { return FPosition; }
  std::size_t Size() const { return FBytes.size(); }
  std::size_t Left() const { return FPosition <= FBytes.size() ? FBytes.size() - FPosition : 0; }
  void Seek(std::size_t Position) {
    if (Position > FBytes.size()) throw TShortRecord{};
    FPosition = Position;
  }
  void Skip(std::size_t Count) { Need(Count); }

  std::uint8_t U8() { return FBytes[Need(1)]; }
  std::uint16_t U16() {
    const std::size_t at = Need(2);
    return static_cast<std::uint16_t>(FBytes[at] | FBytes[at + 1] << 8);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::size_t at = Need(4);
    return std::uint32_t{FBytes[at]} | std::uint32_t{FBytes[at + 1]} << 8 |
           std::uint32_t{FBytes[at + 2]} << 16 | std::uint32_t{FBytes[at + 3]} << 24;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float value;
    static_assert(sizeof value == sizeof bits);
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
  }
  /// Count bytes from the current position, which moves past them.
  std::span<const std::uint8_t> Bytes(std::size_t Count) {
    const std::size_t at = Need(Count);
    return FBytes.subspan(at, Count);
  }
  /// Count bytes at an absolute offset within the record; the position stays.
  std::span<const std::uint8_t> BytesAt(std::uint64_t Offset, std::uint64_t Count) const {
    if (Offset > FBytes.size() || Count > FBytes.size() - Offset) throw TShortRecord{};
    return FBytes.subspan(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Count));
  }

 private:
  // The position of Count readable bytes; the reader moves past them.
  std::size_t Need(std::size_t Count) {
    if (Count > Left()) throw TShortRecord{};
    const std::size_t at = FPosition;
    FPosition += Count;
    return at;
  }

  std::span<const std::uint8_t> FBytes;
  std::size_t FPosition;
};

}  // namespace tav::metafile
