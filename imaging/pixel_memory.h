#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tav {

/// Frees pixel memory the way AllocatePixelMemory got it.
struct TPixelMemoryDeleter {
  std::size_t MappedLength = 0;  ///< 0: from the heap
  void operator()(std::uint8_t* Pixels) const noexcept;
};

using TPixelMemory = std::unique_ptr<std::uint8_t[], TPixelMemoryDeleter>;

/// Zeroed memory for Bytes of pixels, or null when the system refuses. Photo-sized blocks
/// are mapped in huge pages where the system allows it: first touching a fresh picture
/// then costs about half as much as with small pages.
TPixelMemory AllocatePixelMemory(std::size_t Bytes);

/// Makes Memory, which holds OldBytes, NewBytes long (NewBytes >= OldBytes), keeping its
/// content; the added bytes are zero. Mapped blocks grow by remapping their pages, so the
/// content is not copied. Answers false, leaving Memory as it was, when the system refuses.
bool GrowPixelMemory(TPixelMemory& Memory, std::size_t OldBytes, std::size_t NewBytes);

}  // namespace tav
