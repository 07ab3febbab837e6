#include "imaging/rgb_to_palette_converter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tav {

namespace {

// Below this many entries a plain search is as quick as any index.
constexpr int kCellIndexMinEntries = 48;
constexpr int kCellBits = 5;  // 32 x 32 x 32 cells of 8 x 8 x 8 colours
constexpr int kCellCount = 1 << (3 * kCellBits);

int EntryCount(const TMaxLogPalette& Palette) { return std::min<int>(Palette.palNumEntries, 256); }

int Distance(TRgb Color, const TPaletteEntry& E) {
  const int dr = Color.Red - E.peRed;
  const int dg = Color.Green - E.peGreen;
  const int db = Color.Blue - E.peBlue;
  return dr * dr + dg * dg + db * db;
}

// The nearest of Count entries, visited in index order: a later entry wins only when
// strictly nearer, and an exact match ends the search.
template <class TEntryIndex>
std::uint16_t Nearest(const TMaxLogPalette& Palette, TRgb Color, int Count, TEntryIndex&& EntryAt) {
  std::uint16_t best = 0;
  int bestDistance = 0;
  for (int k = 0; k < Count; ++k) {
    const int i = EntryAt(k);
    const int distance = Distance(Color, Palette.palPalEntry[i]);
    if (k == 0 || distance < bestDistance) {
      best = static_cast<std::uint16_t>(i);
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace

/// For each cell of colour space, the entries that can be nearest to some colour in it, in
/// index order, so that searching only them gives exactly the answer of a full search
/// (ties included). Built cell by cell on first use, for one state of the palette.
class TRgbToPaletteConverter::TCellIndex {
 public:
  explicit TCellIndex(const TMaxLogPalette& Palette) : FStart(kCellCount, -1), FLength(kCellCount, 0) {
    Snapshot(Palette);
  }

  /// Forgets every cell when the palette changed since they were built.
  void Validate(const TMaxLogPalette& Palette) {
    if (FCount == EntryCount(Palette) &&
        std::memcmp(FEntries, Palette.palPalEntry, sizeof(TPaletteEntry) * static_cast<std::size_t>(FCount)) == 0)
      return;
    std::fill(FStart.begin(), FStart.end(), -1);
    FCandidates.clear();
    Snapshot(Palette);
  }

  std::uint16_t Search(const TMaxLogPalette& Palette, TRgb Color) {
    const int cell = (Color.Blue >> 3) << (2 * kCellBits) | (Color.Green >> 3) << kCellBits | (Color.Red >> 3);
    if (FStart[cell] < 0) Build(Palette, cell);
    const std::uint8_t* candidates = FCandidates.data() + FStart[cell];
    return Nearest(Palette, Color, FLength[cell], [candidates](int k) { return candidates[k]; });
  }

 private:
  void Snapshot(const TMaxLogPalette& Palette) {
    FCount = EntryCount(Palette);
    std::memcpy(FEntries, Palette.palPalEntry, sizeof(TPaletteEntry) * static_cast<std::size_t>(FCount));
  }

  // Distance along one axis from V to the nearest and the farthest point of [Lo, Lo + 7].
  static int AxisNear(int V, int Lo) { return V < Lo ? Lo - V : (V > Lo + 7 ? V - Lo - 7 : 0); }
  static int AxisFar(int V, int Lo) { return std::max(std::abs(V - Lo), std::abs(V - Lo - 7)); }

  void Build(const TMaxLogPalette& Palette, int Cell) {
    const int r0 = (Cell & 31) * 8, g0 = ((Cell >> kCellBits) & 31) * 8, b0 = (Cell >> (2 * kCellBits)) * 8;
    int nearest[256];
    int bound = INT32_MAX;  // no colour of the cell is farther than this from its nearest entry
    for (int i = 0; i < FCount; ++i) {
      const TPaletteEntry& e = Palette.palPalEntry[i];
      const int nr = AxisNear(e.peRed, r0), ng = AxisNear(e.peGreen, g0), nb = AxisNear(e.peBlue, b0);
      nearest[i] = nr * nr + ng * ng + nb * nb;
      const int fr = AxisFar(e.peRed, r0), fg = AxisFar(e.peGreen, g0), fb = AxisFar(e.peBlue, b0);
      bound = std::min(bound, fr * fr + fg * fg + fb * fb);
    }
    FStart[Cell] = static_cast<std::int32_t>(FCandidates.size());
    for (int i = 0; i < FCount; ++i)
      if (nearest[i] <= bound) FCandidates.push_back(static_cast<std::uint8_t>(i));
    FLength[Cell] = static_cast<std::uint16_t>(FCandidates.size() - static_cast<std::size_t>(FStart[Cell]));
  }

  int FCount = 0;
  TPaletteEntry FEntries[256];
  std::vector<std::int32_t> FStart;
  std::vector<std::uint16_t> FLength;
  std::vector<std::uint8_t> FCandidates;
};

TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette& Palette) : pPalette(&Palette) {}

TRgbToPaletteConverter::~TRgbToPaletteConverter() = default;

std::uint16_t TRgbToPaletteConverter::GetIndex(TRgb Color) {
  const std::uint32_t value = Color.Value();
  TSlot& slot = Cache[value % kCacheSlots];
  if (slot.Index < 0x8000 && slot.Color == value) {
    ++FHits;
    return slot.Index;
  }
  ++FMisses;
  const std::uint16_t best = Search(Color);
  slot.Color = value;
  slot.Index = best;
  return best;
}

std::uint16_t TRgbToPaletteConverter::Search(TRgb Color) {
  const int count = EntryCount(*pPalette);
  if (count < kCellIndexMinEntries) return Nearest(*pPalette, Color, count, [](int k) { return k; });
  if (!FCells)
    FCells = std::make_unique<TCellIndex>(*pPalette);
  else
    FCells->Validate(*pPalette);
  return FCells->Search(*pPalette, Color);
}

}  // namespace tav
