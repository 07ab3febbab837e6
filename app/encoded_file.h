#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tav {

/// An encoded picture as the pieces it is written from, in order: Head, Borrowed, Tail.
/// A large run of bytes that already lies elsewhere (a photo's own coded data, copied
/// unread) is borrowed rather than copied into one buffer; what it points to must outlive
/// the write.
struct TEncodedFile {
  std::vector<std::uint8_t> Head;
  std::span<const std::uint8_t> Borrowed;
  std::vector<std::uint8_t> Tail;

  std::size_t Size() const { return Head.size() + Borrowed.size() + Tail.size(); }
  /// The pieces in one buffer.
  std::vector<std::uint8_t> Joined() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(Size());
    bytes.insert(bytes.end(), Head.begin(), Head.end());
    bytes.insert(bytes.end(), Borrowed.begin(), Borrowed.end());
    bytes.insert(bytes.end(), Tail.begin(), Tail.end());
    return bytes;
  }
};

}  // namespace tav
