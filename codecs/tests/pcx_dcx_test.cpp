/*
 * Checks the PCX and DCX codecs through in-memory streams. Pictures are saved with SaveBytes and
 * read back with LoadBytes, while files built by hand with MakePcx give the reader exact headers
 * and run-length data. Damaged versions of those files must either raise a given message or load
 * whatever was decoded. Real files under kData are decoded and, when ImageMagick's convert is
 * present, compared pixel by pixel with its result. The DCX tests build multi-page containers with
 * TThreePages and check the 4100-byte offset table: one little-endian offset per page from 4100
 * on, then zeros.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/dcx_graphic.h"
#include "codecs/pcx_graphic.h"
#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/palettes.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;
using testing_support::DecodeWithImageMagick;
using testing_support::MaxDifference;
using TBytes = std::vector<std::uint8_t>;

// Fixture names are appended to this folder, so every PCX and DCX fixture must sit in its pcx
// subfolder.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/pcx/";

// --- helpers ------------------------------------------------------------------------------


TBytes SaveBytes(TDibGraphic& Graphic) {
  // Every call starts from an empty stream, so the returned bytes are the saved file alone, header
  // first.
  TMemoryStream stream;
  Graphic.SaveToStream(stream);
  return stream.Bytes();
}

// The template lets one helper serve TPcxGraphic and TDcxGraphic. Page counts from 1, and a DCX
// loaded with Page 0 is rejected (see DcxHostileInput).
template <class T>
void LoadBytes(T& Graphic, const TBytes& Bytes, int Page = 1) {
  TMemoryStream stream(Bytes);
  Graphic.SingleLoadFromStream(stream, Page);
}

// Writes Value as a little-endian 16-bit word, the byte order of the PCX header fields: 0x1234
// becomes 0x34 then 0x12, and bits above 16 are dropped. Bytes must already reach At + 1.
void PutWord(TBytes& Bytes, std::size_t At, unsigned Value) {
  Bytes[At] = static_cast<std::uint8_t>(Value);
  Bytes[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}

// A little-endian 32-bit value written as two words, low word first, as the DCX table entries
// need.
void PutLong(TBytes& Bytes, std::size_t At, std::uint32_t Value) {
  PutWord(Bytes, At, Value & 0xFFFF);
  PutWord(Bytes, At + 2, Value >> 16);
}

// A PCX file made by hand: the header, Data as given (already encoded) and, when
// Marker is not 0, a trailing palette whose entry i is (i, 255 - i, i / 2).
TBytes MakePcx(int Bits, int Planes, int Width, int Height, int BytesPerLine, const TBytes& Data,
               int Marker = 0, int Version = 5) {
  // 128 zero bytes is the fixed PCX header. Several fields are left zero and tests poke them
  // afterwards: the window start (bytes 4 to 7), the resolution, the 48-byte header palette at 16
  // and the palette-info word at 68.
  TBytes file(128, 0);
  // Byte 0 is the manufacturer (10) and byte 2 the encoding (1, run-length); CanRead rejects any
  // other value of either.
  file[0] = 10;
  file[1] = static_cast<std::uint8_t>(Version);
  file[2] = 1;
  file[3] = static_cast<std::uint8_t>(Bits);
  // Bytes 8 and 10 hold the inclusive right and bottom edges, so a 2 x 2 picture stores 1 and 1.
  PutWord(file, 8, Width - 1);
  PutWord(file, 10, Height - 1);
  file[65] = static_cast<std::uint8_t>(Planes);
  PutWord(file, 66, BytesPerLine);
  file.insert(file.end(), Data.begin(), Data.end());
  // The marker byte is written as given. Tests supply 12 for a trailer the reader uses, 10 for one
  // read as 6-bit components, or another value it ignores. Entry 3, for instance, is (3, 252, 1).
  if (Marker != 0) {
    file.push_back(static_cast<std::uint8_t>(Marker));
    for (int i = 0; i < 256; ++i)
      file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i / 2)});
  }
  return file;
}

// ImageMagick shows the set bits of 1-bit files as black, whatever the header and trailing
// palettes say (entry 1 white), against the ink-on-paper look of the signature in pil184
// and the files we write; those are compared with its picture negated.
const char* const kImageMagickOneBit = "-negate";

// --- PCX writer and reader together ---------------------------------------------------------

struct TRoundTripCase {
  // Name becomes the gtest parameter suffix, so it must stay a valid identifier.
  const char* Name;
  // Saved is the format built and Loaded the one expected back: 16-level pictures are expected to
  // return as their 256-level forms.
  TImageFormat Saved;
  TImageFormat Loaded;
  int Width, Height;
};

class PcxRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(PcxRoundTrip, KeepsEveryPixelAndTheResolution) {
  const TRoundTripCase& c = GetParam();
  TPcxGraphic original;
  // The seed comes from the size, so each case gets its own fixed picture: 10 x 7 gives seed 317.
  MakeRandomPicture(original, c.Saved, c.Width, c.Height, static_cast<unsigned>(c.Width * 31 + c.Height));
  const TBytes file = SaveBytes(original);
  TPcxGraphic copy;
  LoadBytes(copy, file);
  EXPECT_EQ(copy.ImageFormat(), c.Loaded);
  // 150 x 72 dpi matches the header words at 12 and 14 checked in
  // HeaderAndTrailingPaletteAreAsWritten.
  EXPECT_EQ(copy.XDotsPerInch(), 150);
  EXPECT_EQ(copy.YDotsPerInch(), 72);
  ExpectSameColours(original, copy);
}

using enum TImageFormat;
// Widths of 1, 10 and 33 give 1-bit lines that end partway through a byte. The other one-wide
// cases hold a single pixel per plane. The lambda turns each Name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PcxRoundTrip,
    ::testing::Values(TRoundTripCase{"BlackWhite10Wide", ifBlackWhite, ifBlackWhite, 10, 7},
                      TRoundTripCase{"BlackWhite1Wide", ifBlackWhite, ifBlackWhite, 1, 5},
                      TRoundTripCase{"BlackWhite33Wide", ifBlackWhite, ifBlackWhite, 33, 9},
                      TRoundTripCase{"Gray16BecomesGray256", ifGray16, ifGray256, 13, 6},
                      TRoundTripCase{"Gray16OneWide", ifGray16, ifGray256, 1, 4},
                      TRoundTripCase{"Color16BecomesColor256", ifColor16, ifColor256, 17, 5},
                      TRoundTripCase{"Color16OneWide", ifColor16, ifColor256, 1, 3},
                      TRoundTripCase{"Gray256", ifGray256, ifGray256, 31, 8},
                      TRoundTripCase{"Gray256OneWide", ifGray256, ifGray256, 1, 2},
                      TRoundTripCase{"Color256OddWidth", ifColor256, ifColor256, 37, 11},
                      TRoundTripCase{"Color256OneWide", ifColor256, ifColor256, 1, 6},
                      TRoundTripCase{"TrueColorOddWidth", ifTrueColor, ifTrueColor, 29, 10},
                      TRoundTripCase{"TrueColorOneWide", ifTrueColor, ifTrueColor, 1, 7}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PcxWriter, HeaderAndTrailingPaletteAreAsWritten) {
  TPcxGraphic bw;
  MakeRandomPicture(bw, ifBlackWhite, 10, 3, 1);
  const TBytes file = SaveBytes(bw);
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 1);
  // The window edges are inclusive: a 10 x 3 picture stores 9 and 2.
  EXPECT_EQ(file[8] | file[9] << 8, 9);
  EXPECT_EQ(file[10] | file[11] << 8, 2);
  EXPECT_EQ(file[12] | file[13] << 8, 150);
  EXPECT_EQ(file[14] | file[15] << 8, 72);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(file[66] | file[67] << 8, 2);  // ceil(10 / 8)
  // Palette info 1 is the value under which the reader ignores the header palette of a 1-bit file
  // (see BlackWhiteIgnoresTheHeaderPaletteWhenPaletteInfoIs1).
  EXPECT_EQ(file[68] | file[69] << 8, 1);
  // Black-and-white pictures carry the palette trailer too: black, white, zeros.
  ASSERT_GT(file.size(), 128u + 769u);
  // The trailer is marker byte 12 followed by 768 palette bytes at the very end. The assertion
  // above keeps this subtraction from wrapping or pointing into the header.
  const std::size_t trailer = file.size() - 769;
  EXPECT_EQ(file[trailer], 12);
  EXPECT_EQ(TBytes(file.begin() + trailer + 1, file.begin() + trailer + 7), (TBytes{0, 0, 0, 255, 255, 255}));
  // The last byte is the blue of entry 255, which is zero.
  EXPECT_EQ(file.back(), 0);

  // An odd 8-bit width is not rounded up; true colour has three planes and no trailer.
  TPcxGraphic colour;
  MakeRandomPicture(colour, ifTrueColor, 5, 1, 2);
  const TBytes trueFile = SaveBytes(colour);
  EXPECT_EQ(trueFile[3], 8);
  EXPECT_EQ(trueFile[65], 3);
  EXPECT_EQ(trueFile[66] | trueFile[67] << 8, 5);
  // Five pixels in three planes make 15 raw bytes, and run-length coding at worst doubles them.
  // Any size within 128 + 30 therefore leaves no room for a 769-byte trailer.
  EXPECT_LE(trueFile.size(), 128u + 2 * 15);
}

// Our reader takes bit 1 of a 1-bit file as white whatever the palette: the writer gives
// bit 1 to the brighter palette entry, so a {white, black} picture is not read back
// inverted; the trailing palette lists the darker entry first. ImageMagick sees the bits
// as written.
TEST(PcxWriter, OneBitPixelsAreWrittenByBrightness) {
  struct Case {
    const char* Name;
    TPaletteEntry Entry0, Entry1;
    bool WhiteIs0;
  };
  // Brightness decides the expected bit: yellow beats navy and light grey beats dark red. WhiteIs0
  // is true exactly when entry 0 is the brighter entry.
  const Case cases[] = {{"white, black", {255, 255, 255, 0}, {0, 0, 0, 0}, true},
                        {"black, white", {0, 0, 0, 0}, {255, 255, 255, 0}, false},
                        {"yellow, navy", {250, 240, 20, 0}, {10, 20, 120, 0}, true},
                        {"dark red, light grey", {120, 0, 0, 0}, {200, 200, 200, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMaxLogPalette palette{};
    palette.palVersion = kPaletteVersion;
    palette.palNumEntries = 2;
    palette.palPalEntry[0] = c.Entry0;
    palette.palPalEntry[1] = c.Entry1;
    TPcxGraphic picture;
    picture.NewImage(21, 6, ifBlackWhite, &palette, 0, 0);
    int whites = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 21; ++x) {
        // For example, (0, 0) gives 0 and takes index 1, while (1, 0) gives 7 and takes index 0.
        const int index = (x * 7 + y * 3) % 8 == 0 ? 1 : 0;  // mostly entry 0
        picture.SetPaletteIndex(x, y, static_cast<std::uint8_t>(index));
        // Counts the pixels expected to read back white: index 0 when entry 0 is the brighter,
        // index 1 otherwise.
        whites += (index == 0) == c.WhiteIs0 ? 1 : 0;
      }
    const TBytes file = SaveBytes(picture);
    TPcxGraphic back;
    LoadBytes(back, file);
    int backWhites = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 21; ++x) {
        const bool white = back.GetRGB(x, y) == MakeRgb(255, 255, 255);
        EXPECT_EQ(white, (picture.GetPaletteIndex(x, y) == 0) == c.WhiteIs0) << x << "," << y;
        backWhites += white ? 1 : 0;
      }
    EXPECT_EQ(backWhites, whites);
    // 768 bytes before the end is the first trailer entry, which must be the darker palette
    // colour.
    const std::size_t trailer = file.size() - 768;
    const TPaletteEntry& darker = c.WhiteIs0 ? c.Entry1 : c.Entry0;
    EXPECT_EQ(TBytes(file.begin() + trailer, file.begin() + trailer + 3),
              (TBytes{darker.peRed, darker.peGreen, darker.peBlue}));

    // The file is put on disk only for ImageMagick, and it is removed before the skip check so it
    // goes either way.
    const std::string saved = CreateTempFile("pcxbw", "pcx");
    TMemoryStream(file).SaveToFile(saved);
    const auto other = DecodeWithImageMagick(saved, kImageMagickOneBit);
    std::remove(saved.c_str());
    if (!other) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // back has already been checked against the palette rules, so matching it with the negated
    // ImageMagick picture checks the written bits too.
    EXPECT_EQ(MaxDifference(back, *other), 0);
  }
}

// One 8-bit line of Count copies of Value and then one different byte.
struct TRunCase {
  int Count;
  int Value;
  TBytes Encoded;
};

TEST(PcxWriter, LongRunsAreSplitInto63AndNeverCrossTheRow) {
  // A count above 63 takes a full run byte of 255 (192 + 63) plus the remainder. A remainder of
  // one is a literal byte unless it is 192 or more: for 64 x 200, the lone 200 and the final 201
  // each need a count byte of 193.
  const TRunCase cases[] = {
      {63, 7, {255, 7, 8}},
      {64, 7, {255, 7, 7, 8}},
      {64, 200, {255, 200, 193, 200, 193, 201}},
      {126, 7, {255, 7, 255, 7, 8}},
      {1, 192, {193, 192, 193, 193}},  // a literal byte of 192 or more needs a count
      {1, 191, {191, 193, 192}},       // and 192 itself is written as (193, 192)
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " x " << c.Value);
    TPcxGraphic picture;
    // Both lines are identical, and each must start a fresh encoding. The expected data is Encoded
    // twice, with no run spanning the line end.
    picture.NewImage(c.Count + 1, 2, ifGray256, nullptr, 0, 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < c.Count; ++x) picture.SetPaletteIndex(x, y, static_cast<std::uint8_t>(c.Value));
      picture.SetPaletteIndex(c.Count, y, static_cast<std::uint8_t>(c.Value + 1));
    }
    const TBytes file = SaveBytes(picture);
    TBytes twoLines = c.Encoded;
    twoLines.insert(twoLines.end(), c.Encoded.begin(), c.Encoded.end());
    // 128 header bytes, then both encoded lines, then the 769-byte trailer of an 8-bit palette
    // file, with nothing in between.
    ASSERT_EQ(file.size(), 128 + twoLines.size() + 769);
    EXPECT_EQ(TBytes(file.begin() + 128, file.begin() + 128 + twoLines.size()), twoLines);
    TPcxGraphic copy;
    LoadBytes(copy, file);
    ExpectSameColours(picture, copy);
  }
}

TEST(PcxWriter, TrueColourPlanesEndingIn192AreEncodedPerPlane) {
  TPcxGraphic picture;
  picture.NewImage(2, 1, ifTrueColor, nullptr, 0, 0);
  picture.SetRGB(0, 0, MakeRgb(1, 2, 3));
  picture.SetRGB(1, 0, MakeRgb(192, 192, 4));
  const TBytes file = SaveBytes(picture);
  // Each plane is coded on its own. R is 1, 192 and G is 2, 192, where each 192 takes a count byte
  // of 193; B is the literals 3 and 4.
  EXPECT_EQ(TBytes(file.begin() + 128, file.end()), (TBytes{1, 193, 192, 2, 193, 192, 3, 4}));
  TPcxGraphic copy;
  LoadBytes(copy, file);
  ExpectSameColours(picture, copy);
}

TEST(PcxWriter, RefusesWhatTheHeaderCannotHold) {
  TPcxGraphic empty;
  TMemoryStream stream;
  // Saving an empty picture raises, and so does the oversized save below. Neither writes to the
  // stream, as the final size check shows.
  EXPECT_THROW(empty.SaveToStream(stream), EQuorrantError);
  TPcxGraphic wide;
  wide.NewImage(65536, 1, ifBlackWhite, nullptr, 0, 0);
  try {
    wide.SaveToStream(stream);
    FAIL() << "a 65536-pixel line was written";
  } catch (const EQuorrantError& e) {
    // Checked through what() so the exact message is pinned, not only the exception type.
    EXPECT_STREQ(e.what(), "The picture is too large for the PCX format");
  }
  EXPECT_EQ(stream.Size(), 0);
}

// --- PCX reader -------------------------------------------------------------------------------

TEST(PcxReader, EightBitPaletteRules) {
  const TBytes pixels = {0, 1, 2, 255};
  struct Case {
    const char* Name;
    int Marker, Version;
    TImageFormat Format;
    TRgb Colour3;  // of the pixel with index 255
  };
  // Entry 255 of MakePcx's trailer is (255, 0, 127). Marker 12 uses it as it stands, and marker 10
  // turns both 255 and 127 into 252 while 0 stays 0. Without a usable trailer the reader falls
  // back to grey, where index 255 is white.
  const Case cases[] = {
      {"marker 12", 12, 5, ifColor256, MakeRgb(255, 0, 127)},
      {"marker 10 holds 6-bit components", 10, 5, ifColor256, MakeRgb(252, 0, 252)},
      {"version 3 has no trailer: grey", 12, 3, ifGray256, MakeRgb(255, 255, 255)},
      {"no trailer: grey", 0, 5, ifGray256, MakeRgb(255, 255, 255)},
      {"another marker: grey", 11, 5, ifGray256, MakeRgb(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // 193 is a run of one, so the four pixels are indexes 0, 1, 2 and 255.
    TBytes data = {0, 1, 2, 193, 255};
    TPcxGraphic picture;
    LoadBytes(picture, MakePcx(8, 1, 4, 1, 4, data, c.Marker, c.Version));
    EXPECT_EQ(picture.ImageFormat(), c.Format);
    // The palette keeps 256 entries in every case, grey or not.
    EXPECT_EQ(picture.Palette().palNumEntries, 256);
    EXPECT_EQ(picture.GetRGB(3, 0), c.Colour3);
    EXPECT_EQ(picture.GetPaletteIndex(2, 0), 2);
  }
  // A trailer that is the grey ramp gives a grey picture.
  TBytes ramp = MakePcx(8, 1, 1, 1, 1, {5}, 0);
  ramp.push_back(12);
  for (int i = 0; i < 256; ++i) ramp.insert(ramp.end(), 3, static_cast<std::uint8_t>(i));
  TPcxGraphic grey;
  LoadBytes(grey, ramp);
  EXPECT_EQ(grey.ImageFormat(), ifGray256);
}

TEST(PcxReader, SixteenColourLayoutsUseTheHeaderPalette) {
  // 1 bit x 4 planes, 3 pixels wide (odd): pixel values 1, 14, 15.
  //   plane 0 (bit 0): 1 0 1 -> 0xA0;  plane 1: 0 1 1 -> 0x60
  //   plane 2:         0 1 1 -> 0x60;  plane 3: 0 1 1 -> 0x60
  TBytes planar = MakePcx(1, 4, 3, 1, 1, {0xA0, 0x60, 0x60, 0x60});
  for (int i = 0; i < 16; ++i) {
    // Header palette entry i becomes (10 i, i, 0), so pixel value 15 reads as (150, 15, 0).
    planar[16 + i * 3] = static_cast<std::uint8_t>(i * 10);
    planar[17 + i * 3] = static_cast<std::uint8_t>(i);
    planar[18 + i * 3] = 0;
  }
  TPcxGraphic picture;
  LoadBytes(picture, planar);
  EXPECT_EQ(picture.ImageFormat(), ifColor16);
  EXPECT_EQ(picture.Palette().palNumEntries, 16);
  EXPECT_EQ(picture.GetPaletteIndex(0, 0), 1);
  EXPECT_EQ(picture.GetPaletteIndex(1, 0), 14);
  EXPECT_EQ(picture.GetPaletteIndex(2, 0), 15);
  EXPECT_EQ(picture.GetRGB(2, 0), MakeRgb(150, 15, 0));

  // 4 bits x 1 plane with the grey ramp in the header: grey.
  TBytes packed = MakePcx(4, 1, 2, 1, 1, {0x3C});
  // Each of the three components of entry i is i * 17. 0x3C holds pixel values 3 and 12, which
  // give 51 and 204.
  for (int i = 0; i < 48; ++i) packed[16 + i] = static_cast<std::uint8_t>(i / 3 * 17);
  LoadBytes(picture, packed);
  EXPECT_EQ(picture.ImageFormat(), ifGray16);
  EXPECT_EQ(picture.GetRGB(0, 0), MakeRgb(51, 51, 51));
  EXPECT_EQ(picture.GetRGB(1, 0), MakeRgb(204, 204, 204));
}

TEST(PcxReader, BlackWhiteIgnoresTheHeaderPaletteWhenPaletteInfoIs1) {
  // 0x0F makes pixels 0 to 3 bit 0 and pixels 4 to 7 bit 1.
  TBytes file = MakePcx(1, 1, 8, 1, 1, {0x0F});
  // Entries 0 and 1 of the header palette are both grey 90, which shows up only if the reader uses
  // them.
  for (int i = 16; i < 22; ++i) file[i] = 90;  // grey and grey
  PutWord(file, 68, 1);
  TPcxGraphic picture;
  LoadBytes(picture, file);
  EXPECT_EQ(picture.ImageFormat(), ifBlackWhite);
  EXPECT_EQ(picture.GetRGB(0, 0), MakeRgb(0, 0, 0));
  EXPECT_EQ(picture.GetRGB(7, 0), MakeRgb(255, 255, 255));
  PutWord(file, 68, 2);  // now the header's entries count
  LoadBytes(picture, file);
  EXPECT_EQ(picture.GetRGB(7, 0), MakeRgb(90, 90, 90));
}

TEST(PcxReader, RunsGoOnIntoTheNextLineAndStopAtThePictureEnd) {
  // 3 x 3 true colour is 27 bytes: one run of 30 fills it and the rest is dropped.
  TPcxGraphic picture;
  LoadBytes(picture, MakePcx(8, 3, 3, 3, 3, {192 + 30, 77, 5, 6}));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.GetRGB(x, y), MakeRgb(77, 77, 77));
}

// --- hostile PCX input ----------------------------------------------------------------------

struct THostile {
  const char* Name;
  // Each case builds its bytes when asked, usually from a copy of the shared small file.
  std::function<TBytes()> Make;
  // Either the expected what() text, or the tag "EOutOfResources" for that exception type, whose
  // message is not checked.
  const char* Error;  // nullptr: loads
  // The expected size after a successful load.
  int Width = 0, Height = 0;
};

// File is taken by value, so each call edits a copy and the source stays intact.
TBytes WithWord(TBytes File, std::size_t At, unsigned Value) {
  PutWord(File, At, Value);
  return File;
}

TEST(PcxHostileInput, FailsWithTheRightTextOrLoadsWhatWasDecoded) {
  // A valid 2 x 2 8-bit file with four literal bytes and no trailer; every damaged case starts
  // from it.
  const TBytes small = MakePcx(8, 1, 2, 2, 2, {1, 2, 3, 4});
  const THostile cases[] = {
      {"empty", [] { return TBytes{}; }, "Invalid PCX file header"},
      {"header of 127 bytes", [&] { return TBytes(small.begin(), small.begin() + 127); },
       "Invalid PCX file header"},
      {"manufacturer 11",
       [&] {
         auto f = small;
         f[0] = 11;
         return f;
       },
       "Invalid PCX file header"},
      {"2 bits x 1 plane",
       [&] {
         auto f = small;
         f[3] = 2;
         return f;
       },
       "Invalid PCX file header"},
      {"8 bits x 2 planes",
       [&] {
         auto f = small;
         f[65] = 2;
         return f;
       },
       "Invalid PCX file header"},
      {"65536 x 65536",
       [&] {
         // Both edges at 65535 mean a 65536 x 65536 picture, which must fail on allocation rather
         // than on the header.
         auto f = WithWord(small, 8, 65535);
         return WithWord(f, 10, 65535);
       },
       "EOutOfResources"},
      {"window reversed",
       [&] {
         // A left edge of 10 lies past the right edge of 1.
         auto f = WithWord(small, 4, 10);
         return f;
       },
       "EOutOfResources"},
      {"data cut after three bytes", [&] { return TBytes(small.begin(), small.end() - 1); }, nullptr, 2, 2},
      {"no data at all", [&] { return TBytes(small.begin(), small.begin() + 128); }, nullptr, 2, 2},
      {"run count without its value", [] { return MakePcx(8, 1, 2, 2, 2, {200}); }, nullptr, 2, 2},
      {"BytesPerLine 65535 on 1 pixel",
       [] {
         // 255 is a run of 63 copies of 0x7F, followed by a lone 0x80. That is far less than 65535
         // lines need, yet the picture still loads at full size.
         return MakePcx(1, 1, 1, 65535, 65535, {255, 0x7F, 0x80});
       },
       nullptr, 1, 65535},
      {"BytesPerLine 0",
       [] {
         // BytesPerLine 0 with three planes: the loader still gives a 4 x 4 picture from three
         // bytes.
         return MakePcx(8, 3, 4, 4, 0, {1, 2, 3});
       },
       nullptr, 4, 4},
      {"BytesPerLine short for 4 planes", [] { return MakePcx(1, 4, 20, 2, 1, TBytes(8, 0xFF)); }, nullptr,
       20, 2},
      {"BytesPerLine long for 3 planes", [] { return MakePcx(8, 3, 2, 2, 300, TBytes(50, 9)); }, nullptr, 2,
       2},
  };
  for (const THostile& c : cases) {
    SCOPED_TRACE(c.Name);
    TPcxGraphic picture;
    // A 3 x 3 picture made beforehand shows whether a rejected header left it unchanged.
    picture.NewImage(3, 3, ifGray256, nullptr, 0, 0);
    try {
      LoadBytes(picture, c.Make());
      EXPECT_EQ(c.Error, nullptr) << "loaded";
      EXPECT_EQ(picture.GetWidth(), c.Width);
      EXPECT_EQ(picture.GetHeight(), c.Height);
    } catch (const EInvalidGraphic& e) {
      // When Error is nullptr this comparison fails, so an unexpected EInvalidGraphic is reported
      // too. Other exception types escape and fail the test.
      EXPECT_STREQ(c.Error, e.what());
      EXPECT_EQ(picture.GetWidth(), 3) << "a bad header changed the picture";
    } catch (const EOutOfResources&) {
      EXPECT_STREQ(c.Error, "EOutOfResources");
    }
  }
}

TEST(PcxHostileInput, CutDataKeepsTheDecodedPartAndLeavesTheRestWhite) {
  // 16 x 3 black and white: the first line and half of the second arrive, all black.
  TBytes file = MakePcx(1, 1, 16, 3, 2, {0, 0, 0});
  // Palette info 1 makes bit 0 black even though the header palette is all zeros.
  PutWord(file, 68, 1);
  TPcxGraphic picture;
  LoadBytes(picture, file);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(picture.GetRGB(x, 0), MakeRgb(0, 0, 0));
    EXPECT_EQ(picture.GetRGB(x, 1), x < 8 ? MakeRgb(0, 0, 0) : MakeRgb(255, 255, 255));
    EXPECT_EQ(picture.GetRGB(x, 2), MakeRgb(255, 255, 255));
  }
}

TEST(PcxCanRead, LooksAtManufacturerVersionEncodingAndBitsOnly) {
  // An 8-bit 2 x 2 header without data; each case changes one byte of a copy.
  const TBytes good = MakePcx(8, 1, 2, 2, 2, {});
  struct Case {
    std::size_t At;
    int Value;
    bool Expected;
  };
  // Versions 0 and 4 pass while 1 and 6 fail, and the encoding must be 1. Bits 2 passes even
  // though the loader rejects that layout (see TwoBitPackedFilePassesCanReadButIsRejected).
  const Case cases[] = {{0, 10, true}, {0, 11, false}, {1, 0, true},  {1, 1, false},
                        {1, 4, true},  {1, 6, false},  {2, 0, false}, {3, 2, true},
                        {3, 3, false}, {3, 24, false}, {65, 7, true}};  // the plane count is not looked at
  for (const Case& c : cases) {
    TBytes file = good;
    file[c.At] = static_cast<std::uint8_t>(c.Value);
    TMemoryStream stream(file);
    stream.SetPosition(0);
    EXPECT_EQ(TPcxGraphic::CanRead(stream), c.Expected) << "byte " << c.At << " = " << c.Value;
    // CanRead must put the stream back where it started, whether it passes or fails.
    EXPECT_EQ(stream.Position(), 0);
  }
  TMemoryStream shortStream(TBytes(good.begin(), good.begin() + 127));
  // 127 bytes cannot hold the header, so this fails even though the leading bytes are valid.
  EXPECT_FALSE(TPcxGraphic::CanRead(shortStream));
}

// --- real PCX files ---------------------------------------------------------------------------


struct TFixture {
  const char* File;
  int Width, Height;
  TImageFormat Format;
  // Extra options passed to ImageMagick; the 1-bit fixture uses kImageMagickOneBit.
  const char* ImageMagickOptions = "";
};

TEST(PcxFixtures, DecodeLikeImageMagick) {
  const TFixture fixtures[] = {
      {"ega-4planes.pcx", 127, 64, ifColor16},
      {"kde-indexed8.pcx", 32, 32, ifColor256},
      {"pil184-1bit.pcx", 447, 144, ifBlackWhite, kImageMagickOneBit},
  };
  for (const TFixture& f : fixtures) {
    SCOPED_TRACE(f.File);
    TPcxGraphic picture;
    picture.LoadFromFile(kData + f.File);
    EXPECT_EQ(picture.GetWidth(), f.Width);
    EXPECT_EQ(picture.GetHeight(), f.Height);
    EXPECT_EQ(picture.ImageFormat(), f.Format);
    const auto expected = DecodeWithImageMagick(kData + f.File, f.ImageMagickOptions);
    // A missing ImageMagick skips only the comparison for this file; the size and format checks
    // above have already run.
    if (!expected) {
      std::cout << "ImageMagick is absent; " << f.File << " not compared\n";
      continue;
    }
    EXPECT_EQ(MaxDifference(picture, *expected), 0);
  }
}

TEST(PcxFixtures, TwoBitPackedFilePassesCanReadButIsRejected) {
  TMemoryStream stream;
  stream.LoadFromFile(kData + "cga-2bit-packed.pcx");
  stream.SetPosition(0);
  // Byte 3 is 2 in this file, which CanRead accepts and the loader does not.
  EXPECT_TRUE(TPcxGraphic::CanRead(stream));
  TPcxGraphic picture;
  try {
    picture.SingleLoadFromStream(stream, 1);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Invalid PCX file header");
  }
}

// --- DCX --------------------------------------------------------------------------------------

std::uint32_t LongAt(const TBytes& Bytes, std::size_t At) {
  // A little-endian 32-bit read. The top byte is widened to uint32_t before the shift by 24, so a
  // byte of 128 or more does not shift into the sign bit of an int.
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 |
         static_cast<std::uint32_t>(Bytes[At + 3]) << 24;
}

// A container of pages of three depths, each with its own palette.
struct TThreePages {
  // The pages are 9 x 4 black and white, 5 x 6 with 256 colours and 7 x 3 true colour, each from
  // its own seed.
  TDcxGraphic Pages[3];
  TMemoryStream Stream;
  TThreePages() {
    MakeRandomPicture(Pages[0], ifBlackWhite, 9, 4, 1);
    MakeRandomPicture(Pages[1], ifColor256, 5, 6, 2);
    MakeRandomPicture(Pages[2], ifTrueColor, 7, 3, 3);
    // Appending to an empty stream writes the table and the first page, as
    // SaveWritesTheTableAndOnePcxFile shows. Each later append adds its page and fills the next
    // slot.
    for (TDcxGraphic& page : Pages) page.AppendToStream(Stream);
  }
};

TEST(DcxWriter, SaveWritesTheTableAndOnePcxFile) {
  TDcxGraphic picture;
  MakeRandomPicture(picture, ifColor256, 6, 4, 9);
  const TBytes file = SaveBytes(picture);
  TPcxGraphic asPcx;
  // Same format, size and seed as above, so both pictures match, and these PCX bytes are what the
  // DCX must embed.
  MakeRandomPicture(asPcx, ifColor256, 6, 4, 9);
  const TBytes pcx = SaveBytes(asPcx);
  // 4100 is the 4-byte magic plus 1024 four-byte slots.
  ASSERT_EQ(file.size(), 4100 + pcx.size());
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 4), (TBytes{0xB1, 0x68, 0xDE, 0x3A}));
  EXPECT_EQ(LongAt(file, 4), 4100u);
  // Only the first slot is used; the other 1023 slots are zero.
  EXPECT_EQ(TBytes(file.begin() + 8, file.begin() + 4100), TBytes(4092, 0));
  EXPECT_EQ(TBytes(file.begin() + 4100, file.end()), pcx);

  TMemoryStream empty;
  picture.AppendToStream(empty);
  // Appending to an empty stream gives the same bytes as SaveToStream.
  EXPECT_EQ(empty.Bytes(), file);
}

TEST(DcxRoundTrip, PagesOfDifferentDepthsKeepTheirOwnPalettes) {
  TThreePages c;
  const TBytes file = c.Stream.Bytes();
  EXPECT_EQ(LongAt(file, 4), 4100u);
  // Page 2 starts after page 1's bytes, and the fourth slot at byte 16 is still zero after three
  // pages.
  EXPECT_GT(LongAt(file, 8), 4100u);
  EXPECT_EQ(LongAt(file, 16), 0u);
  TDcxGraphic reader;
  TMemoryStream stream(file);
  EXPECT_EQ(reader.GetImageCount(stream), 3);
  // Counting pages must leave the stream at its start.
  EXPECT_EQ(stream.Position(), 0);
  const TImageFormat formats[] = {ifBlackWhite, ifColor256, ifTrueColor};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    TDcxGraphic copy;
    LoadBytes(copy, file, page);
    EXPECT_EQ(copy.ImageFormat(), formats[page - 1]);
    ExpectSameColours(c.Pages[page - 1], copy);
  }
  // Through the common load, image 0 gives one frame per page.
  TDcxGraphic all;
  // ImageToLoad 0 with MultiLoad asks for every page. Frames are numbered from 1 here, so frame 2
  // is the second page.
  all.ImageToLoad = 0;
  all.MultiLoad = true;
  stream.SetPosition(0);
  all.LoadFromStream(stream);
  ASSERT_EQ(all.FrameCount(), 3);
  ExpectSameColours(c.Pages[1], all.GetFrame(2));
}

TEST(DcxWriter, TheTableHolds1023PagesAndAFullTableLeavesTheStreamAlone) {
  TDcxGraphic page;
  page.NewImage(1, 1, ifBlackWhite, nullptr, 0, 0);
  TMemoryStream stream;
  page.SaveToStream(stream);
  // One page from SaveToStream plus 1022 appends fill 1023 slots. Of the 1024 slots, the last
  // stays zero.
  for (int i = 0; i < 1022; ++i) page.AppendToStream(stream);
  stream.SetPosition(0);
  EXPECT_EQ(page.GetImageCount(stream), 1023);
  const TBytes before = stream.Bytes();
  try {
    page.AppendToStream(stream);
    FAIL() << "page 1024 was added";
  } catch (const EDcxError& e) {
    EXPECT_STREQ(e.what(), "The DCX file header is full");
  }
  // The refused append writes nothing, and page 1023 still loads from the saved bytes.
  EXPECT_EQ(stream.Bytes(), before);
  TDcxGraphic last;
  LoadBytes(last, before, 1023);
  EXPECT_EQ(last.GetWidth(), 1);
}

TEST(DcxWriter, AppendOfAnEmptyPictureLeavesTheStreamAlone) {
  TThreePages c;
  const TBytes before = c.Stream.Bytes();
  TDcxGraphic empty;
  // Refused before any byte is written, so the table keeps its three entries.
  EXPECT_THROW(empty.AppendToStream(c.Stream), EQuorrantError);
  EXPECT_EQ(c.Stream.Bytes(), before);
}

TEST(DcxFixtures, ThreePagesDecodeLikeImageMagick) {
  const std::string file = kData + "three-pages.dcx";
  TDcxGraphic reader;
  TMemoryStream stream;
  stream.LoadFromFile(file);
  ASSERT_EQ(reader.GetImageCount(stream), 3);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    TDcxGraphic picture;
    picture.SingleLoadFromFile(file, page);
    EXPECT_FALSE(picture.IsEmpty());
    // Page 1 is the 1-bit signature, 2 and 3 are 8-bit.
    const auto expected = DecodeWithImageMagick(file + "[" + std::to_string(page - 1) + "]",
                                                page == 1 ? kImageMagickOneBit : "");
    if (!expected) {
      std::cout << "ImageMagick is absent; page " << page << " not compared\n";
      continue;
    }
    EXPECT_EQ(MaxDifference(picture, *expected), 0);
  }
}

TEST(DcxHostileInput, FailsWithTheRightText) {
  TThreePages c;
  const TBytes good = c.Stream.Bytes();
  // Copies the good file with one 32-bit field replaced; bytes 4, 8 and 12 hold the offsets of
  // pages 1, 2 and 3.
  const auto with = [&](std::size_t At, std::uint32_t Value) {
    TBytes f = good;
    PutLong(f, At, Value);
    return f;
  };
  const char* const notValid = "The DCX file header is not valid";
  struct Case {
    const char* Name;
    TBytes File;
    int Page;
    const char* Error;
  };
  TBytes damagedPage = good;
  // Byte 4100 is page 1's manufacturer byte, and 11 makes its PCX header invalid.
  damagedPage[4100] = 11;
  // The table is checked as a whole: "same offset twice" breaks page 2's entry, yet loading page 1
  // fails. "page cut to its header" moves page 2 to 4200, so page 1 is bounded at 100 bytes, short
  // of its own header.
  const Case cases[] = {
      {"3 bytes", TBytes(good.begin(), good.begin() + 3), 1, "Stream read error"},
      {"wrong magic", with(0, 987654320), 1, notValid},
      {"table cut short", TBytes(good.begin(), good.begin() + 10), 1, notValid},
      {"page beyond the last", good, 4, notValid},
      {"page 0", good, 0, notValid},
      {"offset inside the table", with(4, 4096), 1, notValid},
      {"offset past the end", with(12, static_cast<std::uint32_t>(good.size())), 3, notValid},
      {"offsets not ascending", with(8, 4000), 2, notValid},
      {"same offset twice", with(8, 4100), 1, notValid},
      {"page cut to its header", with(8, 4100 + 100), 1, "Invalid PCX file header"},
      {"damaged page", damagedPage, 1, "Invalid PCX file header"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TDcxGraphic picture;
    try {
      LoadBytes(picture, k.File, k.Page);
      FAIL() << "loaded";
    } catch (const Exception& e) {
      // Exception is caught as the common base, so any of the codecs' errors is judged by its text
      // alone.
      EXPECT_STREQ(e.what(), k.Error);
    }
  }
  // The count reads the whole table and restores the position, also when it fails.
  TDcxGraphic counter;
  // An offset of 1 for page 2 points into the magic number.
  TMemoryStream bad(with(8, 1));
  bad.SetPosition(0);
  EXPECT_THROW(counter.GetImageCount(bad), EDcxError);
  EXPECT_EQ(bad.Position(), 0);
}

TEST(DcxCanRead, TheMagicNumberOnly) {
  TMemoryStream good(TBytes{0xB1, 0x68, 0xDE, 0x3A});
  TMemoryStream bad(TBytes{0xB1, 0x68, 0xDE, 0x3B});
  TMemoryStream shortStream(TBytes{0xB1, 0x68, 0xDE});
  EXPECT_TRUE(TDcxGraphic::CanRead(good));
  EXPECT_FALSE(TDcxGraphic::CanRead(bad));
  EXPECT_FALSE(TDcxGraphic::CanRead(shortStream));
  // Only four bytes decide, and the stream must be left where it started.
  EXPECT_EQ(good.Position(), 0);
}

}  // namespace
}  // namespace tav
