/*
 * Checks the PPM codec's writer byte for byte in every format and in both plain (pmAscii) and raw
 * (pmBinary) modes. That covers how grey and two-colour palettes become samples, how plain text
 * lines wrap, and how output reaches the stream in 4096-byte writes. Reading runs after FreeImage
 * is bound once per suite. Loaded files are compared with ImageMagick, with what the codec itself
 * wrote, and with what FreeImage decodes alone. Malformed, truncated or oversized files must
 * raise. Pictures are built from palette and pixel lists by MakePicture and saved to strings by
 * Save.
 */
#include "codecs/ppm_graphic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "freeimage/freeimage_bridge.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/tests/image_magick.h"
#include "imaging/palettes.h"

namespace tav {
namespace {

const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";
// Every file the codec writes carries this line right after the magic line, so the expected texts
// splice it in.
const std::string kComment = "# Created By Quorrant Image Library\n";

using TColors = std::vector<TRgb>;

TMaxLogPalette MakePalette(const TColors& Colors) {
  // palVersion is 0x300 and each entry's flag byte is 0; the entry count is the size of Colors.
  TMaxLogPalette palette{};
  palette.palVersion = 0x300;
  palette.palNumEntries = static_cast<std::uint16_t>(Colors.size());
  for (std::size_t i = 0; i < Colors.size(); ++i)
    palette.palPalEntry[i] = TPaletteEntry{Colors[i].Red, Colors[i].Green, Colors[i].Blue, 0};
  return palette;
}

TColors Greys(std::initializer_list<int> Levels) {
  TColors colors;
  for (int l : Levels) colors.push_back(MakeRgb(l, l, l));
  return colors;
}

// Count must be at least 2. The step is 255 / (Count - 1) in whole numbers, so 16 levels step by
// 17, 4 by 85 and 256 by 1. MinIsWhite reverses the order, making entry 0 equal to 255.
TColors GreyRamp(int Count, bool MinIsWhite) {
  TColors colors;
  const int step = 255 / (Count - 1);
  for (int i = 0; i < Count; ++i) {
    const int level = (MinIsWhite ? Count - 1 - i : i) * step;
    colors.push_back(MakeRgb(level, level, level));
  }
  return colors;
}

// A picture of the given pixels, top line first: palette indexes, or 0x00RRGGBB for true
// colour. No palette takes the format's fixed one.
void MakePicture(TDibGraphic& Graphic, TImageFormat Format, int Width, int Height, const TColors& Palette,
                 const std::vector<std::uint32_t>& Pixels) {
  const TMaxLogPalette palette = MakePalette(Palette);
  // An empty Palette passes nullptr, so NewImage takes the format's fixed palette.
  Graphic.NewImage(Width, Height, Format, Palette.empty() ? nullptr : &palette, 0, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // Pixels is read row by row and must hold Width * Height values.
      const std::uint32_t value = Pixels[static_cast<std::size_t>(y) * Width + x];
      if (Format == TImageFormat::ifTrueColor)
        Graphic.SetRGB(x, y, TRgb::FromValue(value));
      else
        Graphic.SetPaletteIndex(x, y, static_cast<std::uint8_t>(value));
    }
}

std::string Save(TPpmGraphic& Graphic, TPpmMode Mode) {
  // Mode stays set on Graphic after the call.
  Graphic.Mode = Mode;
  TMemoryStream stream;
  Graphic.SaveToStream(stream);
  // Raw samples go into the string as chars, so byte values above 127 survive.
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::string Raw(std::initializer_list<int> Bytes) {
  std::string s;
  // Each value is cut to a char, for writing expected raw bytes.
  for (int b : Bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  // getline drops each line feed, and a final line feed adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<int> Numbers(const std::string& Text) {
  std::vector<int> numbers;
  std::istringstream in(Text);
  // Stops at the first token that is not a number.
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

// --- writing ------------------------------------------------------------------------------

TEST(PpmWriter, SmallPicturesAreWrittenByteForByte) {
  using enum TImageFormat;
  using enum TPpmMode;
  const TColors twoColours = {MakeRgb(10, 20, 30), MakeRgb(200, 100, 50)};
  // Indexes 1 and 0 pick entries 1 then 0, so the samples list entry 1's colour first.
  const auto twoColoursRgb = {200, 100, 50, 10, 20, 30};  // indexes 1, 0
  const std::vector<std::uint32_t> trueColours = {0x010203, 0xFA8000};
  const auto trueColoursRgb = {1, 2, 3, 250, 128, 0};
  // All entries are black except 200, so only the right index can give 7 8 9.
  TColors colours256(256);
  colours256[200] = MakeRgb(7, 8, 9);
  std::vector<std::uint32_t> ramp16(16);
  for (std::uint32_t i = 0; i < 16; ++i) ramp16[i] = i;
  struct Case {
    TImageFormat Format;
    int Width, Height;
    TColors Palette;
    std::vector<std::uint32_t> Pixels;
    TPpmMode Mode;
    const char* Magic;
    std::string AfterComment;  // what follows the magic and comment lines
  };
  // Row 0 is nine index-0 (black) pixels, giving raw 0xFF 0x80. Row 1 is eight index-1 pixels and
  // a final index 0, giving 0x00 0x80.
  const std::vector<std::uint32_t> nineWide = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  const std::string samples0To15 = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
  const Case cases[] = {
      {ifBlackWhite, 2, 2, {}, {0, 1, 1, 0}, pmAscii, "P1", "2 2\n1 0 0 1\n"},
      {ifBlackWhite, 2, 2, {}, {0, 1, 1, 0}, pmBinary, "P4", "2 2\n" + Raw({0x80, 0x40})},
      // Nine pixels take two bytes and the next line starts on a new byte.
      {ifBlackWhite, 9, 2, {}, nineWide, pmBinary, "P4", "9 2\n" + Raw({255, 128, 0, 128})},
      {ifGray16, 16, 1, {}, ramp16, pmAscii, "P2", "16 1\n15\n" + samples0To15},
      {ifGray16, 4, 1, {}, {0, 5, 10, 15}, pmBinary, "P5", "4 1\n15\n" + Raw({0, 5, 10, 15})},
      {ifGray256, 3, 1, {}, {0, 128, 255}, pmAscii, "P2", "3 1\n255\n0 128 255\n"},
      {ifGray256, 3, 1, {}, {0, 128, 255}, pmBinary, "P5", "3 1\n255\n" + Raw({0, 128, 255})},
      // Palette pictures give their colours, not their indexes.
      {ifColor16, 2, 1, twoColours, {1, 0}, pmAscii, "P3", "2 1\n255\n200 100 50 10 20 30\n"},
      {ifColor16, 2, 1, twoColours, {1, 0}, pmBinary, "P6", "2 1\n255\n" + Raw(twoColoursRgb)},
      {ifColor256, 1, 1, colours256, {200}, pmAscii, "P3", "1 1\n255\n7 8 9\n"},
      {ifTrueColor, 2, 1, {}, trueColours, pmAscii, "P3", "2 1\n255\n1 2 3 250 128 0\n"},
      {ifTrueColor, 1, 2, {}, trueColours, pmBinary, "P6", "1 2\n255\n" + Raw(trueColoursRgb)},
  };
  for (const Case& c : cases) {
    // The trace names the format as well, since several cases share a magic.
    SCOPED_TRACE(c.Magic + (", " + ImageFormatName(c.Format)));
    TPpmGraphic ppm;
    MakePicture(ppm, c.Format, c.Width, c.Height, c.Palette, c.Pixels);
    // Plain texts end with a line feed; raw data ends on the last sample.
    EXPECT_EQ(Save(ppm, c.Mode), c.Magic + ("\n" + kComment) + c.AfterComment);
  }
}

TEST(PpmWriter, GreyPicturesAreWrittenAsGreyLevels) {
  using enum TImageFormat;
  struct Case {
    const char* Name;
    TImageFormat Format;
    TColors Palette;
    std::vector<std::uint32_t> Indexes;
    int MaxValue;
    std::vector<int> Samples;
  };
  const Case cases[] = {
      {"16-level ramp", ifGray16, {}, {0, 15, 7}, 15, {0, 15, 7}},
      {"16-level ramp, min-is-white", ifGray16, GreyRamp(16, true), {0, 15, 3}, 255, {255, 0, 204}},
      {"2 greys in 4 bits", ifGray16, Greys({0, 255}), {0, 1, 1}, 255, {0, 255, 255}},
      {"4 greys in 4 bits", ifGray16, GreyRamp(4, false), {3, 2, 1, 0}, 255, {255, 170, 85, 0}},
      {"2 greys in 4 bits, min-is-white", ifGray16, Greys({255, 0}), {0, 1}, 255, {255, 0}},
      {"256-level ramp", ifGray256, {}, {0, 255, 7}, 255, {0, 255, 7}},
      {"256 levels, min-is-white", ifGray256, GreyRamp(256, true), {0, 255, 100}, 255, {255, 0, 155}},
      {"2 greys in 8 bits", ifGray256, Greys({0, 255}), {1, 0}, 255, {255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPpmGraphic ppm;
    const int width = static_cast<int>(c.Indexes.size());
    MakePicture(ppm, c.Format, width, 1, c.Palette, c.Indexes);
    const std::string header = kComment + std::to_string(width) + " 1\n" + std::to_string(c.MaxValue) + "\n";

    std::string plain = "P2\n" + header;
    std::string raw = "P5\n" + header;
    // Plain samples are separated by single spaces and followed by one line feed; raw samples are
    // single bytes with nothing after them.
    for (std::size_t i = 0; i < c.Samples.size(); ++i) {
      plain += (i > 0 ? " " : "") + std::to_string(c.Samples[i]);
      raw.push_back(static_cast<char>(c.Samples[i]));
    }
    EXPECT_EQ(Save(ppm, TPpmMode::pmAscii), plain + "\n");
    EXPECT_EQ(Save(ppm, TPpmMode::pmBinary), raw);
  }
}

TEST(PpmWriter, BitmapBlackIsTheDarkerPaletteEntry) {
  struct Case {
    const char* Name;
    TColors Palette;
    std::string Plain;  // samples of indexes 0 and 1
    int RawByte;
  };
  // The darker entry writes sample 1, and raw bits for indexes 0 and 1 sit in the top two bits: "1
  // 0" is 0x80 and "0 1" is 0x40. Navy is darker than yellow, so it is written black. Two equal
  // entries write the same sample for both pixels.
  const Case cases[] = {
      {"black first", {MakeRgb(0, 0, 0), MakeRgb(255, 255, 255)}, "1 0", 0x80},
      {"white first (min-is-white)", {MakeRgb(255, 255, 255), MakeRgb(0, 0, 0)}, "0 1", 0x40},
      {"two colours", {MakeRgb(255, 255, 0), MakeRgb(0, 0, 128)}, "0 1", 0x40},
      {"both white", {MakeRgb(255, 255, 255), MakeRgb(255, 255, 255)}, "0 0", 0x00},
      {"both black", {MakeRgb(0, 0, 0), MakeRgb(0, 0, 0)}, "1 1", 0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPpmGraphic ppm;
    MakePicture(ppm, TImageFormat::ifBlackWhite, 2, 1, c.Palette, {0, 1});
    EXPECT_EQ(Save(ppm, TPpmMode::pmAscii), "P1\n" + kComment + "2 1\n" + c.Plain + "\n");
    EXPECT_EQ(Save(ppm, TPpmMode::pmBinary), "P4\n" + kComment + "2 1\n" + Raw({c.RawByte}));
  }
}

TEST(PpmWriter, PlainLinesBreakBefore70Characters) {
  // 36 single digits over three image lines: 35 numbers fill the first text line
  // (69 characters); image lines are not marked.
  TPpmGraphic bitmap;
  // Index 1 is white in the fixed palette, so all 36 samples are 0.
  MakePicture(bitmap, TImageFormat::ifBlackWhite, 12, 3, {}, std::vector<std::uint32_t>(36, 1));
  std::string zeros35 = "0";
  for (int i = 1; i < 35; ++i) zeros35 += " 0";
  ASSERT_EQ(zeros35.size(), 69u);
  EXPECT_EQ(Save(bitmap, TPpmMode::pmAscii), "P1\n" + kComment + "12 3\n" + zeros35 + "\n0\n");

  // Three-digit numbers: 17 fit (67 characters), an 18th would make 71.
  TPpmGraphic grey;
  MakePicture(grey, TImageFormat::ifGray256, 18, 1, {}, std::vector<std::uint32_t>(18, 255));
  std::string first = "255";
  for (int i = 1; i < 17; ++i) first += " 255";
  EXPECT_EQ(Save(grey, TPpmMode::pmAscii), "P2\n" + kComment + "18 1\n255\n" + first + "\n255\n");
}

TEST(PpmWriter, PlainLinesAreFilledAsFarAsTheyGo) {
  // Numbers of one, two and three digits mixed: every text line takes numbers until the
  // next would pass 69 characters, and the numbers are the pixels' components in order.
  std::mt19937 random(7);
  const int width = 41, height = 9;
  std::vector<std::uint32_t> pixels(width * height);
  std::vector<int> components;
  for (std::uint32_t& p : pixels) {
    // Green below 20 and blue below 100 mix one-, two- and three-digit numbers, so line breaks
    // fall in varied places.
    const int r = random() % 256, g = random() % 20, b = random() % 100;
    p = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    components.insert(components.end(), {r, g, b});
  }
  TPpmGraphic ppm;
  MakePicture(ppm, TImageFormat::ifTrueColor, width, height, {}, pixels);
  const std::string text = Save(ppm, TPpmMode::pmAscii);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines = SplitLines(text);
  // The four lines removed are the magic, comment, size and maximum-value lines.
  lines.erase(lines.begin(), lines.begin() + 4);  // magic, comment, size, maximum value

  std::vector<int> samples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 69u);
    // No empty lines and no padding spaces at either end.
    EXPECT_FALSE(lines[i].empty() || lines[i].front() == ' ' || lines[i].back() == ' ');
    EXPECT_EQ(lines[i].find("  "), std::string::npos);
    if (i + 1 < lines.size()) {
      const std::size_t next = lines[i + 1].find(' ');
      // Filling is greedy: this line plus a space plus the next line's first number must pass 69
      // characters, or that number belonged on this line.
      EXPECT_GT(lines[i].size() + 1 + (next == std::string::npos ? lines[i + 1].size() : next), 69u);
    }
    for (int n : Numbers(lines[i])) samples.push_back(n);
  }
  // The samples are red, green and blue, pixel after pixel, top line first.
  EXPECT_EQ(samples, components);
}

// A memory stream that records the size of every write and can refuse them.
class TRecordingStream : public TMemoryStream {
 public:
  // Count is recorded even when the write is refused; returning 0 signals the refusal.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    Writes.push_back(Count);
    return Refuse ? 0 : TMemoryStream::Write(Buffer, Count);
  }
  std::vector<std::int64_t> Writes;
  bool Refuse = false;
};

TEST(PpmWriter, OutputGoesOutIn4096ByteBlocksAtTheStreamPosition) {
  TPpmGraphic ppm;
  std::vector<std::uint32_t> pixels(64 * 64);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  MakePicture(ppm, TImageFormat::ifTrueColor, 64, 64, {}, pixels);
  const std::string expected = Save(ppm, TPpmMode::pmBinary);
  // The "P6", comment, "64 64" and "255" lines take 49 bytes, and 12288 samples follow. That is
  // 12337 bytes in all: three full blocks and 49 left over.
  ASSERT_EQ(expected.size(), 49u + 64 * 64 * 3);

  TRecordingStream stream;
  // Three bytes are written first and then dropped from Writes, so the save must start at position
  // 3 and leave them in place.
  stream.WriteBuffer("abc", 3);
  stream.Writes.clear();
  ppm.SaveToStream(stream);
  // Full 4096-byte writes come first, then the remainder.
  EXPECT_EQ(stream.Writes, (std::vector<std::int64_t>{4096, 4096, 4096, 49}));
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "abc" + expected);

  // Exactly one buffer's worth goes out in one write.
  TPpmGraphic exact;
  // 50 header bytes plus 4046 one-byte samples total exactly 4096.
  const int width = 4096 - 50;  // header "P5", comment, "4046 1", "255": 50 bytes
  MakePicture(exact, TImageFormat::ifGray256, width, 1, {}, std::vector<std::uint32_t>(width));
  exact.Mode = TPpmMode::pmBinary;
  TRecordingStream one;
  exact.SaveToStream(one);
  // No empty write follows the full block.
  EXPECT_EQ(one.Writes, std::vector<std::int64_t>{4096});
}

TEST(PpmWriter, RefusedWritesAndEmptyPicturesRaise) {
  TPpmGraphic ppm;
  MakePicture(ppm, TImageFormat::ifBlackWhite, 2, 2, {}, {0, 1, 1, 0});
  TRecordingStream refusing;
  refusing.Refuse = true;
  // A write that returns 0 raises EWriteError.
  EXPECT_THROW(ppm.SaveToStream(refusing), EWriteError);

  TPpmGraphic empty;
  TMemoryStream stream;
  try {
    empty.SaveToStream(stream);
    ADD_FAILURE() << "an empty picture was saved";
  } catch (const EQuorrantError& e) {
    EXPECT_EQ(e.Message(), "Graphic is empty");
  }
  // The empty picture is refused before any byte reaches the stream.
  EXPECT_EQ(stream.Size(), 0);
}

// --- class operations ---------------------------------------------------------------------

TEST(PpmGraphic, ClassOperations) {
  TPpmGraphic ppm;
  EXPECT_EQ(ppm.ClassName(), "TPpmGraphic");
  EXPECT_EQ(ppm.ClassType().PrimaryFileExt(), "ppm");
  EXPECT_TRUE(ppm.ClassType().CanSave());
  // A new TPpmGraphic writes plain text unless Mode is changed.
  EXPECT_EQ(ppm.Mode, TPpmMode::pmAscii);
  EXPECT_NE(dynamic_cast<TPpmGraphic*>(ppm.ClassType().Create().get()), nullptr);
}

TEST(PpmGraphic, CanReadLooksAtTwoBytesAndKeepsThePosition) {
  const struct {
    std::string Bytes;
    bool Expected;
  } cases[] = {
      {"P1", true},
      {"P4\n1 1\n", true},
      {"P6", true},
      {"P0", false},
      {"P7", false},
      {"p1", false},
      {"P", false},
      {"", false},
      {"PP", false},
      {std::string("P\0", 2), false},
      {"\xEF\xBB\xBFP3", false},
  };
  // A 'P' followed by a digit from 1 to 6 passes. Lowercase, a byte-order mark, a short stream or
  // any other second byte fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    // Three leading bytes put the candidate at position 3, so CanRead must read from the current
    // position and return there.
    std::vector<std::uint8_t> bytes = {'x', 'y', 'z'};
    bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(3);
    EXPECT_EQ(TPpmGraphic::CanRead(stream), c.Expected);
    EXPECT_EQ(stream.Position(), 3);
  }
}

// --- reading ------------------------------------------------------------------------------

class PpmReading : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // FreeImage is bound once for the suite; if binding fails, the suite's setup fails with its
    // error text.
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }

  static void Load(TDibGraphic& Graphic, const std::string& Bytes) {
    // Each load reads a stream that holds only Bytes.
    TMemoryStream stream(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
    Graphic.LoadFromStream(stream);
  }
};

// Compares RGB values, so pictures whose formats or palettes differ can still match.
void ExpectSameColors(const TDibGraphic& Actual, const TDibGraphic& Expected) {
  ASSERT_EQ(Actual.GetWidth(), Expected.GetWidth());
  ASSERT_EQ(Actual.GetHeight(), Expected.GetHeight());
  for (int y = 0; y < Expected.GetHeight(); ++y)
    for (int x = 0; x < Expected.GetWidth(); ++x)
      ASSERT_EQ(Actual.GetRGB(x, y), Expected.GetRGB(x, y)) << x << "," << y;
}

TEST_F(PpmReading, FixturesMatchAnIndependentDecoder) {
  const struct {
    const char* File;
    TImageFormat Format;
  } cases[] = {
      {"hopper.ppm", TImageFormat::ifTrueColor},
      // Digits without spaces between them, which the imaging library alone rejects.
      {"hopper_1bit_plain.pbm", TImageFormat::ifBlackWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TPpmGraphic ppm;
    ppm.LoadFromFile(kData + c.File);
    EXPECT_EQ(ppm.ImageFormat(), c.Format);
    const auto expected = testing_support::DecodeWithImageMagick(kData + c.File);
    if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_EQ(ppm.GetWidth(), expected->Width);
    ASSERT_EQ(ppm.GetHeight(), expected->Height);
    for (int y = 0; y < expected->Height; ++y)
      for (int x = 0; x < expected->Width; ++x) {
        // The pixel's three bytes are taken here as red, green and blue.
        const std::uint8_t* e = expected->At(x, y);
        ASSERT_EQ(ppm.GetRGB(x, y), MakeRgb(e[0], e[1], e[2])) << x << "," << y;
      }
  }
}

TEST_F(PpmReading, EveryVariantReadsBackWhatWasWritten) {
  using enum TImageFormat;
  std::mt19937 random(11);
  TColors colours16(16), colours256(256);
  for (TRgb& c : colours16) c = TRgb::FromValue(random() & 0xFFFFFF);
  for (TRgb& c : colours256) c = TRgb::FromValue(random() & 0xFFFFFF);
  const struct {
    const char* Name;
    TImageFormat Format;
    TColors Palette;
    TImageFormat LoadedFormat;
  } cases[] = {
      {"bitmap", ifBlackWhite, {}, ifBlackWhite},
      {"bitmap, min-is-white", ifBlackWhite, {MakeRgb(255, 255, 255), MakeRgb(0, 0, 0)}, ifBlackWhite},
      {"16 greys", ifGray16, {}, ifGray256},
      {"4 greys in 4 bits", ifGray16, GreyRamp(4, false), ifGray256},
      {"256 greys", ifGray256, {}, ifGray256},
      {"256 greys, min-is-white", ifGray256, GreyRamp(256, true), ifGray256},
      {"16 colours", ifColor16, colours16, ifTrueColor},
      {"256 colours", ifColor256, colours256, ifTrueColor},
      {"true colour", ifTrueColor, {}, ifTrueColor},
  };
  // 37 wide: plain lines wrap inside image lines and raw bitmap lines end mid-byte.
  const int width = 37, height = 5;
  for (const auto& c : cases) {
    // Palette pictures draw indexes below their entry count. With no palette, formats with a fixed
    // palette use its count, and true colour takes random 24-bit values.
    const int entries = c.Palette.empty() ? (HasPalette(c.Format) ? FixedPalette(c.Format).palNumEntries : 0)
                                          : static_cast<int>(c.Palette.size());
    std::vector<std::uint32_t> pixels(width * height);
    for (std::uint32_t& p : pixels) p = entries > 0 ? random() % entries : random() & 0xFFFFFF;
    TPpmGraphic written;
    MakePicture(written, c.Format, width, height, c.Palette, pixels);
    for (TPpmMode mode : {TPpmMode::pmAscii, TPpmMode::pmBinary}) {
      SCOPED_TRACE(std::string(c.Name) + (mode == TPpmMode::pmAscii ? ", plain" : ", raw"));
      TPpmGraphic read;
      Load(read, Save(written, mode));
      // Both 16-level and 256-level greys come back as 256 greys, and palette colours come back as
      // true colour.
      EXPECT_EQ(read.ImageFormat(), c.LoadedFormat);
      ExpectSameColors(read, written);
    }
  }
}

TEST_F(PpmReading, PlainBitmapsWithAnyWhiteSpace) {
  const struct {
    const char* Name;
    std::string Text;
    int Width, Height;
    std::string Black;  // '1' for a black pixel, top line first
  } cases[] = {
      {"spaces", "P1\n3 2\n1 0 1\n0 1 0\n", 3, 2, "101010"},
      {"no spaces", "P1\n3 2\n101010", 3, 2, "101010"},
      {"one line, header on it", "P1 3 2 010101", 3, 2, "010101"},
      {"comments", "P1\n# made by hand\n3 # width\n2\n1 1 # a comment in the pixels\n0 0 0 1", 3, 2,
       "110001"},
      {"comment right after a number", "P1\n3#w\n2\n111000", 3, 2, "111000"},
      {"CR LF and tabs", "P1\r\n3\t2\r\n1\t1\r\n1 0\r\n0 0\r\n", 3, 2, "111000"},
      {"digits beyond the picture are ignored", "P1\n2 1\n01 1 1 0 junk", 2, 1, "01"},
      {"9 wide", "P1\n9 1\n110000001", 9, 1, "110000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPpmGraphic ppm;
    Load(ppm, c.Text);
    // ASSERT here because the loops below index pixels by the expected size.
    ASSERT_EQ(ppm.ImageFormat(), TImageFormat::ifBlackWhite);
    ASSERT_EQ(ppm.GetWidth(), c.Width);
    ASSERT_EQ(ppm.GetHeight(), c.Height);
    std::string black;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) black += ppm.GetRGB(x, y) == MakeRgb(0, 0, 0) ? '1' : '0';
    EXPECT_EQ(black, c.Black);
  }
}

TEST_F(PpmReading, MalformedFilesRaise) {
  const struct {
    const char* Name;
    std::string Text;
  } invalid[] = {
      {"short raster", "P1\n3 2\n10101"},
      {"digit 2", "P1\n2 1\n12"},
      {"letter in the raster", "P1\n2 1\n1x"},
      {"zero width", "P1\n0 2\n"},
      {"zero height", "P1\n2 0\n"},
      {"no height", "P1\n2"},
      {"letter in the header", "P1\nw 2\n11"},
      {"sign in the header", "P1\n-2 1\n11"},
      {"width beyond int", "P1\n99999999999 1\n1"},
      {"more pixels than bytes", "P1\n100 100\n1 0 1 0"},
      {"magic only", "P1"},
      {"maximum value 0", "P2\n1 1\n0\n0\n"},
      {"plain sample above the maximum", "P2\n2 1\n255\n300 1\n"},
      {"letter in plain samples", "P3\n1 1\n255\n1 2x 3\n"},
      {"plain pixmap cut short", "P3\n4 4\n1000\n1 2 3\n"},
      // The library alone wraps the height and makes up a 4 x 159393552 picture.
      {"plain height beyond int", "P3 4 99999999999999999990000 2000 1 1\n"},
      {"maximum value beyond 16 bits", std::string("P5\n1 1\n65536\n\0\0", 16)},
      // The library alone fills what is missing with repeats of the last byte it read.
      {"raw bitmap cut short", "P4\n16 3\n\xFF\xFF\xFF"},
      {"raw graymap cut short", "P5\n4 2\n255\n\x09"},
      {"raw 16-bit graymap cut short", "P5\n2 1\n65535\n\x01\x02\x03"},
      {"raw pixmap cut short", "P6\n2 2\n255\n\x01\x02\x03"},
      // Raw headers whose size the library reads otherwise than the plain rules would.
      {"comment where raw samples start", "P5\n2 1\n255#x\n\x01\x02"},
      {"comment right after a raw size", "P5\n2#3\n1\n255\n\x01\x02\x03\x04\x05\x06"},
      {"comment ended by CR", "P4 9\r#P\r4\n2000000#\x1d\r#20000\n"},
  };
  // Every case raises EInvalidGraphic with the same message, whatever part of the file was wrong.
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.Name);
    TPpmGraphic ppm;
    try {
      Load(ppm, c.Text);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Unable to load with class TPpmGraphic");
    }
  }
  // A header beyond the shared picture limit fails before anything is allocated.
  for (const char* text : {"P1\n200000 200000\n", "P4\n200000 200000\n"}) {
    SCOPED_TRACE(text);
    TPpmGraphic ppm;
    EXPECT_THROW(Load(ppm, text), EOutOfResources);
  }
}

TEST_F(PpmReading, PlainFilesDecodeAsTheLibraryDecodesThem) {
  // Plain files the library reads by itself (spaces between the numbers, nothing
  // missing) come out of the codec, which repacks them as raw files first, with the same
  // format, palette, resolution, pixels and progress reports.
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"bitmap", "P1\n# hand made\n10 3\n1 0 1 1 0 0 1 1 1 0\n0 0 0 0 0 0 0 0 0 1\n1 1 1 1 1 1 1 1 1 1\n"},
      {"graymap", "P2\n3 2\n255\n0 1 2\n128 254 255\n"},
      {"graymap, maximum 7", "P2\n4 1\n7\n0 3 6 7\n"},
      {"graymap, maximum 100", "P2\n# c\n3 1\n100\n1 50 100\n"},
      {"graymap, 16 bits", "P2\n3 1\n65535\n0 300 65535\n"},
      {"pixmap", "P3\n2 2\n255\n1 2 3 4 5 6\n250 251 252 0 0 0\n"},
      {"pixmap, maximum 1000", "P3\n2 1\n1000\n0 500 1000 999 1 333\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<int> libraryProgress, codecProgress;
    TDibGraphic library;
    TMemoryStream libraryStream(std::vector<std::uint8_t>(c.Text.begin(), c.Text.end()));
    // FreeImage decodes the text on its own, and its progress percentages are recorded for the
    // comparison below.
    LoadWithFreeImage(libraryStream, FIF_PPM, 1, 0, library,
                      [&](TObject*, std::uint8_t percent) { libraryProgress.push_back(percent); });

    TPpmGraphic codec;
    codec.OnReadWriteProgress = [&](TObject*, std::uint8_t percent) { codecProgress.push_back(percent); };
    Load(codec, c.Text);

    EXPECT_EQ(codec.ImageFormat(), library.ImageFormat());
    EXPECT_TRUE(SamePaletteColors(codec.Palette(), library.Palette()));
    EXPECT_EQ(codec.XDotsPerInch(), library.XDotsPerInch());
    EXPECT_EQ(codec.YDotsPerInch(), library.YDotsPerInch());
    ExpectSameColors(codec, library);
    // The progress reports must match in count and value, not only the pixels.
    EXPECT_EQ(codecProgress, libraryProgress);
  }
}

TEST_F(PpmReading, CompleteRawFilesLoadWhateverTheirFirstSampleBytes) {
  // One byte ends the header; samples that look like white space or a comment are
  // samples.
  const struct {
    const char* Name;
    std::string Bytes;
    int Width, Height;
    TRgb First;
  } cases[] = {
      {"graymap of line feeds", "P5\n3 1\n255\n\n\n\n", 3, 1, MakeRgb(10, 10, 10)},
      {"bitmap starting with '#'", "P4\n8 2\n#\x01", 8, 2, MakeRgb(255, 255, 255)},
      {"comments and CR LF in the header", "P6\r\n# one\r\n# two\r\n1 1\r\n255\r\x20\x30\x40", 1, 1,
       MakeRgb(0x20, 0x30, 0x40)},
      {"16-bit samples", std::string("P5\n2 1\n65535\n\x00\x00\xFF\xFF", 17), 2, 1, MakeRgb(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPpmGraphic ppm;
    Load(ppm, c.Bytes);
    EXPECT_EQ(ppm.GetWidth(), c.Width);
    EXPECT_EQ(ppm.GetHeight(), c.Height);
    EXPECT_EQ(ppm.GetRGB(0, 0), c.First);
  }
}

TEST_F(PpmReading, PictureAfterOtherBytesAndEmptyStreams) {
  for (const std::string text : {"P1\n2 1\n10", "P4\n2 1\n\x80", "P3\n1 1\n255\n1 2 3\n"}) {
    SCOPED_TRACE(text);
    TPpmGraphic alone;
    Load(alone, text);
    TMemoryStream stream(std::vector<std::uint8_t>{'a', 'b'});
    stream.Seek(0, TSeekOrigin::soEnd);
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // The picture starts at position 2, after "ab". Loading must begin at the current position and
    // give the same picture as loading the text alone.
    stream.SetPosition(2);
    TPpmGraphic embedded;
    embedded.LoadFromStream(stream);
    ExpectSameColors(embedded, alone);
  }
  TPpmGraphic ppm;
  MakePicture(ppm, TImageFormat::ifBlackWhite, 1, 1, {}, {0});
  // An empty stream raises nothing and leaves the picture empty, replacing the 1 x 1 picture made
  // above.
  Load(ppm, "");
  EXPECT_TRUE(ppm.IsEmpty());
}

}  // namespace
}  // namespace tav
