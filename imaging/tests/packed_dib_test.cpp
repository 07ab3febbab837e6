/*
 * Checks how TDibGraphic converts to and from a packed DIB, a byte block that holds a 40-byte or
 * longer header, then optional masks or a colour table, then the pixel rows. TTestDib builds such
 * blocks part by part (Header, Tail after the header, Table, Pixels), and Bytes() joins the parts,
 * so each case can shape or spoil a single part. AsDibHandle writes a block and
 * AssignFromDIBHandle reads one, choosing the image format from the bit depth and the table.
 * DibToBmpStream writes the block behind a 14-byte file header. Parameterised suites cover every
 * format, table layouts, 16- and 32-bit masks, run-length data, sample files and malformed blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"
#include "imaging/tests/test_dib.h"

namespace tav {

namespace {

using namespace testing_support;

// --- round trip over the six formats ---------------------------------------------------

struct TRoundTripCase {
  const char* Name;
  TImageFormat Format;
  int Entries;  // palette entries given to NewImage, 0 for true colour
  // Gives palette entry I; it is nullptr for true colour, where Entries is 0.
  TPaletteEntry (*Entry)(int);
};
// gtest calls PrintTo to show the case by name in failure output instead of raw bytes.
void PrintTo(const TRoundTripCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// Palettes whose red and blue differ (a swapped table order shows), or reversed greys.
TPaletteEntry TwoColours(int I) {
  return I == 0 ? TPaletteEntry{10, 20, 30, 0} : TPaletteEntry{200, 150, 100, 0};
}
TPaletteEntry ReversedGrey16(int I) {
  // Index 0 is 255 and each step lowers it by 17, so index 15 is 0 and the greys run from white to
  // black.
  const auto g = static_cast<std::uint8_t>(255 - 17 * I);
  return {g, g, g, 0};
}
TPaletteEntry ReversedGrey256(int I) {
  // Index 0 is white and index 255 is black, the reverse of the ascending grey order.
  const auto g = static_cast<std::uint8_t>(255 - I);
  return {g, g, g, 0};
}
// Values wrap modulo 256 when narrowed; for I = 99, red 1288 becomes 8, green -42 becomes 214 and
// blue 693 becomes 181. Flags stay zero.
TPaletteEntry Colourful(int I) {
  return {static_cast<std::uint8_t>(I * 13 + 1), static_cast<std::uint8_t>(255 - I * 3),
          static_cast<std::uint8_t>(I * 7)};
}

class PackedDibRoundTrip : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(PackedDibRoundTrip, ReproducesThePictureExactly) {
  const TRoundTripCase& c = GetParam();
  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  // Only as many entries as the case gives are counted.
  palette.palNumEntries = static_cast<std::uint16_t>(c.Entries);
  for (int i = 0; i < c.Entries; ++i) palette.palPalEntry[i] = c.Entry(i);

  // 13 x 7: every bit depth needs row padding.
  TDibGraphic source;
  // 300 and 150 dpi differ so that a swapped pair would fail.
  source.NewImage(13, 7, c.Format, c.Entries ? &palette : nullptr, 300, 150);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      if (c.Format == TImageFormat::ifTrueColor)
        source.SetRGB(x, y,
                      MakeRgb(static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 37),
                              static_cast<std::uint8_t>(x * y + 5)));
      else
        source.SetPaletteIndex(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) % c.Entries));
    }

  TDibGraphic copy;
  // The AsDibHandle output is fed straight back in.
  copy.AssignFromDIBHandle(source.AsDibHandle());
  EXPECT_EQ(copy.ImageFormat(), c.Format);
  EXPECT_EQ(copy.GetWidth(), 13);
  EXPECT_EQ(copy.GetHeight(), 7);
  EXPECT_EQ(copy.XDotsPerInch(), 300);
  EXPECT_EQ(copy.YDotsPerInch(), 150);
  EXPECT_EQ(copy.Palette().palNumEntries, c.Entries);
  EXPECT_TRUE(SamePaletteColors(copy.Palette(), source.Palette()));
  EXPECT_TRUE(SamePixelBytes(copy, source));
  // The block of the copy is the same block again.
  EXPECT_EQ(copy.AsDibHandle(), source.AsDibHandle());
}

INSTANTIATE_TEST_SUITE_P(
    SixFormats, PackedDibRoundTrip,
    testing::Values(TRoundTripCase{"BlackWhite", TImageFormat::ifBlackWhite, 2, TwoColours},
                    TRoundTripCase{"Gray16", TImageFormat::ifGray16, 16, ReversedGrey16},
                    TRoundTripCase{"Gray256", TImageFormat::ifGray256, 256, ReversedGrey256},
                    TRoundTripCase{"Color16", TImageFormat::ifColor16, 16, Colourful},
                    TRoundTripCase{"Color256", TImageFormat::ifColor256, 200, Colourful},
                    TRoundTripCase{"TrueColor", TImageFormat::ifTrueColor, 0, nullptr}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- AsDibHandle ---------------------------------------------------------------------------

TEST(PackedDib, AsDibHandleLaysOutHeaderTableAndRows) {
  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = 100;
  for (int i = 0; i < 100; ++i) palette.palPalEntry[i] = Colourful(i);
  TDibGraphic dib;
  dib.NewImage(5, 3, TImageFormat::ifColor256, &palette, 300, 72);
  // 5 pixels at 8 bits pad to 8-byte rows, and 3 rows make 24 bytes; numbering them 1..24 lets the
  // copy be compared byte for byte.
  for (int i = 0; i < 24; ++i) dib.Bits()[i] = static_cast<std::uint8_t>(i + 1);

  const std::vector<std::uint8_t> b = dib.AsDibHandle();
  // 40 header bytes, then 100 entries of 4 bytes, then 24 pixel bytes.
  ASSERT_EQ(b.size(), 40u + 100 * 4 + 8 * 3);
  EXPECT_EQ(Get32(b, 0), 40u);
  EXPECT_EQ(Get32(b, 4), 5u);
  EXPECT_EQ(Get32(b, 8), 3u);
  // Planes 1 and bit count 8.
  EXPECT_EQ(Get16(b, 12), 1);
  EXPECT_EQ(Get16(b, 14), 8);
  EXPECT_EQ(Get32(b, 16), BI_RGB);
  // biSizeImage is filled in with the 24 pixel bytes.
  EXPECT_EQ(Get32(b, 20), 24u);
  // 300 dpi over 0.0254 m gives 11811 pels per metre; 72 dpi gives 2835.
  EXPECT_EQ(Get32(b, 24), 11811u);
  EXPECT_EQ(Get32(b, 28), 2835u);
  // biClrUsed is the 100 entries written; biClrImportant stays 0.
  EXPECT_EQ(Get32(b, 32), 100u);
  EXPECT_EQ(Get32(b, 36), 0u);
  // Table entries blue, green, red, 0.
  for (int i : {0, 1, 99}) {
    const TPaletteEntry e = Colourful(i);
    EXPECT_EQ(b[40 + 4 * i], e.peBlue);
    EXPECT_EQ(b[41 + 4 * i], e.peGreen);
    EXPECT_EQ(b[42 + 4 * i], e.peRed);
    EXPECT_EQ(b[43 + 4 * i], 0);
  }
  // The pixels start after 40 + 400 bytes.
  EXPECT_EQ(std::memcmp(b.data() + 440, dib.Bits(), 24), 0);
}

TEST(PackedDib, AsDibHandleOfTrueColourHasNoTable) {
  TDibGraphic dib;
  dib.NewImage(10, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  const std::vector<std::uint8_t> b = dib.AsDibHandle();
  // 10 pixels at 3 bytes make 30 bytes, padded to 32 per row.
  EXPECT_EQ(b.size(), 40u + 32 * 2);
  EXPECT_EQ(Get16(b, 14), 24);
  // With no table, biClrUsed is 0.
  EXPECT_EQ(Get32(b, 32), 0u);
}

TEST(PackedDib, AsDibHandleOfAnEmptyImageRaises) {
  TDibGraphic dib;
  try {
    (void)dib.AsDibHandle();
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Graphic is empty");
  }
}

// --- palette interpretation ------------------------------------------------------------

TEST(PackedDib, WhiteFirstBlackWhiteTableBecomesBlackWhiteWithInvertedBits) {
  // 10 x 2, table white then black; bit 0 is white in the source.
  TTestDib d = MakeDib(10, 2, 1);
  d.Table = {TRgbQuad{255, 255, 255, 0}, TRgbQuad{0, 0, 0, 0}};
  // 10 pixels at 1 bit need 2 bytes, padded to 4; the bottom row is stored first.
  d.Pixels = {0b10110000, 0b01000000, 0, 0,   // bottom row
              0b00001111, 0b11000000, 0, 0};  // top row
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifBlackWhite);
  EXPECT_TRUE(SamePaletteColors(dib.Palette(), PaletteBlackWhite()));
  // Every stored byte is the complement of the source, padding included: the table is swapped to
  // black then white, and the bits are flipped to match.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dib.Bits()[i], static_cast<std::uint8_t>(~d.Pixels[i])) << i;
  // Every pixel keeps its colour: source bit 1 = black.
  const std::string top = "0000111111", bottom = "1011000001";
  // The second stored row is the top row of the picture.
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(dib.GetRGB(x, 0), top[x] == '1' ? MakeRgb(0, 0, 0) : MakeRgb(255, 255, 255)) << x;
    EXPECT_EQ(dib.GetRGB(x, 1), bottom[x] == '1' ? MakeRgb(0, 0, 0) : MakeRgb(255, 255, 255)) << x;
  }
}

// A two-colour table that is not white then black keeps its entries and its bits as given.
TEST(PackedDib, BlackWhiteTableOfOtherColoursIsKept) {
  TTestDib d = MakeDib(8, 1, 1);
  d.Table = {TRgbQuad{0, 0, 255, 0}, TRgbQuad{255, 255, 255, 0}};
  d.Pixels = {0x0F, 0, 0, 0};
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifBlackWhite);
  // Table bytes are blue, green, red, so {0,0,255} becomes an entry with red 255.
  EXPECT_EQ(dib.Palette().palPalEntry[0], (TPaletteEntry{255, 0, 0, 0}));
  EXPECT_EQ(dib.Bits()[0], 0x0F);

  // White first, then a colour: both colours stay, the bits too.
  d.Table = {TRgbQuad{255, 255, 255, 0}, TRgbQuad{0, 0, 255, 0}};
  dib.AssignFromDIBHandle(d.Bytes());
  // Bit 7 of 0x0F is 0, so the leftmost pixel takes entry 0, white; the rightmost takes the
  // colour.
  EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(255, 255, 255));
  EXPECT_EQ(dib.GetRGB(7, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(dib.Bits()[0], 0x0F);
}

struct TGreyCase {
  const char* Name;
  int BitCount;
  bool AllGrey;
  TImageFormat Expected;
};
void PrintTo(const TGreyCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PackedDibGreyDetection : public testing::TestWithParam<TGreyCase> {};

TEST_P(PackedDibGreyDetection, GreyTablesGiveGreyFormats) {
  const TGreyCase& c = GetParam();
  // A full table for the depth: 256 or 16 entries.
  const int entries = 1 << c.BitCount;
  TTestDib d = MakeDib(3, 1, c.BitCount);
  for (int i = 0; i < entries; ++i) {
    // Evenly spaced greys from 0 to 255; with 16 entries the step is 17.
    const auto g = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    d.Table.push_back(TRgbQuad{g, g, g, 0});
  }
  // One entry off grey by a single step in blue spoils it.
  if (!c.AllGrey) d.Table[entries / 2].rgbBlue ^= 1;
  // 4 bytes make one padded row of 3 pixels at either depth.
  d.Pixels.assign(4, 0x12);
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.ImageFormat(), c.Expected);
  // The table length is kept whether or not it is grey.
  EXPECT_EQ(dib.Palette().palNumEntries, entries);
}

INSTANTIATE_TEST_SUITE_P(Tables, PackedDibGreyDetection,
                         testing::Values(TGreyCase{"Grey256", 8, true, TImageFormat::ifGray256},
                                         TGreyCase{"AlmostGrey256", 8, false, TImageFormat::ifColor256},
                                         TGreyCase{"Grey16", 4, true, TImageFormat::ifGray16},
                                         TGreyCase{"AlmostGrey16", 4, false, TImageFormat::ifColor16}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PackedDib, ShortTableAndLongHeaderArePlacedRight) {
  // A 108-byte header (its tail zero), biClrUsed 3, planes 0: the table starts at 108.
  TTestDib d = MakeDib(4, 1, 8);
  d.Header.biSize = 108;
  d.Header.biPlanes = 0;
  d.Header.biClrUsed = 3;
  // 68 zero bytes after the 40-byte header make up the 108 the header claims.
  d.Tail.assign(68, 0);
  d.Table = {TRgbQuad{1, 2, 3, 0}, TRgbQuad{4, 5, 6, 0}, TRgbQuad{7, 8, 9, 0}};
  // Entries are read as blue, green, red: index 2 holds {7,8,9} and gives RGB (9,8,7).
  d.Pixels = {2, 1, 0, 2};
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifColor256);
  EXPECT_EQ(dib.Palette().palNumEntries, 3);
  EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(9, 8, 7));
  EXPECT_EQ(dib.GetRGB(1, 0), MakeRgb(6, 5, 4));
  EXPECT_EQ(dib.GetRGB(2, 0), MakeRgb(3, 2, 1));
}

TEST(PackedDib, OversizedColourCountIsClampedButSkipped) {
  // biClrUsed 20 on a 4-bit bitmap: 16 entries are used, the pixels follow all 20.
  TTestDib d = MakeDib(2, 1, 4);
  d.Header.biClrUsed = 20;
  d.Table = ColourTable(20);
  // 0xF1 holds the left pixel's index 15 in the high nibble and the right pixel's 1 in the low
  // nibble.
  d.Pixels = {0xF1, 0, 0, 0};
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.Palette().palNumEntries, 16);
  EXPECT_EQ(dib.GetPaletteIndex(0, 0), 15);
  EXPECT_EQ(dib.GetPaletteIndex(1, 0), 1);
}

TEST(PackedDib, ResolutionComesFromPelsPerMeter) {
  struct {
    std::int32_t PelsPerMeter;
    int Dpi;
  } const cases[] = {{2835, 72}, {11811, 300}, {0, 96}, {-3780, 96}, {INT32_MAX, 96}};
  for (const auto& c : cases) {
    TTestDib d = MakeDib(1, 1, 24);
    d.Header.biXPelsPerMeter = c.PelsPerMeter;
    d.Header.biYPelsPerMeter = 3780;
    d.Pixels.assign(4, 0);
    TDibGraphic dib;
    dib.AssignFromDIBHandle(d.Bytes());
    EXPECT_EQ(dib.XDotsPerInch(), c.Dpi) << c.PelsPerMeter;
    EXPECT_EQ(dib.YDotsPerInch(), 96);
  }
}

// --- 16- and 32-bit pixels -------------------------------------------------------------

struct TMaskCase {
  const char* Name;
  int BitCount;
  bool Bitfields;
  std::array<std::uint32_t, 3> Masks;  // red, green, blue (with Bitfields)
  std::uint32_t Pixel;
  TRgb Expected;
};
void PrintTo(const TMaskCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PackedDibMasks : public testing::TestWithParam<TMaskCase> {};

TEST_P(PackedDibMasks, ChannelsScaleToEightBits) {
  const TMaskCase& c = GetParam();
  TTestDib d = MakeDib(1, 1, c.BitCount, c.Bitfields ? BI_BITFIELDS : BI_RGB);
  // For BI_BITFIELDS, the red, green and blue masks go in the Tail right after the header.
  if (c.Bitfields) d.Tail = MasksBytes(c.Masks[0], c.Masks[1], c.Masks[2]);
  d.Pixels.assign(4, 0);
  // A 16-bit pixel keeps only its low two bytes; 4 bytes are one padded row at either depth.
  Put32(d.Pixels, 0, c.BitCount == 16 ? c.Pixel & 0xFFFF : c.Pixel);
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifTrueColor);
  const TRgb got = dib.GetRGB(0, 0);
  EXPECT_EQ(got, c.Expected) << int(got.Red) << "," << int(got.Green) << "," << int(got.Blue);
}

// Each channel is scaled from its mask width to 0..255 and rounded. 555 blue 16 of 31 gives 131.6,
// so 132; Mixed has red 1 giving 8, green 30 giving 246.8, so 247, and blue 15 giving 123. 565
// green 1 of 63 gives 4. 444 green 15 gives 255 and blue 8 gives 136. Ten-bit green 513 of 1023
// gives 127.9, so 128, and blue 3 gives 0.75, so 1. An empty mask reads 0, and a one-bit channel
// gives 0 or 255.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PackedDibMasks,
    testing::Values(
        TMaskCase{"Rgb555White", 16, false, {}, 0x7FFF, MakeRgb(255, 255, 255)},
        TMaskCase{"Rgb555Red", 16, false, {}, 0x7C00, MakeRgb(255, 0, 0)},
        TMaskCase{"Rgb555HalfBlueRounds", 16, false, {}, 0x0010, MakeRgb(0, 0, 132)},
        TMaskCase{"Rgb555TopBitIgnored", 16, false, {}, 0x8000, MakeRgb(0, 0, 0)},
        TMaskCase{"Rgb555Mixed", 16, false, {}, (1 << 10) | (30 << 5) | 15, MakeRgb(8, 247, 123)},
        TMaskCase{"Fields565Green", 16, true, {0xF800, 0x07E0, 0x001F}, 0x07E0, MakeRgb(0, 255, 0)},
        TMaskCase{"Fields565LowGreen", 16, true, {0xF800, 0x07E0, 0x001F}, 0x0020, MakeRgb(0, 4, 0)},
        TMaskCase{"Fields444", 16, true, {0x0F00, 0x00F0, 0x000F}, 0x00F8, MakeRgb(0, 255, 136)},
        TMaskCase{"Rgb32FillerIgnored", 32, false, {}, 0xFF123456, MakeRgb(0x12, 0x34, 0x56)},
        TMaskCase{
            "Fields32Swapped", 32, true, {0xFF, 0xFF00, 0xFF0000}, 0x00123456, MakeRgb(0x56, 0x34, 0x12)},
        TMaskCase{"Fields32TenBitsRoundToo",
                  32,
                  true,
                  {0x3FF00000, 0x000FFC00, 0x000003FF},
                  (0x3FFu << 20) | (0x201u << 10) | 0x3u,
                  MakeRgb(255, 128, 1)},
        TMaskCase{
            "Fields32EmptyMaskReadsZero", 32, true, {0xFF0000, 0xFF00, 0}, 0xFFFFFF, MakeRgb(255, 255, 0)},
        TMaskCase{
            "Fields32OneBitChannels", 32, true, {0x80000000, 0x1, 0x2}, 0x80000002, MakeRgb(255, 0, 255)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PackedDib, TopDownSixteenBitRowsAreFlipped) {
  // 3 x 2, rows of 6 bytes padded to 8, first row in the block is the top one.
  TTestDib d = MakeDib(3, -2, 16);
  // Two rows of 8 bytes each.
  d.Pixels.assign(16, 0);
  Put16(d.Pixels, 0, 0x7C00);      // top-left red
  Put16(d.Pixels, 4, 0x001F);      // top-right blue
  // Offset 8 starts the second stored row, which is the bottom row here; +2 is its pixel 1.
  Put16(d.Pixels, 8 + 2, 0x03E0);  // bottom-middle green
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  ASSERT_EQ(dib.GetHeight(), 2);
  EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(dib.GetRGB(2, 0), MakeRgb(0, 0, 255));
  EXPECT_EQ(dib.GetRGB(1, 1), MakeRgb(0, 255, 0));
  // Unwritten pixels read as zero, which is black.
  EXPECT_EQ(dib.GetRGB(0, 1), MakeRgb(0, 0, 0));
}

TEST(PackedDib, TopDownAndBottomUpGiveTheSamePicture) {
  for (int bits : {1, 4, 8, 24, 32}) {
    // Row bytes for 5 pixels at this depth, padded to a multiple of 4.
    const int rowSize = static_cast<int>(DibScanLineSize(5, bits));
    TTestDib up = MakeDib(5, 3, bits);
    // Palette depths get a full colour table.
    if (bits <= 8) up.Table = ColourTable(1 << bits);
    for (int i = 0; i < rowSize * 3; ++i) up.Pixels.push_back(static_cast<std::uint8_t>(i * 41 + 7));
    TTestDib down = up;
    down.Header.biHeight = -3;
    // The rows are copied in reverse, so the top-down block holds the same picture.
    for (int r = 0; r < 3; ++r)
      std::memcpy(down.Pixels.data() + r * rowSize, up.Pixels.data() + (2 - r) * rowSize, rowSize);
    TDibGraphic a, b;
    a.AssignFromDIBHandle(up.Bytes());
    b.AssignFromDIBHandle(down.Bytes());
    EXPECT_TRUE(SamePixelBytes(a, b)) << bits;
    // The top-right pixel is compared as a colour as well.
    EXPECT_EQ(a.GetRGB(4, 0), b.GetRGB(4, 0)) << bits;
  }
}

// --- run-length data -------------------------------------------------------------------

struct TRleCase {
  const char* Name;
  int Width;
  int Height;
  bool FourBit;
  std::vector<std::uint8_t> Data;
  // Expected colours, top row first: a hex digit is that entry of ColourTable(16), 'w'
  // the background colour (white) that pixels no code paints take.
  std::vector<std::string> Rows;
};
void PrintTo(const TRleCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PackedDibRle : public testing::TestWithParam<TRleCase> {};

TEST_P(PackedDibRle, DecodesIntoThePictureWithoutOverrun) {
  const TRleCase& c = GetParam();
  TTestDib d = MakeDib(c.Width, c.Height, c.FourBit ? 4 : 8, c.FourBit ? BI_RLE4 : BI_RLE8);
  // The table has 16 entries at either depth, and the length of the run-length data goes in
  // biSizeImage.
  d.Header.biClrUsed = 16;
  d.Header.biSizeImage = static_cast<std::uint32_t>(c.Data.size());
  d.Table = ColourTable(16);
  d.Pixels = c.Data;
  TDibGraphic dib;
  dib.AssignFromDIBHandle(d.Bytes());
  ASSERT_EQ(dib.GetWidth(), c.Width);
  ASSERT_EQ(dib.GetHeight(), c.Height);
  const std::vector<TRgbQuad> table = ColourTable(16);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      const char code = c.Rows[y][x];
      // 'w' stands for white, the colour of pixels that no code paints.
      TRgb expected = MakeRgb(255, 255, 255);
      if (code != 'w') {
        const TRgbQuad& q = table[std::stoi(std::string(1, code), nullptr, 16)];
        expected = MakeRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
      EXPECT_EQ(dib.GetRGB(x, y), expected) << "at " << x << "," << y;
    }
  // Row padding is never written.
  const std::int64_t used = (c.Width * ImageFormatBitCount(dib.ImageFormat()) + 7) / 8;
  for (int y = 0; y < c.Height; ++y)
    for (std::int64_t i = used; i < dib.ScanLineSize(); ++i) EXPECT_EQ(dib.ScanLine(y)[i], 0);
}

// Data runs from the bottom row up. In RunsAndLineEnds, 3,1 and 3,2 paint 111222; 0,0 ends the
// line; 2,5 paints two 5s; 0,0 leaves the rest white; 6,7 fills the top row; 0,1 ends the bitmap.
// In the delta case, 0,2,2,1 moves 2 right and 1 row up; 0,3 starts an absolute run of a,b,c,
// padded by one byte to an even length; then 1,9 paints one 9. In RunStopsAtRowEnd, a run of 9 is
// cut at the 6-pixel row end and does not wrap.
INSTANTIATE_TEST_SUITE_P(
    Streams, PackedDibRle,
    testing::Values(
        TRleCase{"Rle8RunsAndLineEnds",
                 6,
                 3,
                 false,
                 {3, 1, 3, 2, 0, 0, 2, 5, 0, 0, 6, 7, 0, 1},
                 {"777777", "55wwww", "111222"}},
        TRleCase{
            "Rle8RunStopsAtRowEnd", 6, 3, false, {9, 4, 0, 0, 2, 3, 0, 1}, {"wwwwww", "33wwww", "444444"}},
        TRleCase{"Rle8DeltaAndPaddedAbsoluteRun",
                 6,
                 3,
                 false,
                 {0, 2, 2, 1, 0, 3, 0xa, 0xb, 0xc, 0, 1, 9, 0, 1},
                 {"wwwwww", "wwabc9", "wwwwww"}},
        TRleCase{"Rle8AbsoluteRunCutAtRowAndBlockEnd",
                 6,
                 2,
                 false,
                 {2, 8, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 5, 9, 9},
                 {"99wwww", "881234"}},
        TRleCase{"Rle8DeltaBeyondThePicture",
                 4,
                 2,
                 false,
                 {1, 6, 0, 2, 200, 0, 1, 7, 0, 2, 0, 9, 2, 5},
                 {"wwww", "6www"}},
        TRleCase{"Rle8TruncatedDelta", 4, 1, false, {1, 6, 0, 2, 0}, {"6www"}},
        TRleCase{"Rle8NoEndOfBitmap", 3, 2, false, {3, 1}, {"www", "111"}},
        TRleCase{
            "Rle4NibblesAlternate", 5, 2, true, {5, 0x12, 0, 0, 0, 3, 0xab, 0xc0, 0, 1}, {"abcww", "12121"}},
        TRleCase{"Rle4RunStopsAtRowEnd", 5, 2, true, {7, 0x34, 0, 0, 2, 0x56}, {"56www", "34343"}},
        TRleCase{"Rle4AbsoluteRunCutAtBlockEnd", 5, 1, true, {1, 0xf0, 0, 6, 0x12}, {"f12ww"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- real files --------------------------------------------------------------------------

// The bmpsuite 'g' pictures: the same picture stored in many ways. Expected colours
// were read with a separate decoder.
constexpr std::array<std::array<int, 2>, 8> kSamplePoints = {
    {{0, 0}, {126, 0}, {0, 63}, {126, 63}, {63, 32}, {10, 50}, {100, 10}, {40, 20}}};

struct TFixtureCase {
  const char* File;
  TImageFormat Format;
  int PaletteEntries;
  std::array<TRgb, 8> Samples;
};
void PrintTo(const TFixtureCase& C, std::ostream* Os) {
  *Os << C.File;
}

// Shared by the three 8-bit-per-channel storages, which must decode to the same colours.
constexpr std::array<TRgb, 8> kTrueSamples = {
    MakeRgb(255, 0, 0),     MakeRgb(159, 159, 189), MakeRgb(0, 0, 0),       MakeRgb(96, 96, 126),
    MakeRgb(255, 255, 255), MakeRgb(53, 82, 82),    MakeRgb(149, 149, 153), MakeRgb(0, 0, 0)};
// Shared by the run-length and the top-down 8-bit files.
constexpr std::array<TRgb, 8> kPal8Samples = {
    MakeRgb(255, 0, 0),     MakeRgb(153, 170, 204), MakeRgb(0, 0, 0),       MakeRgb(102, 85, 102),
    MakeRgb(255, 255, 255), MakeRgb(51, 85, 102),   MakeRgb(153, 170, 153), MakeRgb(0, 0, 0)};

class PackedDibFixtures : public testing::TestWithParam<TFixtureCase> {};

TEST_P(PackedDibFixtures, DecodesSizeFormatAndColours) {
  const TFixtureCase& c = GetParam();
  TDibGraphic dib;
  dib.AssignFromDIBHandle(PackedDibOf(std::string("bmp/") + c.File));
  EXPECT_EQ(dib.GetWidth(), 127);
  EXPECT_EQ(dib.GetHeight(), 64);
  EXPECT_EQ(dib.ImageFormat(), c.Format);
  EXPECT_EQ(dib.Palette().palNumEntries, c.PaletteEntries);
  // Every sample file decodes to 72 dpi.
  EXPECT_EQ(dib.XDotsPerInch(), 72);
  for (std::size_t i = 0; i < kSamplePoints.size(); ++i) {
    const auto [x, y] = kSamplePoints[i];
    const TRgb got = dib.GetRGB(x, y);
    EXPECT_EQ(got, c.Samples[i]) << "at " << x << "," << y << ": " << int(got.Red) << "," << int(got.Green)
                                 << "," << int(got.Blue);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bmpsuite, PackedDibFixtures,
    testing::Values(TFixtureCase{"rgb24.bmp", TImageFormat::ifTrueColor, 0, kTrueSamples},
                    TFixtureCase{"rgb32bf.bmp", TImageFormat::ifTrueColor, 0, kTrueSamples},
                    // Its alpha-0 pixels come out as the white background.
                    TFixtureCase{"rgba32-v5.bmp", TImageFormat::ifTrueColor, 0, kTrueSamples},
                    TFixtureCase{"rgb16-565.bmp",
                                 TImageFormat::ifTrueColor,
                                 0,
                                 {MakeRgb(255, 0, 0), MakeRgb(156, 158, 189), MakeRgb(0, 0, 0),
                                  MakeRgb(99, 97, 123), MakeRgb(255, 255, 255), MakeRgb(49, 81, 82),
                                  MakeRgb(148, 150, 156), MakeRgb(0, 0, 0)}},
                    TFixtureCase{"pal8rle.bmp", TImageFormat::ifColor256, 252, kPal8Samples},
                    TFixtureCase{"pal8topdown.bmp", TImageFormat::ifColor256, 252, kPal8Samples},
                    TFixtureCase{"pal4rle.bmp",
                                 TImageFormat::ifColor16,
                                 12,
                                 {MakeRgb(255, 0, 0), MakeRgb(255, 128, 255), MakeRgb(0, 0, 0),
                                  MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(0, 128, 255),
                                  MakeRgb(255, 128, 255), MakeRgb(0, 0, 0)}},
                    TFixtureCase{"pal1.bmp",
                                 TImageFormat::ifBlackWhite,
                                 2,
                                 {MakeRgb(255, 255, 255), MakeRgb(255, 255, 255), MakeRgb(0, 0, 0),
                                  MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(255, 255, 255),
                                  MakeRgb(255, 255, 255), MakeRgb(0, 0, 0)}}),
    [](const auto& Info) {
      // The test name is the file name without its extension and hyphens, since gtest names allow
      // only letters, digits and underscores.
      std::string name = Info.param.File;
      name = name.substr(0, name.find('.'));
      std::erase(name, '-');
      return name;
    });

TEST(PackedDib, StoragesOfOnePictureDecodeAlike) {
  auto load = [](const char* File) {
    auto dib = std::make_unique<TDibGraphic>();
    dib->AssignFromDIBHandle(PackedDibOf(std::string("bmp/") + File));
    return dib;
  };
  const auto rgb24 = load("rgb24.bmp");
  // Exact: 8-bit masks at odd places, and RLE against top-down rows.
  EXPECT_TRUE(SamePixelBytes(*load("rgb32bf.bmp"), *rgb24));
  const auto rle = load("pal8rle.bmp");
  const auto topDown = load("pal8topdown.bmp");
  EXPECT_TRUE(SamePixelBytes(*rle, *topDown));
  EXPECT_TRUE(SamePaletteColors(rle->Palette(), topDown->Palette()));
  // 5-6-5 bits lose precision, at most half a 5-bit step after exact scaling.
  const auto rgb16 = load("rgb16-565.bmp");
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 127; ++x) {
      const TRgb a = rgb16->GetRGB(x, y), b = rgb24->GetRGB(x, y);
      worst =
          std::max({worst, std::abs(a.Red - b.Red), std::abs(a.Green - b.Green), std::abs(a.Blue - b.Blue)});
    }
  // Half of 255/31 is about 4.1, hence the bound of 4.
  EXPECT_LE(worst, 4);
}

// --- hostile data ----------------------------------------------------------------------

struct THostileCase {
  const char* Name;
  std::vector<std::uint8_t> (*Block)();
};
void PrintTo(const THostileCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// A valid 4 x 2, 8-bit block with 16 colours; most cases spoil it one way.
TTestDib ValidSmallDib() {
  // 4 pixels at 8 bits fill a row exactly, so 2 rows are 8 bytes with no padding.
  TTestDib d = MakeDib(4, 2, 8);
  d.Header.biClrUsed = 16;
  d.Table = ColourTable(16);
  d.Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  return d;
}

template <class TSpoil>
std::vector<std::uint8_t> Spoilt(TSpoil Spoil) {
  TTestDib d = ValidSmallDib();
  Spoil(d);
  return d.Bytes();
}

class PackedDibHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(PackedDibHostile, RaisesAndLeavesTheImageAlone) {
  const std::vector<std::uint8_t> block = GetParam().Block();
  TDibGraphic dib;
  // A 3x3 picture with one marked pixel must come through every failure unchanged.
  dib.NewImage(3, 3, TImageFormat::ifTrueColor, nullptr, 0, 0);
  dib.SetRGB(1, 1, MakeRgb(1, 2, 3));
  try {
    dib.AssignFromDIBHandle(block);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // Any Exception type passes, as long as it carries a message.
    EXPECT_NE(std::string(e.what()), "");
  }
  ASSERT_FALSE(dib.IsEmpty());
  EXPECT_EQ(dib.GetWidth(), 3);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(dib.GetRGB(1, 1), MakeRgb(1, 2, 3));
}

// ShorterThanHeader keeps 39 of the 40 header bytes, PixelsCutShort drops the last pixel byte, and
// TableCutShort leaves 10 of 16 entries and no pixels. HugeWidth and LowestHeight use INT32_MAX
// and INT32_MIN, whose row size or negation does not fit in 32 bits. Other cases pair a
// compression or mask mode with a depth it does not suit, or use a negative height with run-length
// data.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PackedDibHostile,
    testing::Values(
        THostileCase{"Empty", [] { return std::vector<std::uint8_t>{}; }},
        THostileCase{"ShorterThanHeader",
                     [] {
                       std::vector<std::uint8_t> b = ValidSmallDib().Bytes();
                       b.resize(39);
                       return b;
                     }},
        THostileCase{"PixelsCutShort",
                     [] {
                       std::vector<std::uint8_t> b = ValidSmallDib().Bytes();
                       b.pop_back();
                       return b;
                     }},
        THostileCase{"TableCutShort",
                     [] {
                       return Spoilt([](TTestDib& d) {
                         d.Pixels.clear();
                         d.Table.resize(10);
                       });
                     }},
        THostileCase{"HeaderSizeBeyondBlock",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biSize = 1000; }); }},
        THostileCase{"HeaderSizeTooSmall", [] { return Spoilt([](TTestDib& d) { d.Header.biSize = 12; }); }},
        THostileCase{"HugeColourCount",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biClrUsed = 0xFFFFFFFF; }); }},
        THostileCase{"ColourCountBeyondBlock",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biClrUsed = 300; }); }},
        THostileCase{"TrueColourTableBeyondBlock",
                     [] {
                       return Spoilt([](TTestDib& d) {
                         d.Header.biBitCount = 24;
                         // 0x40000000 entries of 4 bytes would be 4 GiB of table ahead of the
                         // pixels of a true-colour bitmap.
                         d.Header.biClrUsed = 0x40000000;
                         d.Table.clear();
                         d.Pixels.assign(24, 0);
                       });
                     }},
        THostileCase{"ZeroWidth", [] { return Spoilt([](TTestDib& d) { d.Header.biWidth = 0; }); }},
        THostileCase{"NegativeWidth", [] { return Spoilt([](TTestDib& d) { d.Header.biWidth = -4; }); }},
        THostileCase{"ZeroHeight", [] { return Spoilt([](TTestDib& d) { d.Header.biHeight = 0; }); }},
        THostileCase{"LowestHeight",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biHeight = INT32_MIN; }); }},
        THostileCase{"HugeWidth", [] { return Spoilt([](TTestDib& d) { d.Header.biWidth = INT32_MAX; }); }},
        THostileCase{"ThreeBitPixels", [] { return Spoilt([](TTestDib& d) { d.Header.biBitCount = 3; }); }},
        THostileCase{"ZeroBitPixels", [] { return Spoilt([](TTestDib& d) { d.Header.biBitCount = 0; }); }},
        THostileCase{"JpegCompression",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biCompression = 4; }); }},
        THostileCase{"PngCompression",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biCompression = 5; }); }},
        THostileCase{"Rle4OnEightBits",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biCompression = BI_RLE4; }); }},
        THostileCase{"BitfieldsOnEightBits",
                     [] { return Spoilt([](TTestDib& d) { d.Header.biCompression = BI_BITFIELDS; }); }},
        THostileCase{"TopDownRle",
                     [] {
                       return Spoilt([](TTestDib& d) {
                         d.Header.biCompression = BI_RLE8;
                         d.Header.biHeight = -2;
                         d.Pixels = {4, 1, 0, 0, 4, 2, 0, 1};
                       });
                     }},
        THostileCase{"RlePictureFarLargerThanItsData",
                     [] {
                       return Spoilt([](TTestDib& d) {
                         d.Header.biCompression = BI_RLE8;
                         d.Header.biWidth = 30000;
                         // 30000 x 30000 pixels at 8 bits, about 900 MB, claimed by two bytes that
                         // end the bitmap at once.
                         d.Header.biHeight = 30000;
                         d.Pixels = {0, 1};
                       });
                     }},
        THostileCase{"BitfieldMasksMissing",
                     [] {
                       return Spoilt([](TTestDib& d) {
                         d.Header = MakeDib(1, 1, 32, BI_BITFIELDS).Header;
                         d.Table.clear();
                         d.Pixels.assign(8, 0xFF);  // room for the pixel or two masks, not both
                       });
                     }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PackedDib, HugeHeaderOfASmallFileRaisesBeforeAllocating) {
  // 3000000 x 2000000 x 24 bits claimed by 24 KB.
  TDibGraphic dib;
  EXPECT_THROW(dib.AssignFromDIBHandle(PackedDibOf("broken/reallybig.bmp")), Exception);
  // Nothing was assigned, so the graphic stays empty.
  EXPECT_TRUE(dib.IsEmpty());
}

TEST(PackedDib, BrokenRunLengthDataDecodesWhatItCan) {
  TDibGraphic dib;
  dib.AssignFromDIBHandle(PackedDibOf("broken/badrle.bmp"));
  EXPECT_EQ(dib.GetWidth(), 127);
  EXPECT_EQ(dib.GetHeight(), 64);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifColor256);
  // Cut to every length: never more than the block is read (the sanitizer build checks).
  const std::vector<std::uint8_t> full = PackedDibOf("broken/badrle.bmp");
  // Lengths start at 1060 and grow in steps of 97; each cut block still decodes to the full 127x64
  // size.
  for (std::size_t n = 1060; n < full.size(); n += 97) {
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    dib.AssignFromDIBHandle(cut);
    EXPECT_EQ(dib.GetWidth(), 127);
  }
}

// --- DibToBmpStream --------------------------------------------------------------------

TEST(PackedDibToBmp, UncompressedBlockGetsItsImageSizeAndFileHeader) {
  // 3 x 2 x 24 bits: rows of 12 bytes, biSizeImage left 0 by the writer.
  TTestDib d = MakeDib(3, 2, 24);
  for (int i = 0; i < 24; ++i) d.Pixels.push_back(static_cast<std::uint8_t>(i + 100));
  std::vector<std::uint8_t> block = d.Bytes();
  TMemoryStream stream(std::vector<std::uint8_t>(200, 0xEE));  // older, longer content goes
  DibToBmpStream(block, stream);

  EXPECT_EQ(Get32(block, 20), 24u);  // corrected in the caller's block
  const std::vector<std::uint8_t>& f = stream.Bytes();
  ASSERT_EQ(f.size(), 54u + 24);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  // File size 14 + 40 + 24 = 78.
  EXPECT_EQ(Get32(f, 2), 78u);
  // Both reserved 16-bit fields are zero.
  EXPECT_EQ(Get32(f, 6), 0u);
  // The pixels start right after the 14-byte file header and the 40-byte info header.
  EXPECT_EQ(Get32(f, 10), 54u);
  // The block follows the file header unchanged, with the corrected biSizeImage.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), f.begin() + 14));
}

TEST(PackedDibToBmp, EightBitFileHeaderCountsTheFullTable) {
  TTestDib d = MakeDib(5, 3, 8);  // biClrUsed 0: 256 entries
  d.Table = ColourTable(256);
  d.Pixels.assign(24, 7);
  std::vector<std::uint8_t> block = d.Bytes();
  TMemoryStream stream;
  DibToBmpStream(block, stream);
  const std::vector<std::uint8_t>& f = stream.Bytes();
  // 'B' then 'M' read as a little-endian 16-bit value is 0x4D42, which is 19778.
  EXPECT_EQ(Get16(f, 0), 19778);
  // 256 entries of 4 bytes give 1024 bytes of table.
  EXPECT_EQ(Get32(f, 2), 54u + 1024 + 24);
  EXPECT_EQ(Get32(f, 10), 54u + 1024);
  EXPECT_EQ(f.size(), 54u + 1024 + 24);
}

TEST(PackedDibToBmp, BitfieldMasksStayInFrontOfThePixels) {
  TTestDib d = MakeDib(2, 1, 16, BI_BITFIELDS);
  d.Header.biSizeImage = 4;
  d.Tail = MasksBytes(0xF800, 0x07E0, 0x001F);
  d.Pixels = {0x00, 0xF8, 0x1F, 0x00};
  std::vector<std::uint8_t> block = d.Bytes();
  TMemoryStream stream;
  DibToBmpStream(block, stream);
  // 14 + 40 + 12 mask bytes = 66, plus 4 pixel bytes = 70.
  EXPECT_EQ(Get32(stream.Bytes(), 10), 66u);
  EXPECT_EQ(stream.Size(), 70);
}

TEST(PackedDibToBmp, CompressedBlockWithoutImageSizeRaises) {
  TTestDib d = MakeDib(4, 1, 8, BI_RLE8);
  d.Table = ColourTable(256);
  d.Pixels = {4, 1, 0, 1};
  std::vector<std::uint8_t> block = d.Bytes();
  TMemoryStream stream;
  try {
    DibToBmpStream(block, stream);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Unsupported HDIB in DibToBmpStream: biSizeImage not set with non RGB bitmap");
  }
  // The check fails before anything is written.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(PackedDibToBmp, BlockShorterThanItsHeaderSaysWritesNothing) {
  // The full block: 40 + 1024 + 8 bytes.
  struct {
    const char* Name;
    std::uint32_t Compression;
    std::uint32_t SizeImage;
    std::size_t Keep;
  } const cases[] = {{"MissingRows", BI_RGB, 0, 1064},
                     {"LyingImageSize", BI_RLE8, 5000, 1072},
                     {"TableCut", BI_RGB, 0, 972},
                     {"ShorterThanHeader", BI_RGB, 0, 30}};
  // MissingRows drops the 8 pixel bytes, LyingImageSize claims 5000 bytes of run-length data that
  // are not there, TableCut leaves 932 of the 1024 table bytes, and ShorterThanHeader keeps 30
  // header bytes.
  for (const auto& c : cases) {
    TTestDib d = MakeDib(4, 2, 8, c.Compression);
    d.Header.biSizeImage = c.SizeImage;
    d.Table = ColourTable(256);
    d.Pixels.assign(8, 1);
    std::vector<std::uint8_t> block = d.Bytes();
    ASSERT_EQ(block.size(), 1072u);
    block.resize(c.Keep);
    TMemoryStream stream;
    EXPECT_THROW(DibToBmpStream(block, stream), EInvalidGraphic) << c.Name;
    // Every case is rejected before writing, so the stream stays empty.
    EXPECT_EQ(stream.Size(), 0) << c.Name;
  }
}

TEST(PackedDibToBmp, WrittenFileLoadsBackAsTheSamePicture) {
  TDibGraphic source;
  source.AssignFromDIBHandle(PackedDibOf("bmp/pal4rle.bmp"));
  std::vector<std::uint8_t> block = source.AsDibHandle();
  TMemoryStream stream;
  DibToBmpStream(block, stream);
  std::vector<std::uint8_t> file = stream.Bytes();
  // 14 + 40 + 12 entries x 4: the 12-colour table of the 4-bit file is written at its own length,
  // not padded to 16.
  ASSERT_EQ(Get32(file, 10), 14u + 40 + 12 * 4);
  // Removing the 14-byte file header gives back a packed block.
  file.erase(file.begin(), file.begin() + 14);
  TDibGraphic copy;
  copy.AssignFromDIBHandle(file);
  EXPECT_TRUE(SamePixelBytes(copy, source));
  EXPECT_TRUE(SamePaletteColors(copy.Palette(), source.Palette()));
}

}  // namespace

}  // namespace tav
