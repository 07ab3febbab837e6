#include <gtest/gtest.h>

#include <random>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"
#include "imaging/rgb_to_palette_converter.h"

namespace tav {
namespace {

TMaxLogPalette MakePalette(std::initializer_list<TPaletteEntry> Entries) {
  TMaxLogPalette pal{};
  pal.palVersion = kPaletteVersion;
  for (const TPaletteEntry& e : Entries) pal.palPalEntry[pal.palNumEntries++] = e;
  return pal;
}

TEST(Converter, NearestEntryWithTiesToTheLowerIndex) {
  const TMaxLogPalette pal = MakePalette({{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}, {100, 0, 0, 0}});
  TRgbToPaletteConverter conv(pal);
  struct Case {
    TRgb Color;
    int Index;
  };
  const Case cases[] = {
      {MakeRgb(50, 0, 0), 0},    // equally far from 0 and 1: the lower wins
      {MakeRgb(150, 0, 0), 1},   // equally far from 1 and 2
      {MakeRgb(100, 0, 0), 1},   // exact match stops before the duplicate at 3
      {MakeRgb(255, 0, 0), 2},
      {MakeRgb(90, 10, 10), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(conv.GetIndex(c.Color), c.Index) << c.Color.Value();
}

TEST(Converter, CacheRemembersAnswersEvenAfterThePaletteChanges) {
  TMaxLogPalette pal = MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  TRgbToPaletteConverter conv(pal);
  EXPECT_EQ(conv.GetIndex(MakeRgb(250, 250, 250)), 1);
  EXPECT_EQ(conv.Misses(), 1u);
  EXPECT_EQ(conv.GetIndex(MakeRgb(250, 250, 250)), 1);
  EXPECT_EQ(conv.Hits(), 1u);

  // New searches see edits through the pointer; cached answers stay.
  pal.palPalEntry[0] = {250, 250, 250, 0};
  EXPECT_EQ(conv.GetIndex(MakeRgb(250, 250, 250)), 1);
  EXPECT_EQ(conv.GetIndex(MakeRgb(249, 250, 250)), 0);

  // Two colours in the same slot (values 1020 apart) replace each other.
  const TRgb a = TRgb::FromValue(5);
  const TRgb b = TRgb::FromValue(5 + TRgbToPaletteConverter::kCacheSlots);
  conv.GetIndex(a);
  conv.GetIndex(b);
  const auto misses = conv.Misses();
  conv.GetIndex(a);
  EXPECT_EQ(conv.Misses(), misses + 1);
}

TEST(Converter, FillerByteIsPartOfTheCacheKey) {
  const TMaxLogPalette pal = MakePalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  TRgbToPaletteConverter conv(pal);
  TRgb white = MakeRgb(255, 255, 255);
  conv.GetIndex(white);
  white.Filler = 7;
  EXPECT_EQ(conv.GetIndex(white), 1);
  EXPECT_EQ(conv.Misses(), 2u);
}

TEST(Converter, EmptyPaletteAnswersZero) {
  const TMaxLogPalette pal = MakePalette({});
  TRgbToPaletteConverter conv(pal);
  EXPECT_EQ(conv.GetIndex(MakeRgb(1, 2, 3)), 0);
}

TEST(Converter, ColorBetweenTwoEntriesOfASixteenColorImageStoresTheLowerIndex) {
  const TMaxLogPalette pal = MakePalette({{0, 0, 0, 0}, {0, 0, 100, 0}, {0, 0, 200, 0}});
  TDibGraphic dib;
  dib.NewImage(1, 1, TImageFormat::ifColor16, &pal, 0, 0);
  dib.SetRGB(0, 0, MakeRgb(0, 0, 150));
  EXPECT_EQ(dib.GetPaletteIndex(0, 0), 1);
}

// Large palettes are searched through an index of colour-space cells; it must give exactly
// the answers of a full search, ties and duplicates included, and follow palette edits.
TEST(Converter, LargePalettesAnswerLikeAFullSearch) {
  const auto fullSearch = [](const TMaxLogPalette& pal, TRgb c) {
    int best = 0, bestDistance = 0;
    for (int i = 0; i < pal.palNumEntries; ++i) {
      const TPaletteEntry& e = pal.palPalEntry[i];
      const int d = (c.Red - e.peRed) * (c.Red - e.peRed) + (c.Green - e.peGreen) * (c.Green - e.peGreen) +
                    (c.Blue - e.peBlue) * (c.Blue - e.peBlue);
      if (i == 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    TMaxLogPalette pal{};
    pal.palVersion = kPaletteVersion;
    pal.palNumEntries = static_cast<std::uint16_t>(round == 0 ? 256 : 48 + rng() % 209);
    // Coarse values make ties and duplicate entries common.
    const int step = round % 2 == 0 ? 64 : 1;
    for (int i = 0; i < pal.palNumEntries; ++i)
      pal.palPalEntry[i] = {static_cast<std::uint8_t>(rng() % 256 / step * step),
                            static_cast<std::uint8_t>(rng() % 256 / step * step),
                            static_cast<std::uint8_t>(rng() % 256 / step * step), 0};
    if (round == 0) pal = PaletteColor256();
    TRgbToPaletteConverter conv(pal);
    for (int n = 0; n < 20000; ++n) {
      const TRgb c = MakeRgb(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                             static_cast<std::uint8_t>(rng()));
      ASSERT_EQ(conv.GetIndex(c), fullSearch(pal, c)) << "round " << round << " colour " << c.Value();
    }
    // An edit is seen by the next search (of a colour not in the cache).
    const TRgb probe = MakeRgb(1, 2, 3);
    pal.palPalEntry[pal.palNumEntries - 1] = {1, 2, 3, 0};
    EXPECT_EQ(conv.GetIndex(probe), fullSearch(pal, probe));
  }
}

TEST(Converter, PaletteLongerThanTheFormatHoldsIsCut) {
  TDibGraphic dib;
  dib.NewImage(2, 2, TImageFormat::ifColor16, &PaletteColor256(), 0, 0);
  EXPECT_EQ(dib.Palette().palNumEntries, 16);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biClrUsed, 16u);
  dib.SetRGB(0, 0, MakeRgb(0, 0, 255));  // entry 32 of the long palette; here the nearest of 16
  EXPECT_LT(dib.GetPaletteIndex(0, 0), 16);
  EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(0, 0, 170));
}

}  // namespace
}  // namespace tav
