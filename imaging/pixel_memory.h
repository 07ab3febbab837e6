#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tav {

/// Frees pixel memory the way AllocatePixelMemory got it.
struct TPixelMemoryDeleter {
  std::size_t MappedLength = 0;  ///< 0: from the heap
  std::size_t Offset = 0;        ///< of the pixels in the mapping: room to grow in front
  void operator()(std::uint8_t* Pixels) const noexcept;
};

using TPixelMemory = std::unique_ptr<std::uint8_t[], TPixelMemoryDeleter>;

/// Zeroed memory for Bytes of pixels, or null when the system refuses. Photo-sized blocks
/// are mapped on their own (not in huge pages: two processes faulting huge pages in at
/// once spent a quarter of a two-job batch clearing them). They lie at the end of their mapping
/// with an eighth of their size free in front (address space, not memory, until used), so
/// that rows added below a bottom-up picture need not move it (GrowPixelMemoryAtFront).
TPixelMemory AllocatePixelMemory(std::size_t Bytes);

/// Makes Memory, which holds OldBytes, NewBytes long (NewBytes >= OldBytes), keeping its
/// content; the added bytes are zero. Mapped blocks grow by remapping their pages, so the
/// content is not copied. Answers false, leaving Memory as it was, when the system refuses.
bool GrowPixelMemory(TPixelMemory& Memory, std::size_t OldBytes, std::size_t NewBytes);
/// As GrowPixelMemory, the Added zero bytes coming before the content: into the room in
/// front of a mapped block without moving the content, else by moving it.
bool GrowPixelMemoryAtFront(TPixelMemory& Memory, std::size_t OldBytes, std::size_t Added);

/// From now on the process keeps the last two photo-sized blocks it frees and hands them
/// out again, zeroed, for pictures of about their size: a process that works on picture
/// after picture (a batch worker) then clears memory it already has instead of having the
/// kernel find, fault in and clear fresh pages for every picture. Off by default, since
/// the kept blocks stay resident while nothing uses them.
void KeepPixelMemoryForReuse();

}  // namespace tav
