#pragma once

#include <cstdint>
#include <memory>

#include "imaging/color.h"
#include "imaging/dib_types.h"

namespace tav {

/// Maps a colour to the index of the nearest entry of a palette, remembering recent
/// answers in 1020 slots. The palette is not owned: later edits of its entries are seen
/// by new searches, while cached answers stay as they were.
class TRgbToPaletteConverter {
 public:
  static constexpr int kCacheSlots = 1020;

  explicit TRgbToPaletteConverter(const TMaxLogPalette& Palette);
  ~TRgbToPaletteConverter();

  /// The nearest entry by squared RGB distance; ties go to the lower index; 0 for an
  /// empty palette.
  std::uint16_t GetIndex(TRgb Color);

  std::uint32_t Hits() const { return FHits; }
  std::uint32_t Misses() const { return FMisses; }

 private:
  struct TSlot {
    std::uint32_t Color = 0;
    std::uint16_t Index = 0xFFFF;  // empty
  };
  class TCellIndex;

  std::uint16_t Search(TRgb Color);

  const TMaxLogPalette* pPalette;
  TSlot Cache[kCacheSlots];
  std::uint32_t FHits = 0;
  std::uint32_t FMisses = 0;
  std::unique_ptr<TCellIndex> FCells;  // made on the first search of a large palette
};

}  // namespace tav
