#include "imaging/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tav {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void TPixelMemoryDeleter::operator()(std::uint8_t* Pixels) const noexcept {
  if (MappedLength != 0)
    ::munmap(Pixels, MappedLength);
  else
    std::free(Pixels);
}

TPixelMemory AllocatePixelMemory(std::size_t Bytes) {
  if (Bytes >= kHugePage) {
    const std::size_t length = (Bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, length, MADV_HUGEPAGE);  // a hint; without it the memory works the same
      return TPixelMemory(static_cast<std::uint8_t*>(p), TPixelMemoryDeleter{length});
    }
    return nullptr;
  }
  return TPixelMemory(static_cast<std::uint8_t*>(std::calloc(Bytes == 0 ? 1 : Bytes, 1)), TPixelMemoryDeleter{});
}

}  // namespace tav
