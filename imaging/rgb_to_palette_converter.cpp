#include "imaging/rgb_to_palette_converter.h"

namespace tav {

TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette& Palette) : pPalette(&Palette) {}

std::uint16_t TRgbToPaletteConverter::GetIndex(TRgb Color) {
  const std::uint32_t value = Color.Value();
  TSlot& slot = Cache[value % kCacheSlots];
  if (slot.Index < 0x8000 && slot.Color == value) {
    ++FHits;
    return slot.Index;
  }
  ++FMisses;

  std::uint16_t best = 0;
  int bestDistance = 0;
  const int count = pPalette->palNumEntries < 256 ? pPalette->palNumEntries : 256;
  for (int i = 0; i < count; ++i) {
    const TPaletteEntry& e = pPalette->palPalEntry[i];
    const int dr = Color.Red - e.peRed;
    const int dg = Color.Green - e.peGreen;
    const int db = Color.Blue - e.peBlue;
    const int distance = dr * dr + dg * dg + db * db;
    if (i == 0 || distance < bestDistance) {
      best = static_cast<std::uint16_t>(i);
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  slot.Color = value;
  slot.Index = best;
  return best;
}

}  // namespace tav
