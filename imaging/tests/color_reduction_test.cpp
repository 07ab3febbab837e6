#include "imaging/color_reduction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"

namespace tav {
namespace {

// --- helpers ----------------------------------------------------------------------------

std::unique_ptr<TDibGraphic> MakeImage(int Width, int Height, TImageFormat Format,
                                       const TMaxLogPalette* Palette = nullptr) {
  auto image = std::make_unique<TDibGraphic>();
  image->NewImage(Width, Height, Format, Palette, 0, 0);
  return image;
}

/// The colour a 15-bit key stands for.
TRgb KeyRgb(int Key) {
  return MakeRgb(static_cast<std::uint8_t>((Key & 31) * 8), static_cast<std::uint8_t>(((Key >> 5) & 31) * 8),
                 static_cast<std::uint8_t>(((Key >> 10) & 31) * 8));
}

TRgb EntryRgb(const TPaletteEntry& E) {
  return MakeRgb(E.peRed, E.peGreen, E.peBlue);
}

/// A picture of random pixels: random colours for true colour, random indices otherwise.
std::unique_ptr<TDibGraphic> RandomImage(int Width, int Height, TImageFormat Format, unsigned Seed) {
  auto image = MakeImage(Width, Height, Format);
  std::mt19937 rng(Seed);
  const int entries = image->Palette().palNumEntries;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      if (Format == TImageFormat::ifTrueColor)
        image->SetRGB(x, y, TRgb::FromValue(rng() & 0xFFFFFF));
      else
        image->SetPaletteIndex(x, y, static_cast<std::uint8_t>(rng() % static_cast<unsigned>(entries)));
    }
  return image;
}

/// A true-colour picture, one row, whose key colours occur as often as given, in order.
std::unique_ptr<TDibGraphic> PictureOfKeyCounts(const std::vector<std::pair<int, int>>& KeyCounts) {
  int total = 0;
  for (const auto& kc : KeyCounts) total += kc.second;
  auto image = MakeImage(total, 1, TImageFormat::ifTrueColor);
  int x = 0;
  for (const auto& [key, count] : KeyCounts)
    for (int i = 0; i < count; ++i) image->SetRGB(x++, 0, KeyRgb(key));
  return image;
}

TMaxLogPalette Optimize(const TDibGraphic& Graphic, int ColorCount) {
  TMaxLogPalette palette{};
  std::int8_t lastPercent = -1;
  BuildOptimizedPalette(Graphic, palette, static_cast<std::uint16_t>(ColorCount), lastPercent, nullptr);
  return palette;
}

std::vector<std::uint8_t> BitsOf(const TDibGraphic& Image) {
  const std::uint8_t* bits = Image.Bits();
  return {bits, bits + static_cast<std::ptrdiff_t>(Image.ScanLineSize()) * Image.GetHeight()};
}

// --- plain per-pixel versions of the rules, to compare the fast ones against ----------

/// The palette choice done plainly, recomputing every score before every choice. Only the
/// K >= N results are compared with it (the filling of free entries is tested apart).
TMaxLogPalette ReferencePalette(const TDibGraphic& Graphic, int N) {
  std::vector<std::uint16_t> counts(32768, 0);
  std::vector<std::array<double, 4>> sums(32768, {0, 0, 0, 0});  // red, green, blue, pixels
  int distinct = 0;
  for (int y = 0; y < Graphic.GetHeight(); ++y)
    for (int x = 0; x < Graphic.GetWidth(); ++x) {
      const TRgb c = Graphic.GetRGB(x, y);
      const int key = (c.Blue / 8) * 1024 + (c.Green / 8) * 32 + c.Red / 8;
      sums[key] = {sums[key][0] + c.Red, sums[key][1] + c.Green, sums[key][2] + c.Blue, sums[key][3] + 1};
      if (counts[key] != 0xFFFF) {
        ++counts[key];
        if (counts[key] == 1) ++distinct;
      }
    }
  const int t = distinct < 1250 ? 2 : distinct < 2500 ? 5 : distinct < 5000 ? 10 : distinct < 10000 ? 15 : 20;
  std::vector<TRgb> cand;
  for (int key = 0; key < 32768; ++key)
    if (counts[key] > t) cand.push_back(KeyRgb(key));
  const auto dist2 = [](TRgb a, TRgb b) {
    const int dr = a.Red - b.Red, dg = a.Green - b.Green, db = a.Blue - b.Blue;
    return dr * dr + dg * dg + db * db;
  };
  if (static_cast<int>(cand.size()) > N) {
    for (int i = 0; i < N; ++i) {
      std::size_t best = static_cast<std::size_t>(i);
      if (i == 0) {
        for (std::size_t p = 1; p < cand.size(); ++p)
          if (dist2(cand[p], MakeRgb(255, 255, 255)) < dist2(cand[best], MakeRgb(255, 255, 255))) best = p;
      } else {
        std::int64_t bestScore = 1073741824;
        for (std::size_t p = static_cast<std::size_t>(i); p < cand.size(); ++p) {
          std::int64_t s = 0;
          for (int q = 0; q < i; ++q) {
            const int d = dist2(cand[static_cast<std::size_t>(q)], cand[p]);
            if (d == 0) {
              s = 1073741824;
              break;
            }
            s += 1073741824 / d;
          }
          if (s < bestScore) {
            bestScore = s;
            best = p;
          }
        }
      }
      std::swap(cand[static_cast<std::size_t>(i)], cand[best]);
    }
  }
  TMaxLogPalette pal{};
  pal.palVersion = 0x0300;
  pal.palNumEntries = static_cast<std::uint16_t>(N);
  // Each entry is the mean colour of its key's pixels, rounded half up.
  for (int j = 0; j < N && j < static_cast<int>(cand.size()); ++j) {
    const TRgb c = cand[static_cast<std::size_t>(j)];
    const auto& sum = sums[static_cast<std::size_t>((c.Blue / 8) * 1024 + (c.Green / 8) * 32 + c.Red / 8)];
    const auto mean = [&](int k) { return static_cast<std::uint8_t>(std::floor(sum[k] / sum[3] + 0.5)); };
    pal.palPalEntry[j] = TPaletteEntry{mean(0), mean(1), mean(2), 0};
  }
  return pal;
}

/// The error diffusion done plainly, pixel by pixel through SetRGB/GetRGB, into a Dest that
/// already has its size and palette.
void ReferenceDiffuse(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int w = Source.GetWidth();
  const int h = Source.GetHeight();
  std::vector<int> cur[3], nxt[3];
  for (int k = 0; k < 3; ++k) {
    cur[k].assign(static_cast<std::size_t>(w), 0);
    nxt[k].assign(static_cast<std::size_t>(w), 0);
  }
  const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  const auto parts = [](TRgb c) { return std::vector<int>{c.Red, c.Green, c.Blue}; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::vector<int> c = parts(Source.GetRGB(x, y));
      for (int k = 0; k < 3; ++k) {
        cur[k][x] = clamp(nxt[k][x] + c[k]);
        nxt[k][x] = 0;
      }
    }
    const auto set = [&](int x) {
      Dest.SetRGB(x, y,
                  MakeRgb(static_cast<std::uint8_t>(cur[0][x]), static_cast<std::uint8_t>(cur[1][x]),
                          static_cast<std::uint8_t>(cur[2][x])));
    };
    set(0);
    for (int x = 1; x <= w - 2; ++x) {
      set(x);
      const std::vector<int> a = parts(Dest.GetRGB(x, y));
      for (int k = 0; k < 3; ++k) {
        const int e = cur[k][x] - a[k];
        cur[k][x + 1] = clamp(cur[k][x + 1] + (7 * e) / 16);
        nxt[k][x - 1] = clamp(nxt[k][x - 1] + (3 * e) / 16);
        nxt[k][x] = clamp(nxt[k][x] + (5 * e) / 16);
        nxt[k][x + 1] = clamp(nxt[k][x + 1] + e / 16);
      }
    }
    set(w - 1);
  }
}

// --- BuildOptimizedPalette ----------------------------------------------------------------

std::unique_ptr<TDibGraphic> HundredColoursTenPixelsEach() {
  auto image = MakeImage(100, 10, TImageFormat::ifTrueColor);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x) image->SetRGB(x, y, KeyRgb(x * 327 + 5));
  return image;
}

TEST(ColorReductionPalette, HundredColoursToSixteenStartsNearWhiteAndSpreads) {
  const auto image = HundredColoursTenPixelsEach();
  const TMaxLogPalette palette = Optimize(*image, 16);
  EXPECT_EQ(palette.palVersion, 0x0300);
  EXPECT_EQ(palette.palNumEntries, 16);

  int nearestWhite = 0;
  const auto whiteDistance = [](TRgb c) {
    return (255 - c.Red) * (255 - c.Red) + (255 - c.Green) * (255 - c.Green) +
           (255 - c.Blue) * (255 - c.Blue);
  };
  for (int i = 1; i < 100; ++i)
    if (whiteDistance(KeyRgb(i * 327 + 5)) < whiteDistance(KeyRgb(nearestWhite * 327 + 5))) nearestWhite = i;
  EXPECT_EQ(EntryRgb(palette.palPalEntry[0]), KeyRgb(nearestWhite * 327 + 5));

  const TMaxLogPalette expected = ReferencePalette(*image, 16);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(palette.palPalEntry[j], expected.palPalEntry[j]) << "entry " << j;
}

TEST(ColorReductionPalette, HundredColoursTo256KeepsKeyOrderThenBlack) {
  const auto image = HundredColoursTenPixelsEach();
  const TMaxLogPalette palette = Optimize(*image, 256);
  EXPECT_EQ(palette.palNumEntries, 256);
  for (int j = 0; j < 100; ++j) EXPECT_EQ(EntryRgb(palette.palPalEntry[j]), KeyRgb(j * 327 + 5)) << j;
  for (int j = 100; j < 256; ++j) EXPECT_EQ(palette.palPalEntry[j], TPaletteEntry{}) << j;
}

// With more frequent colours than entries the fast choice must give the plain result
// exactly, also for palette pictures and when nearly all candidates get chosen.
TEST(ColorReductionPalette, ChoiceMatchesPlainVersionOnRandomPictures) {
  struct TCase {
    const char* Name;
    int ColorCount;
    int DistinctColors;  // 0: the picture's own palette entries
    TImageFormat Format;
  };
  const TCase cases[] = {
      {"60 colours to 16", 16, 60, TImageFormat::ifTrueColor},
      {"300 colours to 256", 256, 300, TImageFormat::ifTrueColor},
      {"257 colours to 256", 256, 257, TImageFormat::ifTrueColor},
      {"1500 colours to 64", 64, 1500, TImageFormat::ifTrueColor},
      {"VGA 256 picture to 16", 16, 0, TImageFormat::ifColor256},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDibGraphic> image;
    if (c.DistinctColors == 0) {
      image = RandomImage(80, 80, c.Format, 7);
    } else {
      std::mt19937 rng(static_cast<unsigned>(c.ColorCount + c.DistinctColors));
      std::vector<int> keys(32768);
      for (int k = 0; k < 32768; ++k) keys[k] = k;
      std::shuffle(keys.begin(), keys.end(), rng);
      std::vector<std::pair<int, int>> keyCounts;
      // 1500 distinct keys put the threshold at 5: give each more than that.
      for (int i = 0; i < c.DistinctColors; ++i)
        keyCounts.emplace_back(keys[i], 6 + static_cast<int>(rng() % 5));
      image = PictureOfKeyCounts(keyCounts);
    }
    const TMaxLogPalette palette = Optimize(*image, c.ColorCount);
    const TMaxLogPalette expected = ReferencePalette(*image, c.ColorCount);
    EXPECT_EQ(palette.palNumEntries, expected.palNumEntries);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(palette.palPalEntry[j], expected.palPalEntry[j]) << "entry " << j;
  }
}

// The threshold by the number of distinct keys D, seen at each boundary. Black and
// (0,0,8) occur T+1 times, near-white T times, every other key once; one entry is asked
// for. With the right T the two frequent colours are candidates and the one nearer white
// wins; a T too low lets near-white in (it wins), a T too high leaves no candidate and
// the filling takes black (lowest key of the highest count).
TEST(ColorReductionPalette, ThresholdFollowsDistinctKeyCount) {
  const std::pair<int, int> cases[] = {{3, 2},     {1249, 2},  {1250, 5},  {2499, 5},  {2500, 10},
                                       {4999, 10}, {5000, 15}, {9999, 15}, {10000, 20}};
  constexpr int kBlack = 0, kDarkBlue = 1024, kNearWhite = 32767;
  for (const auto& [distinct, threshold] : cases) {
    SCOPED_TRACE("D = " + std::to_string(distinct));
    std::vector<std::pair<int, int>> keyCounts{
        {kBlack, threshold + 1}, {kDarkBlue, threshold + 1}, {kNearWhite, threshold}};
    for (int key = 1; static_cast<int>(keyCounts.size()) < distinct; ++key)
      if (key != kDarkBlue) keyCounts.emplace_back(key, 1);
    const TMaxLogPalette palette = Optimize(*PictureOfKeyCounts(keyCounts), 1);
    EXPECT_EQ(palette.palNumEntries, 1);
    EXPECT_EQ(EntryRgb(palette.palPalEntry[0]), KeyRgb(kDarkBlue));
  }
}

// Pictures with no more frequent colours than entries: the frequent ones in key order,
// then the rarer ones by count and key, then black. A 2x2 picture of four colours keeps
// all four instead of turning black.
TEST(ColorReductionPalette, FewColoursAreKeptRatherThanTurnedBlack) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> KeyCounts;
    int ColorCount;
    std::vector<int> ExpectedKeys;  // then black up to ColorCount
  };
  const TCase cases[] = {
      {"four single pixels", {{31, 1}, {992, 1}, {31744, 1}, {32767, 1}}, 16, {31, 992, 31744, 32767}},
      {"frequent first, then by count and key",
       {{7000, 1}, {900, 3}, {500, 2}, {5, 1}, {200, 3}, {100, 2}},
       5,
       {200, 900, 100, 500, 5}},
      {"as many frequent colours as entries", {{300, 4}, {20, 3}, {10, 2}}, 2, {20, 300}},
      {"fewer colours than entries", {{300, 4}, {20, 1}}, 4, {300, 20}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMaxLogPalette palette = Optimize(*PictureOfKeyCounts(c.KeyCounts), c.ColorCount);
    EXPECT_EQ(palette.palNumEntries, c.ColorCount);
    for (int j = 0; j < 256; ++j) {
      const TRgb expected = j < static_cast<int>(c.ExpectedKeys.size()) ? KeyRgb(c.ExpectedKeys[j]) : TRgb{};
      EXPECT_EQ(EntryRgb(palette.palPalEntry[j]), expected) << "entry " << j;
    }
  }

  // The picture itself comes through a 16-colour conversion in its own colours.
  auto square = MakeImage(2, 2, TImageFormat::ifTrueColor);
  const TRgb colours[4] = {KeyRgb(31), KeyRgb(992), KeyRgb(31744), KeyRgb(32767)};
  for (int i = 0; i < 4; ++i) square->SetRGB(i % 2, i / 2, colours[i]);
  const auto converted =
      ConvertGraphicFormat(*square, TImageFormat::ifColor16, DibGraphicClassOf<TDibGraphic>());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(converted->GetRGB(i % 2, i / 2), colours[i]) << i;
}

// An entry is the rounded mean colour of the pixels of its key: exactly their colour when
// they share one (white stays 255, not the key's 248), between them when they do not.
TEST(ColorReductionPalette, EntriesAreTheMeanColourOfTheirKeysPixels) {
  const std::vector<std::pair<TRgb, int>> pixels = {{MakeRgb(255, 255, 255), 3}, {MakeRgb(201, 13, 77), 4},
                                                    {MakeRgb(10, 20, 30), 1},     {MakeRgb(13, 22, 31), 2},
                                                    {MakeRgb(7, 7, 7), 1}};  // one rare colour
  auto image = MakeImage(11, 1, TImageFormat::ifTrueColor);
  int x = 0;
  for (const auto& [colour, count] : pixels)
    for (int i = 0; i < count; ++i) image->SetRGB(x++, 0, colour);
  const TMaxLogPalette palette = Optimize(*image, 16);
  std::vector<std::uint32_t> entries;
  for (int i = 0; i < 4; ++i) {
    const TPaletteEntry& e = palette.palPalEntry[i];
    entries.push_back(MakeRgb(e.peRed, e.peGreen, e.peBlue).Value());
  }
  // (10+13+13)/3 = 12, (20+22+22)/3 = 21.3, (30+31+31)/3 = 30.7
  EXPECT_THAT(entries, testing::UnorderedElementsAre(MakeRgb(255, 255, 255).Value(), MakeRgb(201, 13, 77).Value(),
                                                     MakeRgb(12, 21, 31).Value(), MakeRgb(7, 7, 7).Value()));
}

TEST(ColorReductionPalette, EmptyPictureGivesBlackEntries) {
  TDibGraphic empty;
  const TMaxLogPalette palette = Optimize(empty, 16);
  EXPECT_EQ(palette.palNumEntries, 16);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(palette.palPalEntry[j], TPaletteEntry{});
}

TEST(ColorReductionPalette, ReportsChoiceProgressWithoutSender) {
  const auto image = HundredColoursTenPixelsEach();
  std::vector<int> reported;
  TMaxLogPalette palette{};
  std::int8_t lastPercent = -1;
  BuildOptimizedPalette(*image, palette, 16, lastPercent, [&](TObject* Sender, std::uint8_t Percent) {
    EXPECT_EQ(Sender, nullptr);
    reported.push_back(Percent);
  });
  // Before each of the 16 choices: i * 100 / 16.
  EXPECT_EQ(reported, (std::vector<int>{0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93}));
  EXPECT_EQ(lastPercent, 93);

  // Without a choice (K <= N) nothing is reported.
  reported.clear();
  lastPercent = -1;
  BuildOptimizedPalette(*image, palette, 256, lastPercent,
                        [&](TObject*, std::uint8_t p) { reported.push_back(p); });
  EXPECT_TRUE(reported.empty());
}

// --- TImageFormatTransform: error diffusion ---------------------------------------------

struct TDitherCase {
  const char* Name;
  int Width, Height;
  TImageFormat Source, Target;
  bool Quantize;
  // A 256-entry palette left in the transform for a 16-colour target: indices above 15
  // do not fit in four bits, so the error must be measured against what was stored.
  bool Left256Palette = false;
};

void PrintTo(const TDitherCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ImageFormatTransformDither : public ::testing::TestWithParam<TDitherCase> {};

// The row-pointer diffusion must store exactly what the plain per-pixel version stores.
TEST_P(ImageFormatTransformDither, MatchesPlainPerPixelVersion) {
  const TDitherCase& c = GetParam();
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    const auto source = RandomImage(c.Width, c.Height, c.Source, seed);
    TImageFormatTransform transform;
    transform.ImageFormat = c.Target;
    transform.Quantize = c.Quantize;
    if (c.Left256Palette) transform.Palette = PaletteColor256();
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);

    const bool colour = c.Target == TImageFormat::ifColor16 || c.Target == TImageFormat::ifColor256;
    const auto expected = MakeImage(c.Width, c.Height, c.Target, colour ? &transform.Palette : nullptr);
    ReferenceDiffuse(*source, *expected);
    EXPECT_EQ(dest.ImageFormat(), c.Target);
    EXPECT_EQ(BitsOf(dest), BitsOf(*expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ColorReduction, ImageFormatTransformDither,
    ::testing::Values(
        TDitherCase{"one_pixel", 1, 1, TImageFormat::ifTrueColor, TImageFormat::ifBlackWhite, true},
        TDitherCase{"one_column", 1, 7, TImageFormat::ifTrueColor, TImageFormat::ifGray16, false},
        TDitherCase{"two_columns", 2, 5, TImageFormat::ifTrueColor, TImageFormat::ifColor16, true},
        TDitherCase{"three_columns", 3, 4, TImageFormat::ifTrueColor, TImageFormat::ifBlackWhite, false},
        TDitherCase{"black_white", 33, 9, TImageFormat::ifTrueColor, TImageFormat::ifBlackWhite, true},
        TDitherCase{"gray256", 23, 9, TImageFormat::ifTrueColor, TImageFormat::ifGray256, true},
        TDitherCase{"color16_fixed", 19, 8, TImageFormat::ifTrueColor, TImageFormat::ifColor16, false},
        TDitherCase{"color256_quantized", 37, 11, TImageFormat::ifTrueColor, TImageFormat::ifColor256, true},
        TDitherCase{"color256_fixed", 29, 10, TImageFormat::ifTrueColor, TImageFormat::ifColor256, false},
        TDitherCase{"palette_to_black_white", 21, 6, TImageFormat::ifColor256, TImageFormat::ifBlackWhite,
                    false},
        TDitherCase{"gray16_to_color16", 13, 5, TImageFormat::ifGray16, TImageFormat::ifColor16, true},
        TDitherCase{"color16_left_256_palette", 17, 7, TImageFormat::ifTrueColor, TImageFormat::ifColor16,
                    false, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ImageFormatTransform, MidGreyDithersToBlackAndWhitePattern) {
  auto grey = MakeImage(32, 16, TImageFormat::ifTrueColor);
  grey->Fill(MakeRgb(128, 128, 128));
  grey->SetXDotsPerInch(300);
  grey->SetYDotsPerInch(150);
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifBlackWhite;
  TDibGraphic dest;
  transform.ApplyOnDest(*grey, dest);

  ASSERT_EQ(dest.ImageFormat(), TImageFormat::ifBlackWhite);
  EXPECT_EQ(dest.GetWidth(), 32);
  EXPECT_EQ(dest.GetHeight(), 16);
  EXPECT_EQ(dest.XDotsPerInch(), 300);
  EXPECT_EQ(dest.YDotsPerInch(), 150);
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) white += dest.GetPaletteIndex(x, y);
  // Mostly alternating; negative errors are dropped between rows, so not exactly half.
  EXPECT_GT(white, 32 * 16 / 4);
  EXPECT_LT(white, 32 * 16 * 3 / 4);
  // 128 is nearer white, and the first pixel of a row gets no error from its left.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(dest.GetRGB(0, y), MakeRgb(255, 255, 255)) << y;
}

// Changing the first and last column of every row changes nothing else: those pixels
// pass no error to their neighbours or the next row. An inner column does.
TEST(ImageFormatTransform, FirstAndLastColumnPassNoError) {
  const auto dither = [](const TDibGraphic& Source) {
    TImageFormatTransform transform;
    transform.ImageFormat = TImageFormat::ifGray16;
    TDibGraphic dest;
    transform.ApplyOnDest(Source, dest);
    return BitsOf(dest);
  };
  const auto base = RandomImage(12, 6, TImageFormat::ifTrueColor, 11);
  const auto edges = RandomImage(12, 6, TImageFormat::ifTrueColor, 11);
  const auto inner = RandomImage(12, 6, TImageFormat::ifTrueColor, 11);
  for (int y = 0; y < 6; ++y) {
    edges->SetRGB(0, y, MakeRgb(0x0B, 0x4D, 0x77));
    edges->SetRGB(11, y, MakeRgb(0xF3, 0x17, 0x99));
    inner->SetRGB(5, y, MakeRgb(0x0B, 0x4D, 0x77));
  }
  const auto bits = dither(*base);
  const auto edgeBits = dither(*edges);
  const auto innerBits = dither(*inner);

  // Gray16 rows are 8 bytes: columns 1..10 are bytes 0..5 without the high nibble of
  // byte 0 and the low nibble of byte 5.
  bool innerChangedOthers = false;
  for (int row = 0; row < 6; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * 8;
    EXPECT_EQ(bits[at] & 0x0F, edgeBits[at] & 0x0F) << row;
    for (std::size_t b = 1; b < 5; ++b) EXPECT_EQ(bits[at + b], edgeBits[at + b]) << row;
    EXPECT_EQ(bits[at + 5] & 0xF0, edgeBits[at + 5] & 0xF0) << row;
    for (std::size_t b = 3; b < 6; ++b) innerChangedOthers |= bits[at + b] != innerBits[at + b];
  }
  EXPECT_TRUE(innerChangedOthers);
}

// --- TImageFormatTransform: without dithering, palettes, Apply ---------------------------

TEST(ImageFormatTransform, Gray256WithoutDitherTakesNearestGrey) {
  const auto source = RandomImage(40, 10, TImageFormat::ifTrueColor, 5);
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifGray256;
  transform.Dither = false;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  ASSERT_EQ(dest.ImageFormat(), TImageFormat::ifGray256);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      const TRgb c = source->GetRGB(x, y);
      int best = 0, bestDistance = 1 << 30;
      for (int v = 0; v < 256; ++v) {
        const int d = (c.Red - v) * (c.Red - v) + (c.Green - v) * (c.Green - v) + (c.Blue - v) * (c.Blue - v);
        if (d < bestDistance) {
          bestDistance = d;
          best = v;
        }
      }
      const auto g = static_cast<std::uint8_t>(best);
      ASSERT_EQ(dest.GetRGB(x, y), MakeRgb(g, g, g)) << x << "," << y;
    }
}

TEST(ImageFormatTransform, PaletteIsFilledOrKeptForLaterConversions) {
  const auto source = RandomImage(30, 20, TImageFormat::ifTrueColor, 9);
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifColor16;
  transform.Quantize = false;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  EXPECT_TRUE(SamePaletteColors(transform.Palette, PaletteColor16()));
  EXPECT_TRUE(SamePaletteColors(dest.Palette(), PaletteColor16()));

  transform.Quantize = true;
  transform.ApplyOnDest(*source, dest);
  const TMaxLogPalette optimized = Optimize(*source, 16);
  EXPECT_TRUE(SamePaletteColors(transform.Palette, optimized));

  // Without quantizing, the palette left by the last run is used as it is.
  transform.Quantize = false;
  transform.ImageFormat = TImageFormat::ifColor256;
  transform.ApplyOnDest(*source, dest);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifColor256);
  EXPECT_TRUE(SamePaletteColors(dest.Palette(), optimized));
}

TEST(ImageFormatTransform, EmptySourceFailsAndLeavesDestEmpty) {
  TDibGraphic empty;
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifBlackWhite;
  auto dest = RandomImage(4, 4, TImageFormat::ifTrueColor, 1);
  EXPECT_THROW(transform.ApplyOnDest(empty, *dest), EOutOfResources);
  EXPECT_TRUE(dest->IsEmpty());
}

TEST(ImageFormatTransform, ApplyLeavesPictureInTargetFormatAlone) {
  auto image = RandomImage(8, 8, TImageFormat::ifColor256, 3);
  image->AddFrame(RandomImage(2, 2, TImageFormat::ifColor256, 4));
  image->BackgroundColor = MakeRgb(1, 2, 3);
  const auto before = BitsOf(*image);

  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifColor256;
  int reports = 0;
  transform.OnProgress = [&](TObject*, std::uint8_t) { ++reports; };
  transform.Apply(*image);
  EXPECT_EQ(BitsOf(*image), before);
  EXPECT_EQ(image->FrameCount(), 1);
  EXPECT_EQ(image->BackgroundColor, MakeRgb(1, 2, 3));
  EXPECT_EQ(reports, 0);

  transform.ImageFormat = TImageFormat::ifBlackWhite;
  transform.Apply(*image);
  EXPECT_EQ(image->ImageFormat(), TImageFormat::ifBlackWhite);
  EXPECT_EQ(image->GetWidth(), 8);
  EXPECT_EQ(image->FrameCount(), 0);
  EXPECT_EQ(image->BackgroundColor, MakeRgb(255, 255, 255));
  EXPECT_GT(reports, 0);
}

// --- progress ----------------------------------------------------------------------------

TEST(ImageFormatTransform, ProgressRunsFromZeroToHundred) {
  struct TCase {
    const char* Name;
    TImageFormat Target;
    bool Quantize, Dither;
  };
  const TCase cases[] = {
      {"quantize and dither", TImageFormat::ifColor256, true, true},
      {"quantize only", TImageFormat::ifColor256, true, false},
      {"dither with fixed palette", TImageFormat::ifBlackWhite, false, true},
      {"dither after no quantizer", TImageFormat::ifBlackWhite, true, true},
      {"system copy", TImageFormat::ifGray256, false, false},
  };
  // 300 colours of 20 pixels: the optimizer has a choice to make and reports it.
  std::vector<std::pair<int, int>> keyCounts;
  for (int i = 0; i < 300; ++i) keyCounts.emplace_back(i * 109, 20);
  const auto flat = PictureOfKeyCounts(keyCounts);
  auto source = MakeImage(100, 60, TImageFormat::ifTrueColor);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) source->SetRGB(x, y, flat->GetRGB(y * 100 + x, 0));

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageFormatTransform transform;
    transform.ImageFormat = c.Target;
    transform.Quantize = c.Quantize;
    transform.Dither = c.Dither;
    std::vector<int> reported;
    transform.OnProgress = [&](TObject* Sender, std::uint8_t Percent) {
      EXPECT_EQ(Sender, &transform);
      reported.push_back(Percent);
    };
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 100);
    EXPECT_EQ(transform.LastPercent(), 100);
    // Non-decreasing: with dithering the optimizer's share is scaled into 0..50 %.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    const bool quantizer = c.Quantize && c.Target == TImageFormat::ifColor256;
    const bool midway = std::any_of(reported.begin(), reported.end(), [](int p) { return p > 0 && p < 50; });
    if (quantizer || (c.Dither && !c.Quantize)) {
      EXPECT_TRUE(midway);
    }
    if (c.Dither && c.Quantize && !quantizer) {
      // Rows of a dithering after quantizing start at half, also when no palette was made:
      // row 0 of 60 is position 29 of 59.
      EXPECT_EQ(reported[1], 49);
    }
    if (!c.Dither && !quantizer) {
      EXPECT_EQ(reported, (std::vector<int>{0, 100}));
    }
  }
}

// --- ConvertGraphicFormat ----------------------------------------------------------------

/// A codec class of its own, to see that the result is made by the class reference.
class TColorReductionCodec : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TColorReductionCodec";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TColorReductionCodec>(); }
};

TEST(ColorReductionConvert, OtherFormatIsQuantizedAndDitheredIntoTheGivenClass) {
  const auto source = RandomImage(40, 30, TImageFormat::ifTrueColor, 21);
  source->SetXDotsPerInch(200);
  const auto result =
      ConvertGraphicFormat(*source, TImageFormat::ifColor256, DibGraphicClassOf<TColorReductionCodec>());
  ASSERT_NE(dynamic_cast<TColorReductionCodec*>(result.get()), nullptr);
  EXPECT_EQ(result->ClassName(), "TColorReductionCodec");
  EXPECT_EQ(result->ImageFormat(), TImageFormat::ifColor256);
  EXPECT_EQ(result->XDotsPerInch(), 200);
  EXPECT_TRUE(SamePaletteColors(result->Palette(), Optimize(*source, 256)));

  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifColor256;
  TDibGraphic expected;
  transform.ApplyOnDest(*source, expected);
  EXPECT_EQ(BitsOf(*result), BitsOf(expected));
}

TEST(ColorReductionConvert, SameFormatIsAssignedWithFramesAndAttributes) {
  const auto source = RandomImage(10, 7, TImageFormat::ifTrueColor, 22);
  source->AddFrame(RandomImage(3, 3, TImageFormat::ifTrueColor, 23));
  source->BackgroundColor = MakeRgb(9, 8, 7);
  const auto result =
      ConvertGraphicFormat(*source, TImageFormat::ifTrueColor, DibGraphicClassOf<TColorReductionCodec>());
  EXPECT_EQ(result->ClassName(), "TColorReductionCodec");
  EXPECT_EQ(BitsOf(*result), BitsOf(*source));
  EXPECT_EQ(result->FrameCount(), 1);
  EXPECT_EQ(result->BackgroundColor, MakeRgb(9, 8, 7));
}

}  // namespace
}  // namespace tav
