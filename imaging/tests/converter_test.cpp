#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tav
