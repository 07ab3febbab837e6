/*
 * Tests the canvas of DIB pictures in every format: shapes, single pixels, StretchDIBits copies,
 * nearest and averaging scaling, clipping, refused requests, key-colour copies, and drawing of
 * 32-bit and DIB pictures. Most tests fill a picture with Paint so that a misplaced pixel shows,
 * take a Snapshot of the target, draw, and check every pixel through PixelsAre. The expected value
 * is the old one outside the touched area and StoredValue of the expected colour inside it.
 * StoredValue asks the target's own palette converter, so the expected indices follow the same
 * nearest-entry rule as the drawing code.
 */
#include "imaging/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/bitmap32.h"
#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"
#include "platform/stream.h"

namespace tav {

// Readable parameter names in test listings.
void PrintTo(TImageFormat Format, std::ostream* Out) { *Out << ImageFormatName(Format); }
// These printers are declared in tav itself, not in the anonymous namespace below, because gtest
// finds PrintTo through argument-dependent lookup in the namespace of the parameter's type.
void PrintTo(TStretchMode Mode, std::ostream* Out) {
  *Out << (Mode == TStretchMode::smHalftone ? "halftone" : "colour on colour");
}
// The enumerator is printed as its number, so listings show e.g. "transparent pixel 2".
void PrintTo(TTransparentPixel Which, std::ostream* Out) { *Out << "transparent pixel " << static_cast<int>(Which); }

namespace {

// One format for each depth and palette kind, crossed with itself and with the placements by the
// copy suite.
constexpr TImageFormat kAllFormats[] = {TImageFormat::ifBlackWhite, TImageFormat::ifGray16,
                                        TImageFormat::ifGray256,    TImageFormat::ifColor16,
                                        TImageFormat::ifColor256,   TImageFormat::ifTrueColor};

// The null default hands the choice of palette to NewImage; the two zeros are the resolution
// arguments.
std::unique_ptr<TDibGraphic> MakeImage(int Width, int Height, TImageFormat Format,
                                       const TMaxLogPalette* Palette = nullptr) {
  auto image = std::make_unique<TDibGraphic>();
  image->NewImage(Width, Height, Format, Palette, 0, 0);
  return image;
}

// Decides whether a pixel is read and written as an index or as a colour throughout these tests.
bool IsPalette(const TDibGraphic& Image) { return HasPalette(Image.ImageFormat()); }

/// Fills the picture with values that change along both axes, so that a pixel taken from
/// the wrong place shows. Palette pictures cycle through all their entries.
void Paint(TDibGraphic& Image, int Seed = 0) {
  // Values change with x and y at different rates, and Seed shifts them, so a source and a target
  // painted with different seeds never agree by chance. For example, black-and-white has 2 entries
  // and (1, 0) gets (5 + 1) % 2 = 0. True-colour channels wrap through the uint8 casts.
  for (int y = 0; y < Image.GetHeight(); ++y)
    for (int x = 0; x < Image.GetWidth(); ++x) {
      if (IsPalette(Image))
        Image.SetPaletteIndex(x, y,
                              static_cast<std::uint8_t>((x * 5 + y * 3 + 1 + Seed) % Image.Palette().palNumEntries));
      else
        Image.SetRGB(
            x, y,
            MakeRgb(static_cast<std::uint8_t>(x * 37 + y * 11 + Seed), static_cast<std::uint8_t>(x * 13 + y * 71),
                    static_cast<std::uint8_t>(x * 7 + y * 29 + 5)));
    }
}

/// Every pixel's stored value (palette index, or 0x00RRGGBB), row by row.
std::vector<std::uint32_t> Snapshot(const TDibGraphic& Image) {
  // Row-major order, so the pixel (x, y) sits at y * width + x; the tests index their before
  // snapshots that way.
  std::vector<std::uint32_t> values;
  for (int y = 0; y < Image.GetHeight(); ++y)
    for (int x = 0; x < Image.GetWidth(); ++x)
      values.push_back(IsPalette(Image) ? Image.GetPaletteIndex(x, y) : Image.GetRGB(x, y).Value());
  return values;
}

/// What writing Colour into Image stores: the nearest palette index, or the colour.
std::uint32_t StoredValue(TDibGraphic& Image, TRgb Colour) {
  // For a palette picture this is the index that writing the colour stores, ties included, so an
  // expectation matches even where two entries are equally near.
  return IsPalette(Image) ? Image.RgbToPaletteConverter()->GetIndex(Colour) : Colour.Value();
}

/// Compares every pixel of Image with Expected(x, y), a stored value; reports the first
/// few differences.
testing::AssertionResult PixelsAre(const TDibGraphic& Image, const std::function<std::uint32_t(int, int)>& Expected) {
  // Every difference is counted, but only the first five get a message, so a badly wrong picture
  // still gives a short report.
  int failures = 0;
  std::string message;
  for (int y = 0; y < Image.GetHeight(); ++y)
    for (int x = 0; x < Image.GetWidth(); ++x) {
      const std::uint32_t actual = IsPalette(Image) ? Image.GetPaletteIndex(x, y) : Image.GetRGB(x, y).Value();
      const std::uint32_t expected = Expected(x, y);
      // ++failures runs only for a difference, because && stops when the values match.
      if (actual != expected && ++failures <= 5)
        message += "(" + std::to_string(x) + "," + std::to_string(y) + "): got " + std::to_string(actual) +
                   ", expected " + std::to_string(expected) + "; ";
    }
  if (failures == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << failures << " wrong pixels: " << message;
}

/// A palette whose second half repeats the first, colour for colour.
TMaxLogPalette DuplicatedPalette(int Entries) {
  // Entries must be at least 2, or Entries / 2 divides by zero. With 16 entries, i = 3 and i = 11
  // both get v = 111, and *37 wraps in the uint8 cast. With 2 entries, both entries hold the same
  // colour, since i % 1 is always 0.
  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = static_cast<std::uint16_t>(Entries);
  for (int i = 0; i < Entries; ++i) {
    const auto v = static_cast<std::uint8_t>((i % (Entries / 2)) * 37);
    palette.palPalEntry[i] = TPaletteEntry{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), 0};
  }
  return palette;
}

// --- Rectangle and FillRect -------------------------------------------------------------

struct TShapeColours {
  // One palette format and three colours that its palette holds exactly, so that StoredValue gives
  // one distinct index for each.
  TImageFormat Format;
  TRgb Background, Pen, Brush;
};

// Colours every palette of the format holds exactly. Black-and-white cannot tell pen from
// brush, but still shows where packed bytes are written.
const TShapeColours kShapeColours[] = {
    {TImageFormat::ifBlackWhite, MakeRgb(255, 255, 255), MakeRgb(0, 0, 0), MakeRgb(0, 0, 0)},
    {TImageFormat::ifGray16, MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(170, 170, 170)},
    {TImageFormat::ifColor16, MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(170, 0, 0)},
    {TImageFormat::ifColor256, MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(170, 0, 0)},
    {TImageFormat::ifTrueColor, MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(170, 0, 0)},
};

// These ends of int test that corner arithmetic neither overflows nor wraps into the picture.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// Each shape case is crossed with every entry of kShapeColours.
struct TShapeCase {
  const char* Name;
  bool Fill;  // FillRect instead of Rectangle
  int X1, Y1, X2, Y2;
  TPenStyle Pen;
  TBrushStyle Brush;
  // Art is read as Art[y][x]. In the cases below, X2 and Y2 are exclusive: 1..6 by 1..5 covers
  // columns 1-5 and rows 1-4, and the pen's outline lies on those outer pixels.
  std::vector<std::string> Art;  // 10 x 6: '.' untouched, 'P' pen, 'B' brush
};

// clang-format off
const TShapeCase kShapeCases[] = {
    {"SolidPenAndBrush", false, 1, 1, 6, 5, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      ".PPPPP....",
      ".PBBBP....",
      ".PBBBP....",
      ".PPPPP....",
      ".........."}},
    {"ClearPenLosesLastColumnAndRow", false, 1, 1, 6, 5, TPenStyle::psClear, TBrushStyle::bsSolid,
     {"..........",
      ".BBBB.....",
      ".BBBB.....",
      ".BBBB.....",
      "..........",
      ".........."}},
    {"ClearBrushOutlineOnly", false, 1, 1, 6, 5, TPenStyle::psSolid, TBrushStyle::bsClear,
     {"..........",
      ".PPPPP....",
      ".P...P....",
      ".P...P....",
      ".PPPPP....",
      ".........."}},
    {"SwappedCornersNormalised", false, 6, 5, 1, 1, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      ".PPPPP....",
      ".PBBBP....",
      ".PBBBP....",
      ".PPPPP....",
      ".........."}},
    {"ClippedAtNegativeCoordinates", false, -2, -1, 3, 2, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"BBP.......",
      "PPP.......",
      "..........",
      "..........",
      "..........",
      ".........."}},
    {"ClippedPastRightAndBottom", false, 7, 3, 12, 9, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      ".......PPP",
      ".......PBB",
      ".......PBB"}},
    {"CoversWholePicture", false, -1, -1, 11, 7, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"BBBBBBBBBB",
      "BBBBBBBBBB",
      "BBBBBBBBBB",
      "BBBBBBBBBB",
      "BBBBBBBBBB",
      "BBBBBBBBBB"}},
    {"EndsOfInt", false, kIntMin, 3, kIntMax, kIntMax, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "PPPPPPPPPP",
      "BBBBBBBBBB",
      "BBBBBBBBBB"}},
    {"EmptyAtIntMin", false, kIntMin, kIntMin, kIntMin, kIntMin, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "..........",
      "..........",
      ".........."}},
    {"EmptyAtIntMaxClearPen", false, kIntMax, kIntMax, kIntMax, kIntMax, TPenStyle::psClear, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "..........",
      "..........",
      ".........."}},
    {"OnePixelIsAllBorder", false, 4, 2, 5, 3, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "....P.....",
      "..........",
      "..........",
      ".........."}},
    {"OnePixelWithClearPenIsNothing", false, 4, 2, 5, 3, TPenStyle::psClear, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "..........",
      "..........",
      ".........."}},
    {"ZeroWidthIsNothing", false, 4, 1, 4, 5, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "..........",
      "..........",
      ".........."}},
    {"FillRectAcrossByteBoundaries", true, 2, 1, 9, 4, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..BBBBBBB.",
      "..BBBBBBB.",
      "..BBBBBBB.",
      "..........",
      ".........."}},
    {"FillRectClipped", true, -3, -3, 2, 20, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"BB........",
      "BB........",
      "BB........",
      "BB........",
      "BB........",
      "BB........"}},
    {"FillRectInvertedIsNothing", true, 5, 1, 2, 4, TPenStyle::psSolid, TBrushStyle::bsSolid,
     {"..........",
      "..........",
      "..........",
      "..........",
      "..........",
      ".........."}},
};
// clang-format on

class CanvasShapeTest : public testing::TestWithParam<std::tuple<TShapeCase, TShapeColours>> {};

// The picture is 10 x 6 to match the art, and filled with the background first so that '.' can be
// checked as untouched.
TEST_P(CanvasShapeTest, DrawsTheExpectedPixels) {
  const auto& shape = std::get<0>(GetParam());
  const auto& colours = std::get<1>(GetParam());
  auto image = MakeImage(10, 6, colours.Format);
  image->Fill(colours.Background);
  TCanvas& canvas = *image->Canvas();
  canvas.Pen = TPen{RgbToColorRef(colours.Pen), shape.Pen};
  canvas.Brush = TBrush{RgbToColorRef(colours.Brush), shape.Brush};
  // FillRect paints with the brush only; with psClear, Rectangle loses one column and one row, as
  // ClearPenLosesLastColumnAndRow expects.
  if (shape.Fill)
    canvas.FillRect(TRect{shape.X1, shape.Y1, shape.X2, shape.Y2});
  else
    canvas.Rectangle(shape.X1, shape.Y1, shape.X2, shape.Y2);

  // Each art character becomes the colour it stands for, and then the value the picture stores for
  // it.
  EXPECT_TRUE(PixelsAre(*image, [&](int x, int y) {
    const char c = shape.Art[y][x];
    return StoredValue(*image, c == 'P' ? colours.Pen : c == 'B' ? colours.Brush : colours.Background);
  }));
}

// Names join the case name and the format's number, such as SolidPenAndBrush_4, so a failure names
// both parameters.
INSTANTIATE_TEST_SUITE_P(Canvas, CanvasShapeTest,
                         testing::Combine(testing::ValuesIn(kShapeCases), testing::ValuesIn(kShapeColours)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param).Format));
                         });

// --- Pixel and SetPixel -------------------------------------------------------------------

class CanvasPixelTest : public testing::TestWithParam<TImageFormat> {};

// Paint first, so each pixel read back has its own value rather than one shared by the whole
// picture.
TEST_P(CanvasPixelTest, ReadsAndWritesColoursInsideOnly) {
  auto image = MakeImage(9, 4, GetParam());
  Paint(*image);
  TCanvas& canvas = *image->Canvas();

  // A palette picture stores the nearest entry and answers that entry's colour.
  const TColorRef colour = 0x2080F0;  // red F0, green 80, blue 20
  // 0x2080F0 is rarely an exact palette colour, so palette formats must store the nearest entry.
  canvas.SetPixel(5, 2, colour);
  const std::uint32_t stored = IsPalette(*image) ? image->GetPaletteIndex(5, 2) : image->GetRGB(5, 2).Value();
  // The stored value is compared, not the colour, because palette pictures keep only an index.
  EXPECT_EQ(stored, StoredValue(*image, ColorRefToRgb(colour)));
  // Pixel answers the colour of the stored entry, not the colour that was asked for.
  EXPECT_EQ(canvas.Pixel(5, 2), RgbToColorRef(image->GetRGB(5, 2)));
  EXPECT_EQ(canvas.Pixel(0, 3), RgbToColorRef(image->GetRGB(0, 3)));

  // Each pair lies just outside one edge, or far outside both. Pixel must answer kInvalidColor and
  // SetPixel must change nothing, which the snapshot then checks.
  const std::vector<std::uint32_t> before = Snapshot(*image);
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {9, 0}, {0, 4}, {-100000, 100000}}) {
    EXPECT_EQ(canvas.Pixel(x, y), kInvalidColor) << x << "," << y;
    canvas.SetPixel(x, y, colour);
  }
  EXPECT_EQ(Snapshot(*image), before);
}

// Pins the TColorRef layout: red 1, green 2, blue 3 reads back as 0x030201.
TEST(CanvasPixel, TrueColourAnswersRedInTheLowByte) {
  auto image = MakeImage(2, 2, TImageFormat::ifTrueColor);
  image->SetRGB(1, 1, MakeRgb(1, 2, 3));
  EXPECT_EQ(image->Canvas()->Pixel(1, 1), 0x030201u);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasPixelTest, testing::ValuesIn(kAllFormats));

// --- StretchDIBits: plain copies --------------------------------------------------------

struct TPlacement {
  const char* Name;
  int SrcX, DstX, DstY;
};

// The source rectangle is 13 x 3 from row 1. The x positions put the packed bits of the
// two sides in different places within a byte, in the same place, or off the target.
const TPlacement kPlacements[] = {
    {"BitsMisaligned", 5, 2, 2},   {"BytesAligned", 8, 16, 2},       {"BitsAlignedMidByte", 3, 11, 2},
    {"ClippedLeftTop", 2, -3, -1}, {"ClippedRightBottom", 4, 25, 5},
};

class CanvasCopyTest : public testing::TestWithParam<std::tuple<TImageFormat, TImageFormat, TPlacement>> {};

// A 13 x 3 block of a 21 x 5 source is copied one to one into a 32 x 7 target painted with another
// seed, and every pixel outside the block must keep its value.
TEST_P(CanvasCopyTest, OneToOneCopyMapsColoursAndLeavesTheRest) {
  const auto& sourceFormat = std::get<0>(GetParam());
  const auto& targetFormat = std::get<1>(GetParam());
  const auto& place = std::get<2>(GetParam());
  auto source = MakeImage(21, 5, sourceFormat);
  Paint(*source);
  auto target = MakeImage(32, 7, targetFormat);
  Paint(*target, 3);
  // When both pictures have the same palette colours, the indices themselves are kept. That
  // matters where two entries share a colour and a lookup would pick the lower one.
  const std::vector<std::uint32_t> before = Snapshot(*target);
  // Same palette: indices are kept, even where the colour would map elsewhere.
  const bool keepIndices =
      IsPalette(*source) && IsPalette(*target) && SamePaletteColors(source->Palette(), target->Palette());

  // A one-to-one copy must give the same pixels in both stretch modes, so both run on the same
  // target. The second run writes over the first with the same values.
  for (const TStretchMode mode : {TStretchMode::smColorOnColor, TStretchMode::smHalftone}) {
    target->Canvas()->StretchMode = mode;
    // The answer is 3, the rows asked for, even for the clipped placements, where fewer target
    // rows are written: ClippedRightBottom has only rows 5 and 6 inside the picture.
    EXPECT_EQ(target->Canvas()->StretchDIBits(place.DstX, place.DstY, 13, 3, place.SrcX, 1, 13, 3, source->Bits(),
                                              source->BitmapInfo()),
              3);
    // The source pixel for (x, y) is found by undoing the offset; for negative DstX, the columns
    // left of 0 simply never reach the lambda.
    EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
      const int sx = x - place.DstX + place.SrcX;
      const int sy = y - place.DstY + 1;
      if (x < place.DstX || x >= place.DstX + 13 || y < place.DstY || y >= place.DstY + 3)
        return before[static_cast<std::size_t>(y * 32 + x)];
      if (keepIndices) return source->GetPaletteIndex(sx, sy);
      return StoredValue(*target, source->GetRGB(sx, sy));
    })) << (mode == TStretchMode::smHalftone ? "halftone" : "colour on colour");
  }
}

// Every source format with every target format and placement, named like From2To5_BytesAligned.
INSTANTIATE_TEST_SUITE_P(Canvas, CanvasCopyTest,
                         testing::Combine(testing::ValuesIn(kAllFormats), testing::ValuesIn(kAllFormats),
                                          testing::ValuesIn(kPlacements)),
                         [](const auto& info) {
                           return "From" + std::to_string(static_cast<int>(std::get<0>(info.param))) + "To" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param))) + "_" +
                                  std::get<2>(info.param).Name;
                         });

class CanvasDuplicatePaletteTest : public testing::TestWithParam<std::tuple<TImageFormat, TStretchMode>> {};

// The palette repeats its first half, so a copy that looked up colours would turn indices of the
// second half into their twins in the first. Both pictures share the palette, so every index must
// survive.
TEST_P(CanvasDuplicatePaletteTest, SamePaletteCopyKeepsEveryIndex) {
  const auto& [format, mode] = GetParam();
  // One entry for every value the depth can hold: 2, 16 or 256.
  const int entries = 1 << ImageFormatBitCount(format);
  const TMaxLogPalette palette = DuplicatedPalette(entries);
  auto source = MakeImage(19, 3, format, &palette);
  Paint(*source);
  auto target = MakeImage(23, 3, format, &palette);
  target->Canvas()->StretchMode = mode;
  // x = 3 puts the rows at different bit positions for the packed formats.
  target->Canvas()->StretchDIBits(3, 0, 19, 3, 0, 0, 19, 3, source->Bits(), source->BitmapInfo());
  // The target is never painted. The test expects a fresh picture to read index 0 outside the
  // copied columns 3 to 21.
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    return x < 3 || x >= 22 ? 0 : source->GetPaletteIndex(x - 3, y);
  }));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasDuplicatePaletteTest,
                         testing::Combine(testing::Values(TImageFormat::ifBlackWhite, TImageFormat::ifColor16,
                                                          TImageFormat::ifColor256),
                                          testing::Values(TStretchMode::smColorOnColor, TStretchMode::smHalftone)));

// Entry 0 stays zeroed by {} and the source's pixel 0 keeps index 0. Grey 128 at index 1 must map
// to the grey picture's index 128, not be kept as index 1.
TEST(CanvasCopy, PaletteSourceIntoPaletteTargetOfAnotherPaletteUsesTheNearestEntry) {
  // Index 1 of the source is pure grey 128, which sits in the grey palette at 128, far
  // from index 1 there.
  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = 2;
  palette.palPalEntry[1] = TPaletteEntry{128, 128, 128, 0};
  auto source = MakeImage(3, 1, TImageFormat::ifBlackWhite, &palette);
  source->SetPaletteIndex(1, 0, 1);
  auto target = MakeImage(3, 1, TImageFormat::ifGray256);
  target->Canvas()->StretchDIBits(0, 0, 3, 1, 0, 0, 3, 1, source->Bits(), source->BitmapInfo());
  EXPECT_EQ(target->GetPaletteIndex(0, 0), 0);
  EXPECT_EQ(target->GetPaletteIndex(1, 0), 128);
}

// --- StretchDIBits: scaling ------------------------------------------------------------

struct TScaleCase {
  const char* Name;
  std::vector<std::uint8_t> Source;  // grey levels along one axis
  int DstLen;
  std::vector<std::uint8_t> Expected;
};

/// Runs a one-dimensional case along x and along y: a grey 256 source of N x 1 (then 1 x N)
/// pixels stretched into a true-colour target.
void CheckBothAxes(const TScaleCase& Case, TStretchMode Mode) {
  // The same case runs along x and along y, so both directions of scaling share their
  // expectations.
  const int n = static_cast<int>(Case.Source.size());
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    auto source = vertical ? MakeImage(1, n, TImageFormat::ifGray256) : MakeImage(n, 1, TImageFormat::ifGray256);
    for (int i = 0; i < n; ++i) source->SetPaletteIndex(vertical ? 0 : i, vertical ? i : 0, Case.Source[i]);
    auto target = vertical ? MakeImage(1, Case.DstLen, TImageFormat::ifTrueColor)
                           : MakeImage(Case.DstLen, 1, TImageFormat::ifTrueColor);
    target->Canvas()->StretchMode = Mode;
    const int w = vertical ? 1 : Case.DstLen, h = vertical ? Case.DstLen : 1;
    // StretchDIBits answers the source height: 1 for the row and n for the column.
    EXPECT_EQ(target->Canvas()->StretchDIBits(0, 0, w, h, 0, 0, source->GetWidth(), source->GetHeight(), source->Bits(),
                                              source->BitmapInfo()),
              source->GetHeight());
    EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) {
      const std::uint8_t v = Case.Expected[static_cast<std::size_t>(vertical ? y : x)];
      return MakeRgb(v, v, v).Value();
    }));
  }
}

class CanvasNearestTest : public testing::TestWithParam<TScaleCase> {};

TEST_P(CanvasNearestTest, TakesThePixelUnderEachCentre) { CheckBothAxes(GetParam(), TStretchMode::smColorOnColor); }

// Destination pixel i takes source floor((i + 0.5) * SrcLen / DstLen).
INSTANTIATE_TEST_SUITE_P(Canvas, CanvasNearestTest,
                         testing::Values(TScaleCase{"Double", {10, 50}, 4, {10, 10, 50, 50}},
                                         TScaleCase{"Half", {10, 50, 90, 130}, 2, {50, 130}},
                                         TScaleCase{"ThreeToFive", {10, 50, 90}, 5, {10, 10, 50, 90, 90}},
                                         TScaleCase{"FiveToThree", {10, 50, 90, 130, 170}, 3, {10, 90, 170}},
                                         TScaleCase{"OneToThree", {70}, 3, {70, 70, 70}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each destination pixel is the mean of the source it covers, weighted by the share covered and
// rounded half up. HalfRoundsHalvesUp pairs (1, 2) into 1.5, which gives 2, and (0, 1) into 1.
// AllIntoOne gives 61 / 4 = 15.25, which gives 15.
class CanvasHalftoneTest : public testing::TestWithParam<TScaleCase> {};

TEST_P(CanvasHalftoneTest, AveragesTheCoveredArea) { CheckBothAxes(GetParam(), TStretchMode::smHalftone); }

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasHalftoneTest,
                         testing::Values(TScaleCase{"HalfRoundsHalvesUp", {1, 2, 7, 7, 0, 1}, 3, {2, 7, 1}},
                                         // 0 and 90 and 180 over two pixels: (0 + 45) / 1.5, (45 + 180) / 1.5
                                         TScaleCase{"ThreeToTwoWeighsPartialPixels", {0, 90, 180}, 2, {30, 150}},
                                         // The middle pixel covers a third of each source pixel.
                                         TScaleCase{"TwoToThree", {0, 90}, 3, {0, 45, 90}},
                                         TScaleCase{"AllIntoOne", {0, 10, 20, 31}, 1, {15}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Channels are averaged apart, each rounded half up, over the 2 x 2 block that each target pixel
// covers.
TEST(CanvasHalftone, HalvingAveragesTwoByTwoBlocksPerChannel) {
  auto source = MakeImage(4, 2, TImageFormat::ifTrueColor);
  const TRgb pixels[2][4] = {{MakeRgb(10, 0, 0), MakeRgb(20, 1, 0), MakeRgb(100, 255, 0), MakeRgb(101, 255, 0)},
                             {MakeRgb(30, 1, 0), MakeRgb(41, 1, 1), MakeRgb(102, 255, 1), MakeRgb(103, 254, 1)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source->SetRGB(x, y, pixels[y][x]);
  auto target = MakeImage(2, 1, TImageFormat::ifTrueColor);
  target->Canvas()->StretchMode = TStretchMode::smHalftone;
  target->Canvas()->StretchDIBits(0, 0, 2, 1, 0, 0, 4, 2, source->Bits(), source->BitmapInfo());
  // Means: 25.25, 0.75, 0.25 and 101.5, 254.75, 0.5.
  EXPECT_EQ(target->GetRGB(0, 0), MakeRgb(25, 1, 0));
  EXPECT_EQ(target->GetRGB(1, 0), MakeRgb(102, 255, 1));
}

// Averaging works on the entries' colours and then picks the nearest entry. With these grey
// levels, (0 + 10 + 100 + 110) / 4 = 55 and (20 + 30 + 120 + 130) / 4 = 75.
TEST(CanvasHalftone, AveragesPaletteColoursIntoAPaletteTarget) {
  auto source = MakeImage(4, 2, TImageFormat::ifGray256);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) source->SetPaletteIndex(x, y, static_cast<std::uint8_t>(10 * x + 100 * y));
  auto target = MakeImage(2, 1, TImageFormat::ifGray256);
  target->Canvas()->StretchMode = TStretchMode::smHalftone;
  target->Canvas()->StretchDIBits(0, 0, 2, 1, 0, 0, 4, 2, source->Bits(), source->BitmapInfo());
  EXPECT_EQ(target->GetPaletteIndex(0, 0), 55);
  EXPECT_EQ(target->GetPaletteIndex(1, 0), 75);
}

// --- StretchDIBits: clipping and refused requests -----------------------------------------

class CanvasClipTest : public testing::TestWithParam<std::tuple<TStretchMode, TImageFormat, std::pair<int, int>>> {};

// A clipped stretch must sample exactly as if the whole destination were drawn. The reference
// draws all 23 x 17 pixels into a larger picture at (10, 10), and the target must match its
// shifted pixels wherever they overlap.
TEST_P(CanvasClipTest, ClippedStretchMatchesTheUnclippedOne) {
  const auto& mode = std::get<0>(GetParam());
  const auto& format = std::get<1>(GetParam());
  const auto& offset = std::get<2>(GetParam());
  auto source = MakeImage(9, 7, TImageFormat::ifTrueColor);
  Paint(*source);
  // The reference: the whole 23 x 17 destination inside a larger picture at (10, 10).
  auto reference = MakeImage(43, 37, format);
  reference->Canvas()->StretchMode = mode;
  reference->Canvas()->StretchDIBits(10, 10, 23, 17, 1, 1, 8, 6, source->Bits(), source->BitmapInfo());

  auto target = MakeImage(12, 9, format);
  Paint(*target);
  const std::vector<std::uint32_t> before = Snapshot(*target);
  target->Canvas()->StretchMode = mode;
  // The answer is always the 6 source rows. That holds for (-30, 0), whose columns -30 to -8 miss
  // the picture, and for (0, 8), which reaches only row 8.
  EXPECT_EQ(target->Canvas()->StretchDIBits(offset.first, offset.second, 23, 17, 1, 1, 8, 6, source->Bits(),
                                            source->BitmapInfo()),
            6);
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const int rx = x - offset.first, ry = y - offset.second;
    if (rx < 0 || rx >= 23 || ry < 0 || ry >= 17) return before[static_cast<std::size_t>(y * 12 + x)];
    return IsPalette(*reference) ? reference->GetPaletteIndex(rx + 10, ry + 10)
                                 : reference->GetRGB(rx + 10, ry + 10).Value();
  }));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasClipTest,
                         testing::Combine(testing::Values(TStretchMode::smColorOnColor, TStretchMode::smHalftone),
                                          testing::Values(TImageFormat::ifBlackWhite, TImageFormat::ifColor16,
                                                          TImageFormat::ifTrueColor),
                                          testing::Values(std::pair{-5, -4}, std::pair{7, 5}, std::pair{-30, 0},
                                                          std::pair{0, 8}, std::pair{-20, -15})));

// Tests that destination coordinates near the ends of int neither overflow nor wrap.
TEST(CanvasCopy, DestinationsAtTheEndsOfIntAreClipped) {
  auto source = MakeImage(2, 1, TImageFormat::ifTrueColor);
  source->SetRGB(0, 0, MakeRgb(10, 20, 30));
  source->SetRGB(1, 0, MakeRgb(40, 50, 60));
  for (const TStretchMode mode : {TStretchMode::smColorOnColor, TStretchMode::smHalftone}) {
    SCOPED_TRACE(::testing::PrintToString(mode));
    auto target = MakeImage(9, 3, TImageFormat::ifTrueColor);
    target->Canvas()->StretchMode = mode;
    // Only the last few of 2^31 - 1 destination columns land in the picture: all of them
    // show the second source pixel.
    EXPECT_EQ(
        target->Canvas()->StretchDIBits(kIntMin + 10, 0, kIntMax, 3, 0, 0, 2, 1, source->Bits(), source->BitmapInfo()),
        1);
    EXPECT_TRUE(PixelsAre(*target, [](int, int) { return MakeRgb(40, 50, 60).Value(); }));
    // Starting far past the picture: nothing to write.
    target->Canvas()->StretchDIBits(kIntMax - 5, kIntMax - 5, 5, 5, 0, 0, 2, 1, source->Bits(), source->BitmapInfo());
    EXPECT_TRUE(PixelsAre(*target, [](int, int) { return MakeRgb(40, 50, 60).Value(); }));
  }
}

// Each case changes one argument or one header field of an otherwise valid request. Both stretch
// calls must then do nothing, and StretchDIBits must answer 0.
TEST(CanvasCopy, RefusesRequestsItCannotServe) {
  auto source = MakeImage(6, 4, TImageFormat::ifColor16);
  Paint(*source);
  struct TCase {
    const char* Name;
    // args holds DstX, DstY, DstW, DstH, SrcX, SrcY, SrcW, SrcH in the order StretchDIBits takes
    // them.
    std::function<void(int (&args)[8], TBitmapInfo&)> Change;
  };
  const TCase cases[] = {
      {"zero destination width", [](auto& a, auto&) { a[2] = 0; }},
      {"negative destination height", [](auto& a, auto&) { a[3] = -2; }},
      {"zero source width", [](auto& a, auto&) { a[6] = 0; }},
      {"negative source height", [](auto& a, auto&) { a[7] = -1; }},
      {"source x before the picture", [](auto& a, auto&) { a[4] = -1; }},
      {"source rectangle past the right", [](auto& a, auto&) { a[4] = 1, a[6] = 6; }},
      {"source rectangle past the bottom", [](auto& a, auto&) { a[5] = 2, a[7] = 3; }},
      {"compressed", [](auto&, auto& info) { info.BmpHeader.biCompression = BI_RLE4; }},
      {"16 bits", [](auto&, auto& info) { info.BmpHeader.biBitCount = 16; }},
      {"32 bits", [](auto&, auto& info) { info.BmpHeader.biBitCount = 32; }},
      {"top-down rows", [](auto&, auto& info) { info.BmpHeader.biHeight = -4; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The base request copies the whole 6 x 4 source to (1, 1) of the 8 x 6 target. Past the right
    // means 1 + 6 = 7 columns of 6, and past the bottom means 2 + 3 = 5 rows of 4.
    int a[8] = {1, 1, 6, 4, 0, 0, 6, 4};
    TBitmapInfo info = source->BitmapInfo();
    c.Change(a, info);
    auto target = MakeImage(8, 6, TImageFormat::ifTrueColor);
    Paint(*target);
    const std::vector<std::uint32_t> before = Snapshot(*target);
    for (const TStretchMode mode : {TStretchMode::smColorOnColor, TStretchMode::smHalftone}) {
      target->Canvas()->StretchMode = mode;
      EXPECT_EQ(target->Canvas()->StretchDIBits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], source->Bits(), info),
                0);
      // The key-colour copy is checked against the same refusals; its pixels count in the snapshot
      // comparison below.
      target->Canvas()->TransparentStretchDIBits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], source->Bits(), info,
                                                 clBlack);
    }
    EXPECT_EQ(Snapshot(*target), before);
  }
  auto target = MakeImage(8, 6, TImageFormat::ifTrueColor);
  // Null bits are refused too, while a sub-rectangle wholly inside the source is served and
  // answers its 3 rows.
  EXPECT_EQ(target->Canvas()->StretchDIBits(0, 0, 8, 6, 0, 0, 6, 4, nullptr, source->BitmapInfo()), 0);
  EXPECT_EQ(target->Canvas()->StretchDIBits(0, 0, 8, 6, 1, 1, 5, 3, source->Bits(), source->BitmapInfo()), 3);
}

// Same duplicated palette on both sides, so the copy must keep every index. That holds only if
// biClrUsed 0 is read as all 16 entries of the colour table.
TEST(CanvasCopy, ColourTableCountDefaultsToTheFullRange) {
  // biClrUsed 0 means 2^bits entries, so a same-palette copy still keeps indices.
  const TMaxLogPalette palette = DuplicatedPalette(16);
  auto source = MakeImage(5, 2, TImageFormat::ifColor16, &palette);
  Paint(*source);
  TBitmapInfo info = source->BitmapInfo();
  info.BmpHeader.biClrUsed = 0;
  auto target = MakeImage(5, 2, TImageFormat::ifColor16, &palette);
  target->Canvas()->StretchDIBits(0, 0, 5, 2, 0, 0, 5, 2, source->Bits(), info);
  EXPECT_EQ(Snapshot(*target), Snapshot(*source));
}

// --- transparent copies ---------------------------------------------------------------------

class CanvasTransparentTest : public testing::TestWithParam<std::tuple<std::pair<TImageFormat, TImageFormat>, int>> {};

// Source pixels of the key colour leave the target as it was, and all others are copied as in the
// opaque tests.
TEST_P(CanvasTransparentTest, KeyColourPixelsLeaveTheTargetAlone) {
  const auto& formats = std::get<0>(GetParam());
  const auto& scale = std::get<1>(GetParam());
  const TImageFormat sourceFormat = formats.first, targetFormat = formats.second;
  auto source = MakeImage(7, 5, sourceFormat);
  Paint(*source);
  // A colour of the source palette (or any colour for true colour), spread over many pixels.
  const TRgb key = IsPalette(*source) ? source->GetRGB(1, 0) : MakeRgb(66, 52, 120);
  // Per row, (x + 2y) % 3 == 0 picks 3, 2, 2, 3 and 2 of the 7 columns: 12 key pixels, plus any
  // already painted in the key colour. That is why keyed must exceed 10.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      if ((x + 2 * y) % 3 == 0) source->SetRGB(x, y, key);

  auto target = MakeImage(16, 12, targetFormat);
  Paint(*target, 5);
  const std::vector<std::uint32_t> before = Snapshot(*target);
  target->Canvas()->StretchMode = TStretchMode::smHalftone;  // transparent copies ignore the mode
  target->Canvas()->TransparentStretchDIBits(1, 1, 7 * scale, 5 * scale, 0, 0, 7, 5, source->Bits(),
                                             source->BitmapInfo(), RgbToColorRef(key));
  const bool keepIndices =
      IsPalette(*source) && IsPalette(*target) && SamePaletteColors(source->Palette(), target->Palette());
  int keyed = 0;
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const std::uint32_t old = before[static_cast<std::size_t>(y * 16 + x)];
    if (x < 1 || y < 1 || x >= 1 + 7 * scale || y >= 1 + 5 * scale) return old;
    // With scale 2, each source pixel covers a 2 x 2 block, found by dividing the offset from (1,
    // 1) by the scale.
    const int sx = (x - 1) / scale, sy = (y - 1) / scale;
    if (source->GetRGB(sx, sy) == key) return ++keyed, old;
    return keepIndices ? source->GetPaletteIndex(sx, sy) : StoredValue(*target, source->GetRGB(sx, sy));
  }));
  EXPECT_GT(keyed, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, CanvasTransparentTest,
    testing::Combine(testing::Values(std::pair{TImageFormat::ifColor256, TImageFormat::ifColor16},
                                     std::pair{TImageFormat::ifColor256, TImageFormat::ifColor256},
                                     std::pair{TImageFormat::ifColor16, TImageFormat::ifTrueColor},
                                     std::pair{TImageFormat::ifBlackWhite, TImageFormat::ifGray256},
                                     std::pair{TImageFormat::ifTrueColor, TImageFormat::ifGray16},
                                     std::pair{TImageFormat::ifTrueColor, TImageFormat::ifTrueColor}),
                     testing::Values(1, 2)));

// Index 3 and index 11 share a colour, so x % 8 == 3 selects both, and both must show the target's
// (1, 2, 3).
TEST(CanvasTransparent, DuplicateOfTheKeyColourIsTransparentToo) {
  // Colours are compared, not indices: both entries of a duplicated colour see through.
  const TMaxLogPalette palette = DuplicatedPalette(16);
  auto source = MakeImage(16, 1, TImageFormat::ifColor16, &palette);
  for (int x = 0; x < 16; ++x) source->SetPaletteIndex(x, 0, static_cast<std::uint8_t>(x));
  auto target = MakeImage(16, 1, TImageFormat::ifTrueColor);
  target->Fill(MakeRgb(1, 2, 3));
  target->Canvas()->TransparentStretchDIBits(0, 0, 16, 1, 0, 0, 16, 1, source->Bits(), source->BitmapInfo(),
                                             RgbToColorRef(source->GetRGB(3, 0)));
  for (int x = 0; x < 16; ++x)
    EXPECT_EQ(target->GetRGB(x, 0), x % 8 == 3 ? MakeRgb(1, 2, 3) : source->GetRGB(x, 0)) << x;
}

// --- 32-bit pictures --------------------------------------------------------------------------

constexpr TColorRef kCaptionKey = 0x423478;  // red 120, green 52, blue 66

/// A caption: key colour background, white and black strokes, a key pixel with another
/// alpha (still see-through) and a colour one step from the key (not see-through).
TBitmap32 MakeCaption() {
  // The Fill value is a TColorRef with red in the low byte, while ScanLine holds 0xAARRGGBB.
  // 0x00783442 is therefore the key colour with alpha 0, and 0xFF783443 differs from it only in
  // blue.
  TBitmap32 caption(11, 5);
  caption.Fill(kCaptionKey);
  for (int x = 1; x < 10; ++x) caption.ScanLine(2)[x] = 0xFFFFFFFF;
  for (int y = 0; y < 5; ++y) caption.ScanLine(y)[5] = 0xFF000000;
  caption.ScanLine(0)[0] = 0x00783442;   // the key with alpha 0
  caption.ScanLine(4)[10] = 0xFF783443;  // blue 67
  caption.TransparentColor = kCaptionKey;
  return caption;
}

// Alpha is masked off, so the alpha-0 key pixel compares equal to the key, and the tests expect it
// to be see-through too.
TRgb CaptionColour(const TBitmap32& Caption, int X, int Y) {
  return TRgb::FromValue(Caption.ScanLine(Y)[X] & 0xFFFFFF);
}

class CanvasBits32Test : public testing::TestWithParam<std::tuple<TImageFormat, bool>> {};

// With transparency on, every pixel whose colour is the key keeps the target's old value. Without
// it, the key colour is drawn like any other, nearest entry included.
TEST_P(CanvasBits32Test, CaptionLandsOnEveryFormat) {
  const auto& format = std::get<0>(GetParam());
  const auto& transparent = std::get<1>(GetParam());
  TBitmap32 caption = MakeCaption();
  caption.SetTransparent(transparent);
  auto target = MakeImage(17, 9, format);
  Paint(*target);
  const std::vector<std::uint32_t> before = Snapshot(*target);
  target->Canvas()->Draw(3, 2, caption);
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const std::uint32_t old = before[static_cast<std::size_t>(y * 17 + x)];
    // The caption's 11 x 5 pixels land on x 3 to 13 and y 2 to 6.
    if (x < 3 || y < 2 || x >= 14 || y >= 7) return old;
    const TRgb colour = CaptionColour(caption, x - 3, y - 2);
    if (transparent && colour == ColorRefToRgb(kCaptionKey)) return old;
    return StoredValue(*target, colour);
  }));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasBits32Test, testing::Combine(testing::ValuesIn(kAllFormats), testing::Bool()));

class CanvasBits32StretchTest : public testing::TestWithParam<TImageFormat> {};

// {-4, -1, 18, 9} is 22 x 10, twice the caption. Target pixel (x, y) takes caption pixel ((x + 4)
// / 2, (y + 1) / 2), and columns 18 and 19 are left alone.
TEST_P(CanvasBits32StretchTest, StretchesByNearestPixelAndClips) {
  TBitmap32 caption = MakeCaption();
  caption.SetTransparent(true);
  auto target = MakeImage(20, 9, GetParam());
  Paint(*target);
  const std::vector<std::uint32_t> before = Snapshot(*target);
  // Twice the size, starting off the left and top edges.
  target->Canvas()->StretchDraw(TRect{-4, -1, 18, 9}, caption);
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const std::uint32_t old = before[static_cast<std::size_t>(y * 20 + x)];
    if (x >= 18) return old;
    const TRgb colour = CaptionColour(caption, (x + 4) / 2, (y + 1) / 2);
    return colour == ColorRefToRgb(kCaptionKey) ? old : StoredValue(*target, colour);
  }));
  // Fully outside, inverted or empty destinations write nothing.
  for (const TRect rect : {TRect{20, 0, 31, 5}, TRect{-11, 0, 0, 5}, TRect{10, 5, 5, 8}, TRect{3, 3, 3, 8}})
    target->Canvas()->StretchBits32(rect, caption.View(), std::nullopt);
  // An empty bitmap must write nothing either. The repeated check below proves that none of these
  // calls changed a pixel.
  target->Canvas()->StretchBits32(TRect{0, 0, 5, 5}, TBitmap32().View(), std::nullopt);
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const std::uint32_t old = before[static_cast<std::size_t>(y * 20 + x)];
    if (x >= 18) return old;
    const TRgb colour = CaptionColour(caption, (x + 4) / 2, (y + 1) / 2);
    return colour == ColorRefToRgb(kCaptionKey) ? old : StoredValue(*target, colour);
  }));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasBits32StretchTest,
                         testing::Values(TImageFormat::ifBlackWhite, TImageFormat::ifColor256,
                                         TImageFormat::ifTrueColor));

// The stride is 32 bytes, 8 pixels, so row 1 starts at rows[8] and (2, 1) reads rows[10]. A reader
// that assumed rows 3 pixels apart would land on other pixels.
TEST(CanvasBits32, HonoursTheViewStride) {
  // Rows 8 pixels apart, of which 3 are shown.
  std::vector<std::uint32_t> rows(16, 0xFF0000FF);  // blue
  rows[1] = 0xFFFF0000;                             // red
  rows[8 + 2] = 0xFF00FF00;                         // green
  // Pixels are 0xAARRGGBB words, so 0xFFFF0000 is opaque red.
  const TBitmap32View view{reinterpret_cast<const std::uint8_t*>(rows.data()), 3, 2, 32};
  auto target = MakeImage(3, 2, TImageFormat::ifTrueColor);
  target->Canvas()->StretchBits32(TRect{0, 0, 3, 2}, view, std::nullopt);
  EXPECT_EQ(target->GetRGB(1, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(target->GetRGB(2, 1), MakeRgb(0, 255, 0));
  EXPECT_EQ(target->GetRGB(0, 1), MakeRgb(0, 0, 255));
}

// Fill turns the TColorRef into an opaque ARGB word, here 0x332211 into 0xFF112233.
TEST(CanvasBitmap32, SizeFillAndView) {
  TBitmap32 bitmap(3, 2);
  EXPECT_FALSE(bitmap.Empty());
  EXPECT_EQ(bitmap.ScanLine(1)[2] & 0xFFFFFF, 0u);  // black
  bitmap.Fill(0x332211);                            // red 11, green 22, blue 33
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0xFF112233u);
  bitmap.ScanLine(1)[2] = 0xFF0000AA;

  // Growing keeps each existing pixel at its (x, y) and makes the new ones black.
  bitmap.SetSize(4, 3);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0xFF112233u);
  EXPECT_EQ(bitmap.ScanLine(1)[2], 0xFF0000AAu);
  EXPECT_EQ(bitmap.ScanLine(1)[3] & 0xFFFFFF, 0u);
  EXPECT_EQ(bitmap.ScanLine(2)[0] & 0xFFFFFF, 0u);
  // Shrinking the width keeps the pixels of the columns that remain in every row.
  bitmap.SetWidth(2);
  EXPECT_EQ(bitmap.ScanLine(1)[1], 0xFF112233u);
  EXPECT_EQ(bitmap.ScanLine(2)[1] & 0xFFFFFF, 0u);

  const TBitmap32View view = bitmap.View();
  EXPECT_EQ(view.Width, 2);
  EXPECT_EQ(view.Height, 3);
  // Stride is width * 4 = 8 bytes, with no row padding.
  EXPECT_EQ(view.Stride, 8);
  EXPECT_EQ(view.Row(2), bitmap.ScanLine(2));

  // A negative size gives an empty bitmap of width 0, both from the constructor and from
  // SetHeight.
  EXPECT_TRUE(TBitmap32(-3, 4).Empty());
  EXPECT_EQ(TBitmap32(-3, 4).Width(), 0);
  TBitmap32 empty(5, 5);
  empty.SetHeight(-1);
  EXPECT_TRUE(empty.Empty());
}

// A TBitmap32 has no stream format: both saving and loading throw EInvalidGraphic.
TEST(CanvasBitmap32, IsNoFileFormat) {
  TBitmap32 bitmap(2, 2);
  TMemoryStream stream;
  EXPECT_THROW(bitmap.SaveToStream(stream), EInvalidGraphic);
  EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic);
}

// --- DIB pictures drawing themselves ---------------------------------------------------------

class CanvasDibDrawTest : public testing::TestWithParam<std::tuple<TTransparentPixel, TImageFormat>> {};

// The chosen corner's colour is the key, or TransparentColor for tpUseTransparentColor.
// TransparentColor is set to the colour of inner pixel (2, 1) for every case, so it acts only in
// that one.
TEST_P(CanvasDibDrawTest, TransparentDrawSkipsTheChosenColour) {
  const auto& [which, targetFormat] = GetParam();
  auto picture = MakeImage(6, 4, TImageFormat::ifColor16);
  Paint(*picture);
  // The corner that gives the key, or the colour of an inner pixel.
  const TRgb key = which == TTransparentPixel::tpTopLeft       ? picture->GetRGB(0, 0)
                   : which == TTransparentPixel::tpTopRight    ? picture->GetRGB(5, 0)
                   : which == TTransparentPixel::tpBottomLeft  ? picture->GetRGB(0, 3)
                   : which == TTransparentPixel::tpBottomRight ? picture->GetRGB(5, 3)
                                                               : picture->GetRGB(2, 1);
  picture->TransparentPixel = which;
  picture->TransparentColor = picture->GetRGB(2, 1);
  picture->SetTransparent(true);

  auto target = MakeImage(9, 7, targetFormat);
  Paint(*target, 7);
  const std::vector<std::uint32_t> before = Snapshot(*target);
  // The 6 x 4 picture lands on x 2 to 7 and y 1 to 4 of the 9 x 7 target.
  target->Canvas()->Draw(2, 1, *picture);
  int keyed = 0;
  EXPECT_TRUE(PixelsAre(*target, [&](int x, int y) -> std::uint32_t {
    const std::uint32_t old = before[static_cast<std::size_t>(y * 9 + x)];
    if (x < 2 || y < 1 || x >= 8 || y >= 5) return old;
    const TRgb colour = picture->GetRGB(x - 2, y - 1);
    if (colour == key) return ++keyed, old;
    return StoredValue(*target, colour);
  }));
  // At least the key's own pixel matches, so keyed is at least 1 whenever the key is honoured.
  EXPECT_GT(keyed, 0);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasDibDrawTest,
                         testing::Combine(testing::Values(TTransparentPixel::tpTopLeft, TTransparentPixel::tpTopRight,
                                                          TTransparentPixel::tpBottomLeft,
                                                          TTransparentPixel::tpBottomRight,
                                                          TTransparentPixel::tpUseTransparentColor),
                                          testing::Values(TImageFormat::ifColor16, TImageFormat::ifTrueColor)));

// Doubling 4 x 3 into 8 x 6 must repeat each pixel into a 2 x 2 block, not average them. AfterDraw
// must fire exactly once with the picture as sender.
TEST(CanvasDibDraw, OpaqueStretchDrawCopiesEveryPixelAndReportsAfterDraw) {
  auto picture = MakeImage(4, 3, TImageFormat::ifColor256);
  Paint(*picture);
  int afterDraw = 0;
  picture->AfterDraw = [&](TObject* sender) { afterDraw += sender == picture.get(); };
  auto target = MakeImage(8, 6, TImageFormat::ifColor256);
  target->Canvas()->StretchMode = TStretchMode::smHalftone;  // drawing a DIB picks pixels, never averages
  target->Canvas()->StretchDraw(TRect{0, 0, 8, 6}, *picture);
  // Same palette on both sides, so indices are compared directly; (x, y) takes source pixel (x /
  // 2, y / 2).
  EXPECT_TRUE(
      PixelsAre(*target, [&](int x, int y) -> std::uint32_t { return picture->GetPaletteIndex(x / 2, y / 2); }));
  EXPECT_EQ(afterDraw, 1);
}

}  // namespace
}  // namespace tav
