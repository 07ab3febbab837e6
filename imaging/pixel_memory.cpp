#include "imaging/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace tav {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedLengthFor(std::size_t Bytes) { return (Bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void TPixelMemoryDeleter::operator()(std::uint8_t* Pixels) const noexcept {
  if (MappedLength != 0)
    ::munmap(Pixels, MappedLength);
  else
    std::free(Pixels);
}

TPixelMemory AllocatePixelMemory(std::size_t Bytes) {
  if (Bytes >= kHugePage) {
    const std::size_t length = MappedLengthFor(Bytes);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, length, MADV_HUGEPAGE);  // a hint; without it the memory works the same
      return TPixelMemory(static_cast<std::uint8_t*>(p), TPixelMemoryDeleter{length});
    }
    return nullptr;
  }
  return TPixelMemory(static_cast<std::uint8_t*>(std::calloc(Bytes == 0 ? 1 : Bytes, 1)), TPixelMemoryDeleter{});
}

bool GrowPixelMemory(TPixelMemory& Memory, std::size_t OldBytes, std::size_t NewBytes) {
  const std::size_t mapped = Memory.get_deleter().MappedLength;
  if (mapped != 0) {
    const std::size_t length = MappedLengthFor(NewBytes);
    if (length == mapped) return true;  // the mapping's tail is already zero
    void* p = ::mremap(Memory.get(), mapped, length, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    ::madvise(p, length, MADV_HUGEPAGE);
    (void)Memory.release();
    Memory = TPixelMemory(static_cast<std::uint8_t*>(p), TPixelMemoryDeleter{length});
    return true;
  }
  TPixelMemory grown = AllocatePixelMemory(NewBytes);
  if (!grown) return false;
  std::memcpy(grown.get(), Memory.get(), OldBytes);
  Memory = std::move(grown);
  return true;
}

}  // namespace tav
