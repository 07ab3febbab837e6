/*
 * Decodes bitmap bytes into a TDibGraphic and checks the resulting pictures. Inputs are built with
 * the testing_support helpers and given to TDibGraphic::AssignFromDIBHandle as a packed DIB, or to
 * LoadBmpFile as a whole file with its 14-byte file header. Each test reads the result back
 * through GetRGB, GetPaletteIndex, ImageFormat and Palette, or checks the exact message of the
 * Exception raised. The parameterised suites cover header sizes, run-length data that ends early,
 * and 16- and 32-bit masks with alpha. The file tests cover where pixel data starts, hostile
 * input, and JPEG or PNG data handed to a caller's decoder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "imaging/dib_graphic.h"
#include "imaging/tests/test_dib.h"

namespace tav {

namespace {

using namespace testing_support;

// Returns the message of an Exception thrown by Action, or "no error" if it returns normally, so
// one EXPECT_EQ reports both an unexpected success and a wrong message. Exceptions of any other
// type pass through and fail the test.
std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

// Drops the reserved byte so expected colours can be taken from the same table the bitmap was
// built from.
TRgb RgbOf(const TRgbQuad& Q) {
  return MakeRgb(Q.rgbRed, Q.rgbGreen, Q.rgbBlue);
}

// --- every header generation -------------------------------------------------------------

struct THeaderCase {
  const char* Name;
  std::uint32_t Size;
};
void PrintTo(const THeaderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DibHeaders : public testing::TestWithParam<THeaderCase> {};

// One 3 x 2, 4-bit picture behind each header, as a packed DIB and as a file.
TEST_P(DibHeaders, GiveTheSamePicture) {
  const THeaderCase& c = GetParam();
  const bool core = c.Size == 12;
  // 3 x 2 pixels at 4 bits each: a row is 12 bits, padded to 4 bytes, so the pixel data is the 8
  // bytes added below.
  TAnyHeader h{c.Size, 3, 2, 4};
  const std::vector<TRgbQuad> table = ColourTable(16);
  std::vector<std::uint8_t> dib = h.Bytes();
  const std::vector<std::uint8_t> t = TableBytes(table, core);
  dib.insert(dib.end(), t.begin(), t.end());
  dib.insert(dib.end(), {0x12, 0x30, 0, 0, 0xF0, 0xE0, 0, 0});  // bottom row, then top row

  TDibGraphic packed;
  packed.AssignFromDIBHandle(dib);
  TDibGraphic file;
  // The offset is the 14-byte file header plus everything in dib except its last 8 bytes, so the
  // pixels start right after the header and table.
  LoadBmpFile(file, BmpFile(dib, static_cast<std::uint32_t>(14 + dib.size() - 8)));
  for (const TDibGraphic* g : {&packed, &file}) {
    ASSERT_EQ(g->GetWidth(), 3);
    ASSERT_EQ(g->GetHeight(), 2);
    EXPECT_EQ(g->ImageFormat(), TImageFormat::ifColor16);
    // Rows are stored bottom up, so y = 0 comes from the second stored row: 0xF0, 0xE0 gives
    // nibbles 15, 0, 14 for the top row. The first stored row, 0x12, 0x30, gives 1, 2, 3 for y =
    // 1.
    EXPECT_EQ(g->GetRGB(0, 0), RgbOf(table[15]));
    EXPECT_EQ(g->GetRGB(1, 0), RgbOf(table[0]));
    EXPECT_EQ(g->GetRGB(2, 0), RgbOf(table[14]));
    EXPECT_EQ(g->GetRGB(0, 1), RgbOf(table[1]));
    EXPECT_EQ(g->GetRGB(1, 1), RgbOf(table[2]));
    EXPECT_EQ(g->GetRGB(2, 1), RgbOf(table[3]));
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, DibHeaders,
                         testing::Values(THeaderCase{"Os2Core", 12}, THeaderCase{"Os2Shortest", 16},
                                         THeaderCase{"Os2WithCompression", 20}, THeaderCase{"Os2Full", 64},
                                         THeaderCase{"Windows3", 40}, THeaderCase{"Windows3Masks", 52},
                                         THeaderCase{"Windows3AlphaMask", 56}, THeaderCase{"V4", 108},
                                         THeaderCase{"V5", 124}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Sizes 11 and 14 match no header, so they fail on size; the other cases have valid sizes but a
// compression the decoder refuses.
TEST(DibHeaders, OddSizesAndOs2CompressionsAreRefused) {
  struct {
    std::uint32_t Size;
    std::uint32_t Compression;
    const char* Message;
  } const cases[] = {{11, BI_RGB, "Invalid bitmap: the header size is wrong"},
                     {14, BI_RGB, "Invalid bitmap: the header size is wrong"},
                     // OS/2 2.x: 3 is Huffman 1D, 4 is 24-bit run-length.
                     {64, 3, "Unsupported bitmap compression"},
                     {64, 4, "Unsupported bitmap compression"},
                     {40, BI_JPEG, "Unsupported bitmap compression"},
                     {40, 11, "Unsupported bitmap compression"}};
  for (const auto& c : cases) {
    // The header is built at least 12 bytes long, so there are bytes to overwrite, and then its
    // first field is set to the size under test.
    std::vector<std::uint8_t> dib = TAnyHeader{std::max(c.Size, 12u), 2, 2, 24, c.Compression}.Bytes();
    Put32(dib, 0, c.Size);
    // Padding to 200 bytes keeps short data from being the cause of the error; only the header
    // fields are at fault.
    dib.resize(200, 0);
    TDibGraphic g;
    EXPECT_EQ(ErrorOf([&] { g.AssignFromDIBHandle(dib); }), c.Message) << c.Size << " " << c.Compression;
    // A refused header must leave no half-built picture behind.
    EXPECT_TRUE(g.IsEmpty());
  }
}

// --- palettes ----------------------------------------------------------------------------

TEST(DibPalettes, EntriesBeyondAShortTableAreBlackAndALongTableIsCut) {
  // 4 bits, two stored entries, pixels 0, 1, 5: the palette grows to six, 2 to 5 black.
  TTestDib d = MakeDib(3, 1, 4);
  // Pixels 0, 1 and 5 with two stored colours: the expected six entries are the highest pixel
  // value, 5, plus one.
  d.Header.biClrUsed = 2;
  d.Table = ColourTable(2);
  d.Pixels = {0x01, 0x50, 0, 0};
  TDibGraphic g;
  g.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(g.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(g.Palette().palNumEntries, 6);
  EXPECT_EQ(g.GetRGB(1, 0), RgbOf(d.Table[1]));
  EXPECT_EQ(g.GetRGB(2, 0), MakeRgb(0, 0, 0));

  // 1 bit, 5 stored entries: two are used, and the pixels start after all five.
  TTestDib longer = MakeDib(2, 1, 1);
  // The table stores five entries, but only the two a 1-bit picture can address are kept. The
  // pixel data starts after all five.
  longer.Header.biClrUsed = 5;
  longer.Table = ColourTable(5);
  // 0x40 is 01 in its top two bits: pixel 0 takes entry 0, pixel 1 takes entry 1.
  longer.Pixels = {0x40, 0, 0, 0};
  g.AssignFromDIBHandle(longer.Bytes());
  EXPECT_EQ(g.Palette().palNumEntries, 2);
  EXPECT_EQ(g.GetRGB(0, 0), RgbOf(longer.Table[0]));
  EXPECT_EQ(g.GetRGB(1, 0), RgbOf(longer.Table[1]));
}

TEST(DibPalettes, TwoBitPixelsBecomeSixteenColours) {
  TTestDib d = MakeDib(5, 1, 2);
  d.Table = ColourTable(4);
  // 0b00011011 splits into 00 01 10 11, and the top bits of 0b10000000 give 10, so x = 4 reads
  // index 2.
  d.Pixels = {0b00011011, 0b10000000, 0, 0};  // 0 1 2 3 2
  TDibGraphic g;
  g.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(g.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(g.Palette().palNumEntries, 4);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(g.GetPaletteIndex(x, 0), x < 4 ? x : 2);
}

// One table layout for the run-length skip test, and what is expected when skipped pixels need the
// background colour.
struct TSkipCase {
  const char* Name;
  int BitCount;
  int Entries;  // stored table entries (ColourTable, then white at WhiteAt)
  int WhiteAt;  // -1: no white entry
  // Set as BackgroundColor before loading; every skipped pixel must read back as this colour.
  TRgb Background;
  TImageFormat Format;
  int PaletteSize;   // 0 for true colour
  int SkippedIndex;  // the entry a skipped pixel gets, -1 for true colour
};
void PrintTo(const TSkipCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DibRleSkips : public testing::TestWithParam<TSkipCase> {};

// A 4 x 2 picture whose data paints two pixels and then ends: the rest is skipped.
TEST_P(DibRleSkips, TakeTheBackgroundAndKeepThePaletteWhereTheyCan) {
  const TSkipCase& c = GetParam();
  const bool four = c.BitCount == 4;
  TTestDib d = MakeDib(4, 2, c.BitCount, four ? BI_RLE4 : BI_RLE8);
  d.Header.biClrUsed = static_cast<std::uint32_t>(c.Entries);
  d.Table = ColourTable(c.Entries);
  if (c.WhiteAt >= 0) d.Table[c.WhiteAt] = TRgbQuad{255, 255, 255, 0};
  // Run-length data: a run of 2 pixels of index 1 (0x11 packs two 4-bit indexes), then escape 0, 1
  // to end the bitmap. Only the two left pixels of the bottom row, y = 1, are painted.
  d.Pixels = {2, static_cast<std::uint8_t>(four ? 0x11 : 1), 0, 1};
  TDibGraphic g;
  g.BackgroundColor = c.Background;
  g.AssignFromDIBHandle(d.Bytes());
  EXPECT_EQ(g.ImageFormat(), c.Format);
  EXPECT_EQ(g.GetRGB(0, 1), RgbOf(d.Table[1]));
  EXPECT_EQ(g.GetRGB(1, 1), RgbOf(d.Table[1]));
  for (const auto& [x, y] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{0, 0}, std::pair{3, 0}})
    EXPECT_EQ(g.GetRGB(x, y), c.Background) << x << "," << y;
  // True-colour results have no palette, so only the colours above can be checked.
  if (c.SkippedIndex < 0) return;
  EXPECT_EQ(g.Palette().palNumEntries, c.PaletteSize);
  EXPECT_EQ(g.GetPaletteIndex(3, 0), c.SkippedIndex);
}

// With 16 of 256 entries used, the white background is appended as entry 16. When white is already
// at 9, that entry is reused. A 4-bit table of 12 entries takes the blue background as entry 12. A
// full table, 16 entries at 4 bits or 256 at 8 bits, leaves no room, so the picture becomes true
// colour.
INSTANTIATE_TEST_SUITE_P(
    Tables, DibRleSkips,
    testing::Values(
        TSkipCase{"RoomForTheBackground", 8, 16, -1, MakeRgb(255, 255, 255), TImageFormat::ifColor256, 17,
                  16},
        TSkipCase{"BackgroundInTheTable", 8, 16, 9, MakeRgb(255, 255, 255), TImageFormat::ifColor256, 16, 9},
        TSkipCase{"OtherBackground", 4, 12, 9, MakeRgb(0, 128, 255), TImageFormat::ifColor16, 13, 12},
        TSkipCase{"FullFourBitTable", 4, 16, -1, MakeRgb(255, 255, 255), TImageFormat::ifTrueColor, 0, -1},
        TSkipCase{"FullEightBitTable", 8, 256, -1, MakeRgb(1, 2, 3), TImageFormat::ifTrueColor, 0, -1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- 16 and 32 bits ----------------------------------------------------------------------

struct TAlphaCase {
  const char* Name;
  std::uint32_t HeaderSize;
  std::uint32_t Compression;
  int BitCount;
  std::uint32_t Masks[4];
  std::uint32_t Pixels[2];
  TRgb Expected[2];  // over a (0, 0, 255) background
};
void PrintTo(const TAlphaCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class DibAlpha : public testing::TestWithParam<TAlphaCase> {};

// Two pixels over a blue background: the colour is blended only where the masks and header declare
// alpha and at least one pixel uses it.
TEST_P(DibAlpha, CompositesOverTheBackgroundOnlyWhereAlphaIsMeant) {
  const TAlphaCase& c = GetParam();
  TAnyHeader h{c.HeaderSize, 2, 1, static_cast<std::uint16_t>(c.BitCount), c.Compression};
  std::copy(std::begin(c.Masks), std::end(c.Masks), h.Masks);
  std::vector<std::uint8_t> dib = h.Bytes();
  // A 40-byte header stores its masks after itself: 12 bytes for BI_BITFIELDS, 16 for
  // BI_ALPHABITFIELDS. The bytes are added here and the masks written at offset 40.
  if (c.HeaderSize == 40 && c.Compression == BI_BITFIELDS) dib.resize(52);
  if (c.HeaderSize == 40 && c.Compression == BI_ALPHABITFIELDS) dib.resize(56);
  if (c.HeaderSize == 40)
    for (int i = 0; i < (c.Compression == BI_ALPHABITFIELDS ? 4 : c.Compression == BI_BITFIELDS ? 3 : 0); ++i)
      Put32(dib, 40 + 4 * i, c.Masks[i]);
  const std::size_t at = dib.size();
  // Eight bytes hold two 32-bit pixels, or two 16-bit pixels and the 4-byte row padding.
  dib.resize(at + 8, 0);
  for (int x = 0; x < 2; ++x) {
    if (c.BitCount == 16)
      Put16(dib, at + 2 * x, c.Pixels[x]);
    else
      Put32(dib, at + 4 * x, c.Pixels[x]);
  }
  TDibGraphic g;
  g.BackgroundColor = MakeRgb(0, 0, 255);
  g.AssignFromDIBHandle(dib);
  ASSERT_EQ(g.ImageFormat(), TImageFormat::ifTrueColor);
  for (int x = 0; x < 2; ++x) {
    const TRgb got = g.GetRGB(x, 0);
    EXPECT_EQ(got, c.Expected[x]) << x << ": " << int(got.Red) << "," << int(got.Green) << ","
                                  << int(got.Blue);
  }
}

// First case: red 255 at alpha 128 over red 0 gives 128, and the blue background at the remaining
// 127 gives 127. With alpha 0 the second pixel is pure background. Header56Alpha: 0x33 is 51, so
// black over blue leaves 255 - 51 = 204. In the 565 case, red 1 widens to 255/31 = 8.2, so 8; blue
// 15 widens to 123.4, so 123; green 62 widens to 250.95, so 251.
INSTANTIATE_TEST_SUITE_P(
    Pixels, DibAlpha,
    testing::Values(TAlphaCase{"V5HalfAndNoCover",
                               124,
                               BI_BITFIELDS,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                               {0x80FF0000, 0x0000FF00},
                               {MakeRgb(128, 0, 127), MakeRgb(0, 0, 255)}},
                    TAlphaCase{"V4FullCover",
                               108,
                               BI_BITFIELDS,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                               {0xFF102030, 0xFF405060},
                               {MakeRgb(0x10, 0x20, 0x30), MakeRgb(0x40, 0x50, 0x60)}},
                    // Writers that never fill the alpha bytes: the picture is opaque.
                    TAlphaCase{"V5AllAlphaZero",
                               124,
                               BI_BITFIELDS,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                               {0x00102030, 0x00405060},
                               {MakeRgb(0x10, 0x20, 0x30), MakeRgb(0x40, 0x50, 0x60)}},
                    // The fourth byte of BI_RGB pixels is never alpha, whatever the header's masks.
                    TAlphaCase{"V5RgbFourthByteIgnored",
                               124,
                               BI_RGB,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                               {0x7F102030, 0x01405060},
                               {MakeRgb(0x10, 0x20, 0x30), MakeRgb(0x40, 0x50, 0x60)}},
                    TAlphaCase{"Header56Alpha",
                               56,
                               BI_BITFIELDS,
                               32,
                               {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                               {0x00000000, 0x33000000},
                               {MakeRgb(0, 0, 255), MakeRgb(0, 0, 204)}},
                    TAlphaCase{"AlphaBitfieldsAfterA40ByteHeader",
                               40,
                               BI_ALPHABITFIELDS,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                               {0x80FFFFFF, 0xFF000000},
                               {MakeRgb(128, 128, 255), MakeRgb(0, 0, 0)}},
                    TAlphaCase{"Bitfields40ByteHeaderHasNoAlpha",
                               40,
                               BI_BITFIELDS,
                               32,
                               {0xFF0000, 0xFF00, 0xFF, 0},
                               {0x00FFFFFF, 0x80000000},
                               {MakeRgb(255, 255, 255), MakeRgb(0, 0, 0)}},
                    TAlphaCase{"Sixteen1555",
                               124,
                               BI_BITFIELDS,
                               16,
                               {0x7C00, 0x03E0, 0x001F, 0x8000},
                               {0x7C00, 0xFC00},
                               {MakeRgb(0, 0, 255), MakeRgb(255, 0, 0)}},
                    // 5 and 6 bits widen by rounding: v * 255 / 31 and v * 255 / 63.
                    TAlphaCase{"Sixteen565Rounds",
                               124,
                               BI_BITFIELDS,
                               16,
                               {0xF800, 0x07E0, 0x001F, 0},
                               {(1u << 11) | (1u << 5) | 15u, (30u << 11) | (62u << 5) | 16u},
                               {MakeRgb(8, 4, 123), MakeRgb(247, 251, 132)}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- BMP files ---------------------------------------------------------------------------

// A 2 x 1, 8-bit file with four declared colours, pixels 3 and 1.
std::vector<std::uint8_t> SmallDib(int Entries) {
  // Only the header and table of a 2 x 1, 8-bit picture; callers append the pixel bytes, 3 and 1
  // plus row padding.
  TTestDib d = MakeDib(2, 1, 8);
  d.Header.biClrUsed = static_cast<std::uint32_t>(Entries);
  d.Table = ColourTable(Entries);
  return d.Bytes();
}

// Each file is loaded and its two pixels compared; the cases differ only in where the pixel data
// lies relative to the table.
TEST(BmpFile, PixelsStartAtTheOffsetTheFileGives) {
  const std::vector<TRgbQuad> table = ColourTable(4);
  struct {
    const char* Name;
    std::vector<std::uint8_t> File;
    TRgb Left, Right;
  } cases[] = {
      // Twelve bytes of something between the table and the pixels.
      {"GapBeforePixels",
       [] {
         std::vector<std::uint8_t> dib = SmallDib(4);
         dib.insert(dib.end(), {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3, 1, 0, 0});
         // 14 + 40 + 16 + 12: file header, 40-byte header, four 4-byte entries, then the 12 filler
         // bytes.
         return BmpFile(dib, 14 + 40 + 16 + 12);
       }(),
       RgbOf(table[3]), RgbOf(table[1])},
      // No offset: the pixels follow the declared table.
      {"ZeroOffset",
       [] {
         std::vector<std::uint8_t> dib = SmallDib(4);
         dib.insert(dib.end(), {3, 1, 0, 0});
         return BmpFile(dib, 0);
       }(),
       RgbOf(table[3]), RgbOf(table[1])},
      // The table declares 256 colours (biClrUsed 0) but only two fit before the pixels.
      {"TableShorterThanDeclared",
       [] {
         std::vector<std::uint8_t> dib = SmallDib(2);
         // Byte 32 of a 40-byte header is biClrUsed; zero declares the full 256 entries for 8
         // bits, yet the offset leaves room for only two. Pixel 3 is past them and reads black.
         Put32(dib, 32, 0);
         dib.insert(dib.end(), {3, 1, 0, 0});
         return BmpFile(dib, 14 + 40 + 8);
       }(),
       MakeRgb(0, 0, 0), RgbOf(table[1])},
  };
  for (const auto& c : cases) {
    TDibGraphic g;
    LoadBmpFile(g, c.File);
    EXPECT_EQ(g.GetRGB(0, 0), c.Left) << c.Name;
    EXPECT_EQ(g.GetRGB(1, 0), c.Right) << c.Name;
  }
}

// Each case starts from a 1 x 1 picture; a load that fails must throw the given message and keep
// that picture.
TEST(BmpFile, HostileFilesGiveClearErrorsAndKeepThePicture) {
  std::vector<std::uint8_t> good = SmallDib(4);
  good.insert(good.end(), {3, 1, 0, 0});
  struct {
    const char* Name;
    std::vector<std::uint8_t> File;
    const char* Message;
  } const cases[] = {
      {"Empty", {}, "Invalid bitmap: the data is shorter than a bitmap header"},
      {"OnlyTheFileHeader", std::vector<std::uint8_t>(BmpFile({}, 54)),
       "Invalid bitmap: the data is shorter than a bitmap header"},
      {"NotBm",
       [&] {
         auto f = BmpFile(good, 70);
         f[1] = 'A';
         return f;
       }(),
       "Invalid bitmap: the file does not start with BM"},
      {"OffsetPastTheEnd", BmpFile(good, 1000), "Invalid bitmap: the pixel data is incomplete"},
      {"OffsetAtTheEnd", BmpFile(good, static_cast<std::uint32_t>(14 + good.size())),
       "Invalid bitmap: the pixel data is incomplete"},
      {"HugeColourCountWithoutOffset",
       [&] {
         auto f = BmpFile(good, 0);
         // Offset 14 + 32 is biClrUsed. With no pixel offset, the table would have to hold this
         // many entries before the pixels.
         Put32(f, 14 + 32, 0xFFFFFFF0);
         return f;
       }(),
       "Invalid bitmap: the colour table is incomplete"},
      {"HeaderPastTheEnd",
       [&] {
         auto f = BmpFile(good, 70);
         // A 124-byte header claimed in a file too short to hold it.
         Put32(f, 14, 124);
         return f;
       }(),
       "Invalid bitmap: the header size is wrong"},
      {"HugePicture",
       [&] {
         auto f = BmpFile(good, 70);
         // 20000 x 20000 at 8 bits needs about 400 million bytes of pixels, far more than the file
         // holds.
         Put32(f, 14 + 4, 20000);
         Put32(f, 14 + 8, 20000);
         return f;
       }(),
       "Invalid bitmap: the pixel data is incomplete"},
  };
  for (const auto& c : cases) {
    TDibGraphic g;
    g.NewImage(1, 1, TImageFormat::ifTrueColor, nullptr, 0, 0);
    EXPECT_EQ(ErrorOf([&] { LoadBmpFile(g, c.File); }), c.Message) << c.Name;
    EXPECT_EQ(g.GetWidth(), 1) << c.Name;
  }
}

TEST(BmpFile, EmbeddedPicturesGoToTheDecoderGiven) {
  for (const std::uint32_t compression : {BI_JPEG, BI_PNG}) {
    // Bit count 0 with BI_JPEG or BI_PNG: the pixel bytes are a whole embedded picture, and only
    // biSizeImage of them belong to it.
    TTestDib d = MakeDib(7, 5, 0, compression);
    d.Header.biSizeImage = 4;
    d.Pixels = {'a', 'b', 'c', 'd', 'e', 'f'};  // the last two lie past biSizeImage
    const std::vector<std::uint8_t> file = BmpFile(d.Bytes(), 54);
    TDibGraphic g;
    // Without a decoder argument, embedded data is refused.
    EXPECT_EQ(ErrorOf([&] { LoadBmpFile(g, file); }), "Unsupported bitmap compression");

    std::vector<std::uint8_t> seen;
    std::uint32_t seenCompression = 0;
    LoadBmpFile(g, file,
                [&](std::uint32_t Compression, std::span<const std::uint8_t> Bytes, TDibGraphic& Into) {
                  seenCompression = Compression;
                  seen.assign(Bytes.begin(), Bytes.end());
                  Into.NewImage(7, 5, TImageFormat::ifTrueColor, nullptr, 0, 0);
                });
    EXPECT_EQ(seenCompression, compression);
    // Exactly biSizeImage bytes are passed on; the two bytes after them are not.
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(g.GetWidth(), 7);
  }
}

}  // namespace

}  // namespace tav
