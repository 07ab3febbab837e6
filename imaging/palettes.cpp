/*
 * Builds the fixed palettes for the palette image formats and answers colour questions about
 * palettes. Each public palette is built once, on the first call, into a function-local static and
 * handed out by reference, so callers share one read-only copy. FixedPalette chooses among them by
 * format. SamePaletteColors compares two palettes' colours, and GreyLevel feeds WhiteEntries,
 * which decides which of a two-entry palette's indexes counts as white.
 */
#include "imaging/palettes.h"

#include <array>
#include <cstdint>

#include "imaging/common.h"

namespace tav {

namespace {

using TTriple = std::array<std::uint8_t, 3>;

// Value-initialised, so every entry not set afterwards stays black with zero flags.
TMaxLogPalette MakePalette(int Count) {
  TMaxLogPalette pal{};
  pal.palVersion = kPaletteVersion;
  pal.palNumEntries = static_cast<std::uint16_t>(Count);
  return pal;
}

void SetEntry(TMaxLogPalette& Pal, int I, std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  Pal.palPalEntry[I] = TPaletteEntry{R, G, B, 0};
}

constexpr TTriple kVga16[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

TMaxLogPalette BuildColor256() {
  TMaxLogPalette pal = MakePalette(256);
  for (int i = 0; i < 16; ++i) SetEntry(pal, i, kVga16[i][0], kVga16[i][1], kVga16[i][2]);
  constexpr std::uint8_t kGreys[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
  for (int i = 0; i < 16; ++i) SetEntry(pal, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
  // Nine rings of 24 colours, each given by (M, a, b, c, d).
  constexpr std::uint8_t kRings[9][5] = {{255, 0, 65, 125, 190}, {255, 125, 158, 190, 223},
                                         {255, 182, 199, 219, 235}, {113, 0, 28, 56, 85},
                                         {113, 56, 69, 85, 97},     {113, 81, 89, 97, 105},
                                         {65, 0, 16, 32, 48},       {65, 32, 40, 48, 56},
                                         {65, 44, 48, 52, 60}};
  // Entries 0..15 hold the 16 colours and 16..31 the greys, so the rings start at 32; nine rings
  // of 24 fill 32..247.
  int n = 32;
  for (const auto& ring : kRings) {
    const std::uint8_t M = ring[0], a = ring[1], b = ring[2], c = ring[3], d = ring[4];
    // The 24 steps walk round the colour wheel, changing one component at a time between a and M
    // through b, c and d.
    const TTriple seq[24] = {{a, a, M}, {b, a, M}, {c, a, M}, {d, a, M}, {M, a, M}, {M, a, d},
                             {M, a, c}, {M, a, b}, {M, a, a}, {M, b, a}, {M, c, a}, {M, d, a},
                             {M, M, a}, {d, M, a}, {c, M, a}, {b, M, a}, {a, M, a}, {a, M, b},
                             {a, M, c}, {a, M, d}, {a, M, M}, {a, d, M}, {a, c, M}, {a, b, M}};
    for (const auto& t : seq) SetEntry(pal, n++, t[0], t[1], t[2]);
  }
  // Entries 248..255 stay black.
  return pal;
}

}  // namespace

// Entry 0 stays black from MakePalette's zeroing, and only entry 1 is set.
const TMaxLogPalette& PaletteBlackWhite() {
  static const TMaxLogPalette pal = [] {
    TMaxLogPalette p = MakePalette(2);
    SetEntry(p, 1, 255, 255, 255);
    return p;
  }();
  return pal;
}

const TMaxLogPalette& PaletteGray16() {
  static const TMaxLogPalette pal = [] {
    TMaxLogPalette p = MakePalette(16);
    for (int i = 0; i < 16; ++i) {
      // Steps of 17 reach exactly 255 at i = 15, so the sixteen levels span 0..255.
      const auto v = static_cast<std::uint8_t>(17 * i);
      SetEntry(p, i, v, v, v);
    }
    return p;
  }();
  return pal;
}

const TMaxLogPalette& PaletteGray256() {
  static const TMaxLogPalette pal = [] {
    TMaxLogPalette p = MakePalette(256);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      SetEntry(p, i, v, v, v);
    }
    return p;
  }();
  return pal;
}

const TMaxLogPalette& PaletteColor16() {
  static const TMaxLogPalette pal = [] {
    TMaxLogPalette p = MakePalette(16);
    for (int i = 0; i < 16; ++i) SetEntry(p, i, kVga16[i][0], kVga16[i][1], kVga16[i][2]);
    return p;
  }();
  return pal;
}

const TMaxLogPalette& PaletteColor256() {
  static const TMaxLogPalette pal = BuildColor256();
  return pal;
}

const TMaxLogPalette& FixedPalette(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::ifBlackWhite: return PaletteBlackWhite();
    case TImageFormat::ifGray16: return PaletteGray16();
    case TImageFormat::ifGray256: return PaletteGray256();
    case TImageFormat::ifColor16: return PaletteColor16();
    case TImageFormat::ifColor256: return PaletteColor256();
    // True colour has no palette, so it breaks out to the same error as a value outside the
    // enumeration.
    case TImageFormat::ifTrueColor: break;
  }
  throw EQuorrantError("Internal error: Invalid image format");
}

bool SamePaletteColors(const TMaxLogPalette& A, const TMaxLogPalette& B) {
  if (A.palNumEntries != B.palNumEntries) return false;
  // The i < 256 bound keeps the loop inside the entry array even when palNumEntries claims more.
  for (int i = 0; i < A.palNumEntries && i < 256; ++i) {
    const TPaletteEntry& a = A.palPalEntry[i];
    const TPaletteEntry& b = B.palPalEntry[i];
    if (a.peRed != b.peRed || a.peGreen != b.peGreen || a.peBlue != b.peBlue) return false;
  }
  return true;
}

int GreyLevel(const TPaletteEntry& Entry) {
  // The weights add up to 1000, and adding 500 rounds the quotient half up; white gives (255000 +
  // 500) / 1000 = 255, and pure red (255, 0, 0) gives 76.
  return (299 * Entry.peRed + 587 * Entry.peGreen + 114 * Entry.peBlue + 500) / 1000;
}

std::array<bool, 2> WhiteEntries(const TMaxLogPalette& Palette) {
  const int level0 = GreyLevel(Palette.palPalEntry[0]);
  const int level1 = GreyLevel(Palette.palPalEntry[1]);
  // Black then white gives levels 0 and 255, so the answer is {false, true}; two entries both at
  // level 128 are both white.
  if (level0 == level1) return {level0 >= 128, level0 >= 128};
  return {level0 > level1, level1 > level0};
}

}  // namespace tav
