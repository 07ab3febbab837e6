#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "codecs/metafile/dc_state.h"

namespace tav::metafile {

/// The handle table of one playback. WMF files leave the index to the player (the lowest
/// free slot); EMF files name it. Lookups of unknown indices answer null.
class TObjectTable {
 public:
  /// Most slots a table may have; both formats store indices in at most 16 bits of use.
  static constexpr std::uint32_t kMaxSlots = 65536;

  /// Puts Object into the lowest free slot (WMF); answers the slot, or -1 when full.
  int AddAtLowestFree(TGdiObject Object) {
    std::uint32_t slot;
    if (!FFree.empty()) {
      slot = *FFree.begin();
      FFree.erase(FFree.begin());
    } else if (FHighWater < kMaxSlots) {
      slot = FHighWater++;
    } else {
      return -1;
    }
    FObjects[slot] = std::move(Object);
    return static_cast<int>(slot);
  }
  /// Puts Object into slot Index (EMF), replacing what was there.
  void Put(std::uint32_t Index, TGdiObject Object) {
    if (Index < kMaxSlots) FObjects[Index] = std::move(Object);
  }
  const TGdiObject* Find(std::uint32_t Index) const {
    const auto it = FObjects.find(Index);
    return it == FObjects.end() ? nullptr : &it->second;
  }
  void Delete(std::uint32_t Index) {
    if (FObjects.erase(Index) != 0 && Index < FHighWater) FFree.insert(Index);
  }

 private:
  std::map<std::uint32_t, TGdiObject> FObjects;
  std::set<std::uint32_t> FFree;  // WMF slots freed below the high-water mark
  std::uint32_t FHighWater = 0;
};

}  // namespace tav::metafile
