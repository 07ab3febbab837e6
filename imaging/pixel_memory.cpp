#include "imaging/pixel_memory.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace tav {

namespace {
// Photo-sized blocks are mapped on their own, in whole units of this size.
constexpr std::size_t kMappedUnit = std::size_t{2} << 20;
constexpr std::size_t kLineSize = 64;

std::size_t MappedLengthFor(std::size_t Bytes) { return (Bytes + kMappedUnit - 1) / kMappedUnit * kMappedUnit; }

// Freed mappings kept for reuse (KeepPixelMemoryForReuse).
struct TKeptMapping {
  void* Address = nullptr;
  std::size_t Length = 0;
};

class TKeptMappings {
 public:
  void Enable() { FEnabled = true; }

  // Keeps the mapping, giving back the older of two kept ones; false when reuse is off.
  bool Keep(void* Address, std::size_t Length) noexcept {
    if (!FEnabled) return false;
    TKeptMapping released;
    {
      const std::lock_guard lock(FMutex);
      released = FKept[1];
      FKept[1] = FKept[0];
      FKept[0] = {Address, Length};
    }
    if (released.Address != nullptr) ::munmap(released.Address, released.Length);
    return true;
  }

  // A kept mapping of Length up to an eighth longer, as it was left; nothing when none fits.
  TKeptMapping Take(std::size_t Length) noexcept {
    if (!FEnabled) return {};
    TKeptMapping taken;
    {
      const std::lock_guard lock(FMutex);
      for (TKeptMapping& kept : FKept)
        if (kept.Address != nullptr && kept.Length >= Length && kept.Length - Length <= Length / 8) {
          taken = kept;
          kept = {};
          break;
        }
    }
    return taken;
  }

 private:
  std::atomic<bool> FEnabled{false};
  std::mutex FMutex;
  std::array<TKeptMapping, 2> FKept{};
};

// Never torn down: pictures may be freed by other objects' destructors at exit.
static_assert(std::is_trivially_destructible_v<TKeptMappings>);

TKeptMappings& KeptMappings() {
  static TKeptMappings kept;
  return kept;
}

}  // namespace

void TPixelMemoryDeleter::operator()(std::uint8_t* Pixels) const noexcept {
  if (MappedLength != 0) {
    std::uint8_t* const base = Pixels - Offset;
    if (!KeptMappings().Keep(base, MappedLength)) ::munmap(base, MappedLength);
  } else {
    std::free(Pixels);
  }
}

void KeepPixelMemoryForReuse() { KeptMappings().Enable(); }

TPixelMemory AllocatePixelMemory(std::size_t Bytes) {
  if (Bytes >= kMappedUnit) {
    const std::size_t length = MappedLengthFor(Bytes + Bytes / 8);
    const TKeptMapping kept = KeptMappings().Take(length);
    void* base = kept.Address;
    const std::size_t mapped = base != nullptr ? kept.Length : length;
    if (base == nullptr) {
      base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED) return nullptr;
    }
    // Cache-line aligned, as close to the end as that allows.
    const std::size_t offset = (mapped - Bytes) / kLineSize * kLineSize;
    std::uint8_t* const pixels = static_cast<std::uint8_t*>(base) + offset;
    // A kept mapping is cleared from the pixels to its end, which growing takes as zero.
    if (kept.Address != nullptr) std::memset(pixels, 0, mapped - offset);
    return TPixelMemory(pixels, TPixelMemoryDeleter{mapped, offset});
  }
  return TPixelMemory(static_cast<std::uint8_t*>(std::calloc(Bytes == 0 ? 1 : Bytes, 1)), TPixelMemoryDeleter{});
}

bool GrowPixelMemory(TPixelMemory& Memory, std::size_t OldBytes, std::size_t NewBytes) {
  const TPixelMemoryDeleter mapping = Memory.get_deleter();
  if (mapping.MappedLength != 0) {
    const std::size_t length = MappedLengthFor(mapping.Offset + NewBytes);
    if (length <= mapping.MappedLength) return true;  // the mapping's tail is already zero
    void* p = ::mremap(Memory.get() - mapping.Offset, mapping.MappedLength, length, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    (void)Memory.release();
    Memory = TPixelMemory(static_cast<std::uint8_t*>(p) + mapping.Offset, TPixelMemoryDeleter{length, mapping.Offset});
    return true;
  }
  TPixelMemory grown = AllocatePixelMemory(NewBytes);
  if (!grown) return false;
  std::memcpy(grown.get(), Memory.get(), OldBytes);
  Memory = std::move(grown);
  return true;
}

bool GrowPixelMemoryAtFront(TPixelMemory& Memory, std::size_t OldBytes, std::size_t Added) {
  const TPixelMemoryDeleter mapping = Memory.get_deleter();
  if (mapping.MappedLength != 0 && mapping.Offset >= Added) {
    std::uint8_t* const pixels = Memory.release() - Added;
    Memory = TPixelMemory(pixels, TPixelMemoryDeleter{mapping.MappedLength, mapping.Offset - Added});
    std::memset(pixels, 0, Added);  // the room in front may hold an earlier picture's rows
    return true;
  }
  if (!GrowPixelMemory(Memory, OldBytes, OldBytes + Added)) return false;
  std::memmove(Memory.get() + Added, Memory.get(), OldBytes);
  std::memset(Memory.get(), 0, Added);
  return true;
}

}  // namespace tav
