/*
 * Exercises the resize and anti-alias transforms by running them on small generated pictures and
 * comparing every stored pixel with values the tests compute themselves. The kernel test pins each
 * filter's shape and support. The stretch tests check the non-interpolated path: nearest pixels up
 * to 1024 true-colour source pixels, and an exact area average above that. The parameterised tests
 * replay the two-pass filtered resampler with plain loops for six filters and several formats.
 * Further tests fix the order of size checks, the progress percentages, refused negative sizes,
 * and the block counting that turns black-and-white pictures into 256 greys.
 */
#include "imaging/resize_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/palettes.h"

namespace tav {
namespace {

constexpr TImageFormat kTrueColor = TImageFormat::ifTrueColor;
constexpr TImageFormat kBlackWhite = TImageFormat::ifBlackWhite;

// Creates a blank picture through NewImage, passing Palette and the two trailing zero arguments on
// unchanged; callers that give no palette leave the choice of palette to NewImage.
std::unique_ptr<TDibGraphic> MakeImage(int Width, int Height, TImageFormat Format,
                                       const TMaxLogPalette* Palette = nullptr) {
  auto image = std::make_unique<TDibGraphic>();
  image->NewImage(Width, Height, Format, Palette, 0, 0);
  return image;
}

/// Random pixels: any colour for true colour, any used entry for palette pictures.
std::unique_ptr<TDibGraphic> RandomImage(int Width, int Height, TImageFormat Format, unsigned Seed) {
  auto image = MakeImage(Width, Height, Format);
  std::mt19937 random(Seed);
  // The entry count comes from the new picture's own palette, so random indices stay inside it;
  // for true colour it is read but unused.
  const int entries = image->Palette().palNumEntries;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // One draw per pixel in row-major order, so a seed always yields the same picture; true
      // colour keeps the low 24 bits as the packed colour.
      const std::uint32_t v = random();
      if (HasPalette(Format))
        image->SetPaletteIndex(x, y, static_cast<std::uint8_t>(v % entries));
      else
        image->SetRGB(x, y, TRgb::FromValue(v & 0xFFFFFF));
    }
  return image;
}

// Flattens a picture row by row into raw stored values: palette indices for palette formats,
// packed colours otherwise. Whole pictures then compare with one EXPECT_EQ, and index differences
// are not hidden by equal colours.
std::vector<std::uint32_t> StoredValues(const TDibGraphic& Image) {
  std::vector<std::uint32_t> values;
  for (int y = 0; y < Image.GetHeight(); ++y)
    for (int x = 0; x < Image.GetWidth(); ++x)
      values.push_back(HasPalette(Image.ImageFormat()) ? Image.GetPaletteIndex(x, y)
                                                       : Image.GetRGB(x, y).Value());
  return values;
}

/// The message of the EQuorrantError Action raises, or a note that it raised none.
std::string QuorrantMessage(const std::function<void()>& Action) {
  // Only EQuorrantError is caught; any other exception escapes and fails the test, and the marker
  // string returned below never equals an expected message.
  try {
    Action();
  } catch (const EQuorrantError& e) {
    return e.Message();
  }
  return "(no EQuorrantError)";
}

/// The percentages an OnProgress handler receives.
struct TProgressLog {
  std::vector<int> Percents;
  void Attach(TImageTransform& Transform) {
    // The handler captures this, so the log must outlive every run of the transform; assigning
    // replaces any earlier handler rather than adding one.
    Transform.OnProgress = [this](TObject*, std::uint8_t Percent) { Percents.push_back(Percent); };
  }
};

// --- kernels ------------------------------------------------------------------------------------

struct TKernelCase {
  TInterpolationFilter Filter;
  float X;
  float Expected;
};

TEST(ResizeKernel, ValuesAtSamplePoints) {
  using F = TInterpolationFilter;
  // Negative arguments check that each kernel is symmetric; the Hermite value at -0.25 fits 2|x|^3
  // - 3|x|^2 + 1 = 0.03125 - 0.1875 + 1 = 0.84375.
  const TKernelCase cases[] = {
      {F::ifTriangle, 0.0f, 1.0f},
      {F::ifTriangle, -0.25f, 0.75f},
      {F::ifTriangle, 1.0f, 0.0f},
      {F::ifHermite, 0.0f, 1.0f},
      {F::ifHermite, 0.5f, 0.5f},
      {F::ifHermite, -0.25f, 0.84375f},
      {F::ifHermite, 1.0f, 0.0f},
      {F::ifBell, 0.0f, 0.75f},
      {F::ifBell, 0.5f, 0.5f},
      {F::ifBell, -1.0f, 0.125f},
      {F::ifBell, 1.5f, 0.0f},
      {F::ifBSpline, 0.0f, 2.0f / 3},
      {F::ifBSpline, 1.0f, 1.0f / 6},
      {F::ifBSpline, -1.5f, 0.125f / 6},
      {F::ifBSpline, 2.0f, 0.0f},
      {F::ifLanczos3, 0.0f, 1.0f},
      {F::ifLanczos3, 0.5f, 0.6079271f},
      {F::ifLanczos3, -1.0f, 0.0f},
      {F::ifLanczos3, 1.5f, -0.1350949f},
      {F::ifLanczos3, 3.0f, 0.0f},
      {F::ifMitchell, 0.0f, 8.0f / 9},
      {F::ifMitchell, 1.0f, 1.0f / 18},
      {F::ifMitchell, -1.5f, -0.0347222f},
      {F::ifMitchell, 2.0f, 0.0f},
  };
  for (const TKernelCase& c : cases)
    EXPECT_NEAR(FilterKernel(c.Filter, c.X), c.Expected, 1e-6)
        << "filter " << static_cast<int>(c.Filter) << " at " << c.X;

  // Supports are listed in enum order 0 to 5, the same order FilterName uses below; each kernel
  // must be exactly zero at its support and half a pixel beyond it on the negative side.
  const float supports[] = {1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
  for (int f = 0; f < 6; ++f) {
    const auto filter = static_cast<TInterpolationFilter>(f);
    EXPECT_EQ(FilterSupport(filter), supports[f]) << f;
    EXPECT_EQ(FilterKernel(filter, supports[f]), 0.0f) << f;
    EXPECT_EQ(FilterKernel(filter, -supports[f] - 0.5f), 0.0f) << f;
  }
  // Value 6 lies past the last filter, so FilterKernel has to reject it with EQuorrantError rather
  // than return a number.
  EXPECT_THROW(FilterKernel(static_cast<TInterpolationFilter>(6), 0.0f), EQuorrantError);
}

// --- stretching by the canvas -------------------------------------------------------------------

TEST(ResizeStretch, DefaultMakes300x200OfTheSourceFormatPaletteAndResolution) {
  // Swapping two entries makes the palette differ from the stock 16-colour one, so the palette
  // comparison below proves the destination copies the source's palette instead of taking its
  // format's default.
  TMaxLogPalette palette = PaletteColor16();
  std::swap(palette.palPalEntry[0], palette.palPalEntry[9]);
  auto source = MakeImage(30, 20, TImageFormat::ifColor16, &palette);
  // Different horizontal and vertical resolutions show that each axis is copied on its own.
  source->SetXDotsPerInch(300);
  source->SetYDotsPerInch(150);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) source->SetPaletteIndex(x, y, static_cast<std::uint8_t>((x / 3 + y) % 16));

  // No size is set, so the transform's defaults give the 300 x 200 destination checked next, ten
  // times the 30 x 20 source on both axes.
  TResizeTransform transform;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  ASSERT_EQ(dest.GetWidth(), 300);
  ASSERT_EQ(dest.GetHeight(), 200);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_TRUE(SamePaletteColors(dest.Palette(), palette));
  EXPECT_EQ(dest.XDotsPerInch(), 300);
  EXPECT_EQ(dest.YDotsPerInch(), 150);
  // Ten times larger: every source pixel becomes a 10 x 10 block of the same index.
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 3)
      ASSERT_EQ(dest.GetPaletteIndex(x, y), source->GetPaletteIndex(x / 10, y / 10)) << x << "," << y;

  // Another target format takes that format's own palette.
  transform.OverrideDestFormat = true;
  // Index values differ between the two palettes, so only the colour at (0, 0) is compared,
  // through GetRGB.
  transform.DestFormat = TImageFormat::ifColor256;
  transform.ApplyOnDest(*source, dest);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifColor256);
  EXPECT_TRUE(SamePaletteColors(dest.Palette(), PaletteColor256()));
  EXPECT_EQ(dest.GetRGB(0, 0), source->GetRGB(0, 0));
}

/// Exact area average, as the canvas's HALFTONE stretch computes it: each destination pixel
/// is the overlap-weighted mean of the source pixels it covers, rounded half up.
std::vector<std::uint32_t> AreaAverage(const TDibGraphic& Source, int DstW, int DstH) {
  // 64-bit lengths keep products such as (D + 1) * SrcLen and the weighted channel sums from
  // overflowing.
  const std::int64_t srcW = Source.GetWidth(), srcH = Source.GetHeight();
  // Overlap of destination pixel D with source pixel S, in 1/(DstLen) source pixels.
  const auto overlap = [](std::int64_t D, std::int64_t S, std::int64_t SrcLen, std::int64_t DstLen) {
    // Destination pixel D spans [D * SrcLen, (D + 1) * SrcLen) and source pixel S spans [S *
    // DstLen, (S + 1) * DstLen). For SrcLen 3 and DstLen 2, D = 0 covers [0, 3) and S = 1 covers
    // [2, 4), an overlap of 1, a third of the destination pixel.
    const std::int64_t lo = std::max(D * SrcLen, S * DstLen),
                       hi = std::min((D + 1) * SrcLen, (S + 1) * DstLen);
    return std::max<std::int64_t>(hi - lo, 0);
  };
  std::vector<std::uint32_t> result;
  for (int k = 0; k < DstH; ++k)
    for (int i = 0; i < DstW; ++i) {
      std::uint64_t sums[3] = {};
      for (int y = 0; y < srcH; ++y)
        for (int x = 0; x < srcW; ++x) {
          const std::uint64_t w = overlap(i, x, srcW, DstW) * overlap(k, y, srcH, DstH);
          const std::uint32_t v = Source.GetRGB(x, y).Value();
          // Channel c is byte c of the packed value, lowest byte first, so all three channels are
          // summed the same way.
          for (int c = 0; c < 3; ++c) sums[c] += w * ((v >> (8 * c)) & 0xFF);
        }
      // A destination pixel's overlaps add up to SrcLen along each axis, so the weights total srcW
      // * srcH; adding half of that before dividing rounds halves up.
      const std::uint64_t total = srcW * srcH;
      std::uint32_t value = 0;
      for (int c = 0; c < 3; ++c)
        value |= static_cast<std::uint32_t>((sums[c] + total / 2) / total) << (8 * c);
      result.push_back(value);
    }
  return result;
}

TEST(ResizeStretch, ModeIsAreaAverageForTrueColourAbove1024Pixels) {
  // Average says whether the case expects area averaging; the grey case has as many pixels as the
  // averaged one, so only true colour switches mode.
  struct TCase {
    int Width, Height;
    TImageFormat Format;
    bool Average;
  } const cases[] = {
      {40, 25, kTrueColor, false},  // 1000 pixels: nearest
      {40, 26, kTrueColor, true},   // 1040 pixels: area average
      {40, 26, TImageFormat::ifGray256, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    // Columns alternate black and white: nearest keeps pure black or white, halving
    // averages every pair to mid grey.
    auto source = MakeImage(c.Width, c.Height, c.Format);
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        source->SetRGB(x, y, x % 2 ? MakeRgb(255, 255, 255) : MakeRgb(0, 0, 0));
    TResizeTransform transform;
    // Halving the width pairs each black column with a white one, and both 25 and 26 rows fall to
    // 13. In the 40 x 26 case every destination pixel covers an exact 2 x 2 block, whose mean
    // 127.5 rounds half up to 128.
    transform.Width = c.Width / 2;
    transform.Height = 13;
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < c.Width / 2; ++x) {
        const std::uint8_t red = dest.GetRGB(x, y).Red;
        if (c.Average)
          ASSERT_EQ(red, 128) << x << "," << y;
        else
          ASSERT_TRUE(red == 0 || red == 255) << x << "," << y;
      }
  }
}

// Every source has more than 1024 true-colour pixels (the smallest, 120 x 9, has 1080), so each
// case takes the area-average path. The sizes give uneven ratios both up and down, including the
// near-identity 37 x 31 -> 36 x 30.
TEST(ResizeStretch, AreaAverageMatchesTheExactMeanAtOddRatios) {
  struct TCase {
    int SrcW, SrcH, DstW, DstH;
  } const cases[] = {{53, 37, 17, 11}, {41, 29, 60, 45}, {120, 9, 7, 20}, {37, 31, 36, 30}};
  // Each case gets its own seed, so no two sources share a pattern.
  unsigned seed = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.SrcW) + "x" + std::to_string(c.SrcH));
    auto source = RandomImage(c.SrcW, c.SrcH, kTrueColor, seed++);
    TResizeTransform transform;
    transform.Width = c.DstW;
    transform.Height = c.DstH;
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    EXPECT_EQ(StoredValues(dest), AreaAverage(*source, c.DstW, c.DstH));
  }
}

// --- the resampler ------------------------------------------------------------------------------

/// The resampler exactly as written, column by column with plain loops and GetRGB.
std::vector<TRgb> ReferenceResample(const TDibGraphic& Source, int DstW, int DstH,
                                    TInterpolationFilter Filter) {
  // One source index and its weight; a destination pixel's list holds every source pixel the
  // kernel reaches, mirrored at the edges.
  struct TContribution {
    int Pixel;
    float Weight;
  };
  const auto contributions = [&](int SrcLen, int DstLen) {
    // The scale maps the first pixel to the first and the last to the last: 7 -> 13 gives 12 / 6 =
    // 2, so destination 5 centres on source 2.5. A one-pixel source would divide by zero here, so
    // it scales by DstLen instead.
    const float scale = SrcLen == 1 ? static_cast<float>(DstLen)
                                    : static_cast<float>(DstLen - 1) / static_cast<float>(SrcLen - 1);
    const float support = FilterSupport(Filter);
    std::vector<std::vector<TContribution>> lists(static_cast<std::size_t>(DstLen));
    for (int i = 0; i < DstLen; ++i) {
      const float centre = static_cast<float>(i) / scale;
      // When reducing, the kernel is stretched by 1 / scale and its values are multiplied by
      // scale, so more source pixels share each destination pixel; enlarging uses the kernel
      // unchanged.
      const float reach = scale < 1.0f ? support / scale : support;
      // The range runs from floor to ceil inclusive, so it can include pixels exactly at the
      // reach, where the kernel is zero; those are skipped next.
      for (int j = static_cast<int>(std::floor(centre - reach));
           j <= static_cast<int>(std::ceil(centre + reach)); ++j) {
        float weight = scale < 1.0f ? FilterKernel(Filter, (centre - static_cast<float>(j)) * scale) * scale
                                    : FilterKernel(Filter, centre - static_cast<float>(j));
        if (weight == 0.0f) continue;
        // The edges mirror differently: on the left the edge pixel is not repeated (-1 -> 1, -2 ->
        // 2), on the right it is (for SrcLen 5, 5 -> 4 and 6 -> 3).
        int pixel = j < 0 ? -j : (j >= SrcLen ? 2 * SrcLen - j - 1 : j);
        // A side too short for one reflection, such as 2 pixels with a wide kernel, can still land
        // outside. That contribution stays in the list with weight 0 at pixel 0. Weights are never
        // renormalised, so their sum may be below 1.
        if (pixel < 0 || pixel >= SrcLen) {
          weight = 0.0f;
          pixel = 0;
        }
        lists[i].push_back({pixel, weight});
      }
    }
    return lists;
  };
  const auto toByte = [](float Sum) {
    // Sums are clamped to 0..255 and rounded with nearbyint, which under the default rounding mode
    // takes halves to even.
    return static_cast<std::uint8_t>(std::nearbyint(std::clamp(Sum, 0.0f, 255.0f)));
  };
  const int srcW = Source.GetWidth(), srcH = Source.GetHeight();
  const auto columns = contributions(srcW, DstW);
  // The horizontal pass runs first and rounds to bytes before the vertical pass, so a
  // byte-for-byte match depends on this order and on the intermediate rounding.
  std::vector<TRgb> temp(static_cast<std::size_t>(DstW) * srcH);  // column-major
  for (int i = 0; i < DstW; ++i)
    for (int y = 0; y < srcH; ++y) {
      float r = 0, g = 0, b = 0;
      for (const TContribution& c : columns[i]) {
        // GetRGB lets palette, grey and black-and-white sources be read as colours.
        const TRgb p = Source.GetRGB(c.Pixel, y);
        r += c.Weight * p.Red;
        g += c.Weight * p.Green;
        b += c.Weight * p.Blue;
      }
      temp[static_cast<std::size_t>(i) * srcH + y] = MakeRgb(toByte(r), toByte(g), toByte(b));
    }
  const auto rows = contributions(srcH, DstH);
  std::vector<TRgb> result(static_cast<std::size_t>(DstW) * DstH);  // row-major
  for (int i = 0; i < DstW; ++i)
    for (int k = 0; k < DstH; ++k) {
      float r = 0, g = 0, b = 0;
      for (const TContribution& c : rows[k]) {
        // The vertical pass walks down one column of the intermediate picture, whose rows are the
        // source's rows.
        const TRgb p = temp[static_cast<std::size_t>(i) * srcH + c.Pixel];
        r += c.Weight * p.Red;
        g += c.Weight * p.Green;
        b += c.Weight * p.Blue;
      }
      result[static_cast<std::size_t>(k) * DstW + i] = MakeRgb(toByte(r), toByte(g), toByte(b));
    }
  return result;
}

/// The palette entry nearest to Colour by squared distance, the lower index on ties.
std::uint32_t NearestEntry(const TMaxLogPalette& Palette, TRgb Colour) {
  std::uint32_t best = 0;
  // Larger than any real squared distance, which is at most 3 * 255^2 = 195075; the strict
  // comparison below keeps the lower index on ties.
  int bestDistance = 1 << 30;
  for (int i = 0; i < Palette.palNumEntries; ++i) {
    const TPaletteEntry& e = Palette.palPalEntry[i];
    const int dr = e.peRed - Colour.Red, dg = e.peGreen - Colour.Green, db = e.peBlue - Colour.Blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint32_t>(i);
    }
  }
  return best;
}

// A source size, a destination size and their formats; a DestFormat different from SourceFormat
// makes the test override the destination format.
struct TResampleCase {
  const char* Name;
  int SrcW, SrcH, DstW, DstH;
  TImageFormat SourceFormat, DestFormat;
};

// Lets googletest print a case by its name instead of raw bytes.
void PrintTo(const TResampleCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// The cases enlarge, reduce, keep the size, mix directions and start from a 2-pixel width where
// mirroring runs out. They also read palette, black-and-white and grey sources through their
// colours, and write into palette targets that are checked by nearest entry.
const TResampleCase kResampleCases[] = {
    {"Enlarge", 7, 5, 13, 9, kTrueColor, kTrueColor},
    {"Reduce", 23, 17, 6, 5, kTrueColor, kTrueColor},
    {"SameSize", 9, 8, 9, 8, kTrueColor, kTrueColor},
    {"WiderAndShorter", 12, 11, 19, 3, kTrueColor, kTrueColor},
    {"TinySource", 2, 3, 11, 2, kTrueColor, kTrueColor},
    {"BatchRemainder", 31, 21, 10, 30, kTrueColor, kTrueColor},
    {"PaletteSource", 10, 9, 7, 13, TImageFormat::ifColor16, kTrueColor},
    {"BlackWhiteSource", 21, 10, 8, 6, kBlackWhite, kTrueColor},
    {"Grey256Source", 13, 12, 17, 5, TImageFormat::ifGray256, kTrueColor},
    {"PaletteTarget", 15, 12, 11, 14, kTrueColor, TImageFormat::ifColor256},
    {"BlackWhiteTarget", 15, 12, 11, 7, kTrueColor, kBlackWhite},
};

// Indexed by the enum's value, so its order has to follow the filters' order 0 to 5.
std::string FilterName(TInterpolationFilter Filter) {
  static const char* const kNames[] = {"Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"};
  return kNames[static_cast<int>(Filter)];
}

class ResizeInterpolatedTest
    : public testing::TestWithParam<std::tuple<TResampleCase, TInterpolationFilter>> {};

TEST_P(ResizeInterpolatedTest, MatchesTheWrittenResamplerByteForByte) {
  const TResampleCase& c = std::get<0>(GetParam());
  const TInterpolationFilter filter = std::get<1>(GetParam());
  // The seed depends only on the source size, so all six filters of a case resample the same
  // picture.
  auto source = RandomImage(c.SrcW, c.SrcH, c.SourceFormat, static_cast<unsigned>(c.SrcW * 100 + c.SrcH));
  TResizeTransform transform;
  transform.Interpolated = true;
  transform.Filter = filter;
  transform.Width = c.DstW;
  transform.Height = c.DstH;
  transform.OverrideDestFormat = c.DestFormat != c.SourceFormat;
  transform.DestFormat = c.DestFormat;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  ASSERT_EQ(dest.ImageFormat(), c.DestFormat);

  const std::vector<TRgb> expected = ReferenceResample(*source, c.DstW, c.DstH, filter);
  std::vector<std::uint32_t> want;
  // For a palette target, the reference colour is mapped to the nearest entry of the destination's
  // own palette, so the transform must map colours the same way, lower index on ties.
  for (const TRgb rgb : expected)
    want.push_back(HasPalette(c.DestFormat) ? NearestEntry(dest.Palette(), rgb) : rgb.Value());
  EXPECT_EQ(StoredValues(dest), want);
}

// Every case runs with all six filters, giving 66 tests named like Enlarge_Lanczos3.
INSTANTIATE_TEST_SUITE_P(
    Resize, ResizeInterpolatedTest,
    testing::Combine(testing::ValuesIn(kResampleCases),
                     testing::Values(TInterpolationFilter::ifTriangle, TInterpolationFilter::ifHermite,
                                     TInterpolationFilter::ifBell, TInterpolationFilter::ifBSpline,
                                     TInterpolationFilter::ifLanczos3, TInterpolationFilter::ifMitchell)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + FilterName(std::get<1>(info.param));
    });

TEST(ResizeInterpolated, OnePixelWideSourceScalesByTheWidthAndKeepsUnnormalisedWeights) {
  // xscale = 4 / 1, so columns sit at 0, 0.25, 0.5 and 0.75. The bell's weights there add
  // up to 0.875, 0.96875, 1 and 0.96875 (mirrored columns still outside weigh 0), and the
  // sums are rounded halves to even: 12 * 0.875 = 10.5 -> 10.
  auto source = MakeImage(1, 2, kTrueColor);
  source->Fill(MakeRgb(200, 100, 12));
  TResizeTransform transform;
  transform.Interpolated = true;
  transform.Filter = TInterpolationFilter::ifBell;
  transform.Width = 4;
  transform.Height = 2;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  // Columns 0 to 3 carry weight sums 0.875, 0.96875, 1 and 0.96875. For example, 100 * 0.875 =
  // 87.5 rounds to even 88, and 200 * 0.96875 = 193.75 gives 194. Rows keep their values because 2
  // -> 2 has scale 1 and the bell's weights 0.125, 0.75 and 0.125 add up to 1.
  const TRgb expected[] = {MakeRgb(175, 88, 10), MakeRgb(194, 97, 12), MakeRgb(200, 100, 12),
                           MakeRgb(194, 97, 12)};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.GetRGB(x, y), expected[x]) << x << "," << y;
}

TEST(ResizeInterpolated, SizeChecksComeAfterTheDestinationWasReplaced) {
  struct TCase {
    int SrcW, SrcH, DstW, DstH;
    const char* Message;
  } const cases[] = {
      {0, 0, 5, 4, "Source graphic too small"},
      {0, 0, 1, 4, "Source graphic too small"},
      {3, 3, 1, 4, "Destination graphic too small"},
      {3, 3, 4, 1, "Destination graphic too small"},
  };
  // The destination is resized to DstW x DstH in the source's format before the error is raised,
  // so it stays changed. A pixel-less source is reported first even when the destination is also
  // one pixel wide.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TDibGraphic source;
    // Cases with SrcW 0 keep the default-constructed source, which has no pixels.
    if (c.SrcW > 0) source.NewImage(c.SrcW, c.SrcH, kTrueColor, nullptr, 0, 0);
    auto dest = RandomImage(6, 6, TImageFormat::ifColor16, 3);
    TResizeTransform transform;
    transform.Interpolated = true;
    transform.Width = c.DstW;
    transform.Height = c.DstH;
    EXPECT_EQ(QuorrantMessage([&] { transform.ApplyOnDest(source, *dest); }), c.Message);
    EXPECT_EQ(dest->GetWidth(), c.DstW);
    EXPECT_EQ(dest->GetHeight(), c.DstH);
    EXPECT_EQ(dest->ImageFormat(), source.ImageFormat());
  }
}

/// The percentages the written progress rule gives for a list of (position, range) steps
/// between the 0 % of the start and the 100 % of the end.
std::vector<int> ExpectedPercents(const std::vector<std::pair<std::int64_t, std::int64_t>>& Steps) {
  std::vector<int> percents{0};
  for (const auto& [position, range] : Steps) {
    // Integer division truncates and the result is clamped to 0..100; a range of 0 gives 0 %. For
    // position 3 of range 25, 300 / 25 = 12 %.
    const int p = range > 0 ? static_cast<int>(std::clamp<std::int64_t>(position * 100 / range, 0, 100)) : 0;
    // Repeated percentages are dropped, so each value appears once per run of equal steps.
    if (p != percents.back()) percents.push_back(p);
  }
  // The run always ends at 100 %, even when the last step reached less.
  if (percents.back() != 100) percents.push_back(100);
  return percents;
}

TEST(ResizeProgress, FollowsTheFourStagesOfTheResamplerAndTheHalfwayOfTheStretch) {
  struct TCase {
    int SrcW, SrcH, DstW, DstH;
  } const cases[] = {{23, 17, 6, 5}, {7, 40, 90, 3}, {1, 1, 2, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.SrcW) + "x" + std::to_string(c.SrcH));
    auto source = RandomImage(c.SrcW, c.SrcH, kTrueColor, 5);
    TResizeTransform transform;
    transform.Interpolated = true;
    transform.Width = c.DstW;
    transform.Height = c.DstH;
    TProgressLog log;
    log.Attach(transform);
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);

    // Each stage counts its own loop against a range of five times its length less one, so stages
    // 1 to 3 cover roughly 0-20, 20-40 and 40-60 %. The fourth runs from 1.5 * DstW over 2.5 *
    // (DstW - 1), up to 100 %. A length of 1, as in the 1 x 1 source, makes the range 0, which
    // gives 0 %.
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    for (int i = 0; i < c.DstW; ++i) steps.emplace_back(i, 5 * (c.DstW - 1));
    for (int r = 0; r < c.SrcH; ++r) steps.emplace_back(c.SrcH + r, 5 * (c.SrcH - 1));
    for (int k = 0; k < c.DstH; ++k) steps.emplace_back(2 * c.DstH + k, 5 * (c.DstH - 1));
    for (int i = 0; i < c.DstW; ++i)
      steps.emplace_back(static_cast<int>(1.5 * c.DstW) + i, static_cast<int>(2.5 * (c.DstW - 1)));
    EXPECT_EQ(log.Percents, ExpectedPercents(steps));
    EXPECT_EQ(transform.LastPercent(), 100);

    log.Percents.clear();
    // The stretch path reports only the start, the halfway point and the end.
    transform.Interpolated = false;
    transform.ApplyOnDest(*source, dest);
    EXPECT_EQ(log.Percents, (std::vector<int>{0, 50, 100}));
  }
}

// --- refused sizes ------------------------------------------------------------------------------

TEST(ResizeAndAntiAliasSizes, NegativeSizesAreRefusedBeforeAnythingIsTouched) {
  struct TCase {
    bool AntiAlias, ThroughApply;
    int Width, Height;
    const char* Message;
  } const cases[] = {
      {false, false, -5, 10, "Invalid size for TResizeTransform: width -5"},
      {false, false, 10, -1, "Invalid size for TResizeTransform: height -1"},
      {false, true, -2147483647 - 1, 3, "Invalid size for TResizeTransform: width -2147483648"},
      {true, false, -1, 0, "Invalid size for TAntiAliasTransform: width -1"},
      {true, false, 0, -7, "Invalid size for TAntiAliasTransform: height -7"},
      {true, true, 4, -3, "Invalid size for TAntiAliasTransform: height -3"},
  };
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit in int, and its
  // message shows the full value. Each refusal must come before any pixel, format or progress
  // change, through Apply as well as ApplyOnDest.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::unique_ptr<TImageTransform> transform;
    if (c.AntiAlias) {
      auto t = std::make_unique<TAntiAliasTransform>();
      t->Width = c.Width;
      t->Height = c.Height;
      transform = std::move(t);
    } else {
      auto t = std::make_unique<TResizeTransform>();
      t->Width = c.Width;
      t->Height = c.Height;
      transform = std::move(t);
    }
    TProgressLog log;
    log.Attach(*transform);
    // The anti-alias transform would turn a black-and-white source into grey, so its format is
    // checked as well as its pixels.
    auto source = RandomImage(8, 8, kBlackWhite, 11);
    auto dest = RandomImage(5, 4, kTrueColor, 12);
    const auto sourceBefore = StoredValues(*source);
    const auto destBefore = StoredValues(*dest);
    EXPECT_EQ(QuorrantMessage([&] {
                if (c.ThroughApply)
                  transform->Apply(*source);
                else
                  transform->ApplyOnDest(*source, *dest);
              }),
              c.Message);
    EXPECT_EQ(StoredValues(*source), sourceBefore);
    EXPECT_EQ(source->ImageFormat(), kBlackWhite);
    EXPECT_EQ(StoredValues(*dest), destBefore);
    EXPECT_TRUE(log.Percents.empty());
  }
}

// Width 0 is not refused as a size; NewImage raises EOutOfResources on both paths and leaves the
// destination empty.
TEST(ResizeAndAntiAliasSizes, ZeroSizedResizeReachesNewImage) {
  auto source = RandomImage(8, 8, kTrueColor, 1);
  for (const bool interpolated : {false, true}) {
    TResizeTransform transform;
    transform.Interpolated = interpolated;
    transform.Width = 0;
    TDibGraphic dest;
    EXPECT_THROW(transform.ApplyOnDest(*source, dest), EOutOfResources);
    EXPECT_TRUE(dest.IsEmpty());
  }
}

TEST(ResizeAndAntiAliasSizes, SourceAndDestinationMayBeOnePicture) {
  auto picture = RandomImage(20, 10, kTrueColor, 4);
  TResizeTransform resize;
  resize.Interpolated = true;
  resize.Width = 7;
  resize.Height = 5;
  // The expectation is computed first because the call overwrites the picture it reads.
  const std::vector<TRgb> expected = ReferenceResample(*picture, 7, 5, resize.Filter);
  resize.ApplyOnDest(*picture, *picture);
  ASSERT_EQ(picture->GetWidth(), 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(picture->GetRGB(x, y), expected[static_cast<std::size_t>(y) * 7 + x]);

  auto blackWhite = RandomImage(9, 9, kBlackWhite, 6);
  TAntiAliasTransform antiAlias;
  // With no size set, the anti-alias result keeps the source's 9 x 9.
  antiAlias.ApplyOnDest(*blackWhite, *blackWhite);
  EXPECT_EQ(blackWhite->ImageFormat(), TImageFormat::ifGray256);
  EXPECT_EQ(blackWhite->GetWidth(), 9);
}

// --- anti-aliasing ------------------------------------------------------------------------------

std::unique_ptr<TDibGraphic> BlackWhiteImage(int Width, int Height,
                                             const std::vector<std::pair<int, int>>& Black) {
  // White picture with index 0 set at each listed (x, y); the tests count index 0 as black.
  auto image = MakeImage(Width, Height, kBlackWhite);
  image->Fill(MakeRgb(255, 255, 255));
  for (const auto& [x, y] : Black) image->SetPaletteIndex(x, y, 0);
  return image;
}

struct TAntiAliasCase {
  const char* Name;
  std::vector<std::pair<int, int>> Black;  // (x, y) of the black pixels of a 4 x 4 picture
  std::uint8_t Expected[2][2];             // [row][column] of the 2 x 2 result
};

void PrintTo(const TAntiAliasCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class AntiAliasBlockTest : public testing::TestWithParam<TAntiAliasCase> {};

// Blocks of the 4 x 4 -> 2 x 2 reduction: top rows 0..2, bottom rows 2..3 (row 2 counts in
// both); left columns 0..1, right column 2 only (column 3 is never counted).
TEST_P(AntiAliasBlockTest, GreyIsTheShareOfWhiteInTheBlock) {
  const TAntiAliasCase& c = GetParam();
  auto source = BlackWhiteImage(4, 4, c.Black);
  TAntiAliasTransform transform;
  transform.Width = 2;
  transform.Height = 2;
  TDibGraphic dest;
  transform.ApplyOnDest(*source, dest);
  ASSERT_EQ(dest.ImageFormat(), TImageFormat::ifGray256);
  ASSERT_EQ(dest.GetWidth(), 2);
  ASSERT_EQ(dest.GetHeight(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dest.GetPaletteIndex(x, y), c.Expected[y][x]) << x << "," << y;
}

// In ThreeOfSixBlack the top-left block has 6 pixels, 3 of them black: 3 * 255 / 6 = 127 by
// integer division. With only (0, 2) black, the top-left block has 5 white of 6, giving 212, and
// the bottom-left 3 of 4, giving 191. Column 2 alone gives blocks of 3 and 2 pixels, so 170 and
// 127.
INSTANTIATE_TEST_SUITE_P(
    AntiAlias, AntiAliasBlockTest,
    testing::Values(
        TAntiAliasCase{"AllWhite", {}, {{255, 255}, {255, 255}}},
        TAntiAliasCase{"ThreeOfSixBlack", {{0, 0}, {1, 1}, {0, 1}}, {{127, 255}, {255, 255}}},
        TAntiAliasCase{
            "TopLeftBlockBlack", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, {{0, 255}, {127, 255}}},
        TAntiAliasCase{"SharedRowCountsInBothBlocks", {{0, 2}}, {{212, 255}, {191, 255}}},
        TAntiAliasCase{"LastColumnNeverCounts", {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, {{255, 255}, {255, 255}}},
        TAntiAliasCase{"RightBlockIsColumnTwo", {{2, 0}, {2, 3}}, {{255, 170}, {255, 127}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AntiAlias, FewPixelsOfTheOtherKindSnapToTheExtreme) {
  // 17 x 9 -> 1 x 1: rows 0..8, columns 0..15, n = 144, n div 8 = 18.
  struct TCase {
    int Black;
    std::uint8_t Expected;
  } const cases[] = {{1, 255}, {17, 255}, {18, 223}, {126, 31}, {127, 0}, {144, 0}};
  // 17 black is fewer than 18, so white. 18 black gives 126 * 255 / 144 = 223. 126 black leaves 18
  // white, giving 31. 127 black leaves 17 white, fewer than 18, so black.
  for (const TCase& c : cases) {
    std::vector<std::pair<int, int>> black;
    // Black pixels fill columns 0 to 15 row by row, all inside the one counted block.
    for (int i = 0; i < c.Black; ++i) black.emplace_back(i % 16, i / 16);
    auto source = BlackWhiteImage(17, 9, black);
    TAntiAliasTransform transform;
    transform.Width = 1;
    transform.Height = 1;
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    EXPECT_EQ(dest.GetPaletteIndex(0, 0), c.Expected) << c.Black << " black";
  }
}

TEST(AntiAlias, MatchesPixelByPixelCountingOnLargerPictures) {
  struct TCase {
    int SrcW, SrcH, DstW, DstH;
  } const cases[] = {{203, 97, 31, 14}, {70, 45, 0, 0}, {9, 6, 25, 13}, {130, 3, 64, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.SrcW) + "x" + std::to_string(c.SrcH));
    auto source = RandomImage(c.SrcW, c.SrcH, kBlackWhite, 9);
    TAntiAliasTransform transform;
    transform.Width = c.DstW;
    transform.Height = c.DstH;
    TProgressLog log;
    log.Attach(transform);
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    // A size of 0 means the source's size, as the 70 x 45 case checks.
    const int dstW = c.DstW ? c.DstW : c.SrcW, dstH = c.DstH ? c.DstH : c.SrcH;
    ASSERT_EQ(dest.GetWidth(), dstW);
    ASSERT_EQ(dest.GetHeight(), dstH);
    std::vector<std::uint32_t> want;
    for (int k = 0; k < dstH; ++k)
      for (int l = 0; l < dstW; ++l) {
        // Block edges are i * src / dst truncated, except the last edge, which is src - 1. Rows
        // include their end edge and columns exclude it, so enlarged pictures can give blocks
        // without columns.
        const auto start = [](int i, int src, int dst) {
          return i == dst ? src - 1 : static_cast<int>(std::trunc(static_cast<double>(i) * src / dst));
        };
        int n = 0, b = 0;
        for (int y = start(k, c.SrcH, dstH); y <= start(k + 1, c.SrcH, dstH); ++y)
          for (int x = start(l, c.SrcW, dstW); x < start(l + 1, c.SrcW, dstW); ++x) {
            ++n;
            b += source->GetPaletteIndex(x, y) == 0;
          }
        // An empty block has b == 0 and is white. Fewer than n / 8 white pixels snap to black, and
        // fewer than n / 8 black ones snap to white. Otherwise the white share is scaled to 255
        // and truncated.
        int grey;
        if (b == 0)
          grey = 255;
        else if (b == n)
          grey = 0;
        else if (n / 8 > n - b)
          grey = 0;
        else if (n / 8 > b)
          grey = 255;
        else
          grey = (n - b) * 255 / n;
        want.push_back(static_cast<std::uint32_t>(grey));
      }
    EXPECT_EQ(StoredValues(dest), want);
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    // One progress step per destination row.
    for (int k = 0; k < dstH; ++k) steps.emplace_back(k, dstH - 1);
    EXPECT_EQ(log.Percents, ExpectedPercents(steps));
  }
}

TEST(AntiAlias, OtherFormatsAreCopiedOrLeftAlone) {
  // True colour, grey and 16-colour pictures come out unchanged: copied into the destination, or
  // left as they are by Apply.
  for (const TImageFormat format : {kTrueColor, TImageFormat::ifGray256, TImageFormat::ifColor16}) {
    auto source = RandomImage(7, 5, format, 2);
    const auto before = StoredValues(*source);
    TAntiAliasTransform transform;
    transform.Width = 3;
    transform.Height = 2;
    TDibGraphic dest;
    transform.ApplyOnDest(*source, dest);
    EXPECT_EQ(dest.ImageFormat(), format);
    EXPECT_EQ(StoredValues(dest), before);

    transform.Apply(*source);
    EXPECT_EQ(source->ImageFormat(), format);
    EXPECT_EQ(StoredValues(*source), before);
  }
  // A black-and-white picture is replaced in place by its greys.
  auto blackWhite = BlackWhiteImage(4, 4, {{0, 0}, {1, 1}, {0, 1}});
  TAntiAliasTransform transform;
  transform.Width = 2;
  transform.Height = 2;
  transform.Apply(*blackWhite);
  EXPECT_EQ(blackWhite->ImageFormat(), TImageFormat::ifGray256);
  // The same 127 as the top-left block of ThreeOfSixBlack.
  EXPECT_EQ(blackWhite->GetPaletteIndex(0, 0), 127);
}

TEST(AntiAlias, PictureWithoutPixelsGivesWhiteOrReachesNewImage) {
  TDibGraphic empty;  // black and white, no pixels
  TAntiAliasTransform transform;
  TDibGraphic dest;
  // Without a size the destination takes the source's 0 x 0, which NewImage refuses.
  EXPECT_THROW(transform.ApplyOnDest(empty, dest), EOutOfResources);

  // With a size of its own every block is empty, hence white; nothing is read.
  transform.Width = 3;
  transform.Height = 2;
  transform.ApplyOnDest(empty, dest);
  EXPECT_EQ(StoredValues(dest), std::vector<std::uint32_t>(6, 255));
}

}  // namespace
}  // namespace tav
