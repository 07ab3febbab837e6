/*
 * Tests the JPEG, PNG and Targa codec classes end to end: decoding sample files as ImageMagick or
 * djpeg does, recognising file heads with CanRead, refusing damaged, huge and 12-bit input with
 * set messages, and saving every picture format and reading it back. Pictures come from
 * MakePicture's block pattern, whose palettes keep red and blue apart so swapped channels show;
 * SaveAndLoad writes to memory and loads into a fresh object of the same class. Pixels are
 * compared through MaxDifference, and tests needing an external decoder skip when it is not
 * installed. The included environment binds FreeImage before the first test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "freeimage/freeimage_library.h"
#include "freeimage/tests/bind_freeimage.h"
#include "freeimage/jpeg_encoding.h"
#include "freeimage/jpeg_graphic.h"
#include "freeimage/jpeg_precision.h"
#include "freeimage/jpeg_quality_estimate.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tests/djpeg.h"
#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "freeimage/tga_graphic.h"
#include "imaging/color_reduction.h"
#include "platform/temp_file.h"
#include "platform/unsupported_picture.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::MaxDifference;

using testing_support::DecodeWithImageMagick;
using testing_support::TRgbPicture;

// Sample folder with a trailing slash, so file names are appended directly.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";

// Each returns its codec's class record; the case tables below hold pointers to these functions.
const TDibGraphicClass& Jpeg() { return DibGraphicClassOf<TJpegGraphic>(); }
const TDibGraphicClass& Png() { return DibGraphicClassOf<TPngGraphic>(); }
const TDibGraphicClass& Tga() { return DibGraphicClassOf<TTgaGraphic>(); }

// Reads a sample file whole into memory; Name is relative to kData.
std::vector<std::uint8_t> FileBytes(const std::string& Name) {
  TMemoryStream s;
  s.LoadFromFile(kData + Name);
  return s.Bytes();
}

// An 18-byte Targa header with only image type (byte 2), colour map entry size (byte 7) and pixel
// depth (byte 16) set; width, height and map length stay zero for callers to fill in.
std::vector<std::uint8_t> TargaHeader(std::uint8_t ImageType, std::uint8_t MapEntrySize, std::uint8_t PixelDepth) {
  std::vector<std::uint8_t> h(18, 0);
  h[2] = ImageType;
  h[7] = MapEntrySize;
  h[16] = PixelDepth;
  return h;
}

/// The first Count bytes of the file.
std::vector<std::uint8_t> Head(const std::string& File, std::size_t Count) {
  // A file shorter than Count comes back whole.
  auto bytes = FileBytes(File);
  bytes.resize(std::min(bytes.size(), Count));
  return bytes;
}

std::string FormatName(TImageFormat Format) {
  // Indexed by the enum's integer value, so the order must follow TImageFormat's declaration;
  // tests compare these names, so a mismatch prints as words.
  static const char* const kNames[] = {"BlackWhite", "Gray16", "Gray256", "Color16", "Color256", "TrueColor"};
  return kNames[static_cast<int>(Format)];
}


/// A palette whose entries differ in red and blue, all distinct; entry 5 is white.
TMaxLogPalette TestPalette(int Entries) {
  TMaxLogPalette pal{};
  pal.palVersion = kPaletteVersion;
  pal.palNumEntries = static_cast<std::uint16_t>(Entries);
  // 37 is odd, so over 256 entries i*37 wrapped to 8 bits takes every red value once; green falls
  // by 13 and blue rises by 11 per entry, both wrapping as well.
  for (int i = 0; i < Entries; ++i)
    pal.palPalEntry[i] = {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 13),
                          static_cast<std::uint8_t>(40 + i * 11), 0};
  // Entry 5 becomes white, so palette pictures hold the white that MakePicture paints on every
  // fourth block.
  pal.palPalEntry[5] = {255, 255, 255, 0};
  return pal;
}

/// A picture of 16-pixel blocks (JPEG's colour blocks), width not a multiple of 32 so that
/// rows are padded. Every fourth block is white; the others take palette entries spread
/// over the palette, or a gradient in true colour.
std::unique_ptr<TDibGraphic> MakePicture(const TDibGraphicClass& Class, TImageFormat Format, int Width = 77,
                                         int Height = 48) {
  auto picture = Class.Create();
  // Only the two colour formats get the test palette; grey and black-and-white pictures get
  // whatever NewImage gives for a null palette.
  const bool ownPalette = Format == TImageFormat::ifColor16 || Format == TImageFormat::ifColor256;
  const TMaxLogPalette pal = TestPalette(Format == TImageFormat::ifColor16 ? 16 : 256);
  picture->NewImage(Width, Height, Format, ownPalette ? &pal : nullptr, 0, 0);
  // Read back from the picture, so index modulo entries stays inside the palette really in use: 16
  // or 256 for the colour formats, NewImage's own count otherwise.
  const int entries = picture->Palette().palNumEntries;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // At the default width 77, x/16 runs 0 to 4, five blocks a row, so each block of the default
      // picture has its own number; x=20, y=20 is block 1+5=6.
      const int block = x / 16 + (y / 16) * 5;
      // Blocks 1, 5, 9 and so on are white in every format; the rest of a palette picture takes
      // entry (block*37) mod entries, so block 6 in a 16-entry palette gets 222 mod 16 = 14.
      if (block % 4 == 1)
        picture->SetRGB(x, y, MakeRgb(255, 255, 255));
      else if (Format == TImageFormat::ifTrueColor)
        picture->SetRGB(x, y, MakeRgb(static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(200 - y * 2),
                                      static_cast<std::uint8_t>(60 + block * 9)));
      else
        picture->SetPaletteIndex(x, y, static_cast<std::uint8_t>((block * 37) % entries));
    }
  return picture;
}

/// A file in the temporary folder holding Bytes, removed with the object.
class TTempFile {
 public:
  // Writes Bytes at once under a fresh temporary name ending in Extension; copying is deleted so
  // each file is removed exactly once.
  TTempFile(const std::vector<std::uint8_t>& Bytes, const std::string& Extension)
      : Name(CreateTempFile("jpt", Extension)) {
    TMemoryStream(Bytes).SaveToFile(Name);
  }
  // Removal ignores failure; an object made as a temporary inside a call removes its file when
  // that full expression ends.
  ~TTempFile() { std::remove(Name.c_str()); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string Name;
};

// CanRead on a memory stream positioned at the first of Bytes.
bool CanReadBytes(const TDibGraphicClass& Class, const std::vector<std::uint8_t>& Bytes) {
  TMemoryStream s(Bytes);
  return Class.CanRead(s);
}

// Saves to memory, optionally hands the written bytes back through Saved, then loads them into a
// new object of the picture's own class; Background is set before loading because loading flattens
// transparency onto BackgroundColor.
std::unique_ptr<TDibGraphic> SaveAndLoad(TDibGraphic& Picture, std::vector<std::uint8_t>* Saved = nullptr,
                                         TRgb Background = MakeRgb(255, 255, 255)) {
  TMemoryStream s;
  Picture.SaveToStream(s);
  if (Saved) *Saved = s.Bytes();
  // Rewinds, so the load starts at the first written byte.
  s.SetPosition(0);
  auto back = Picture.ClassType().Create();
  back->BackgroundColor = Background;
  back->LoadFromStream(s);
  return back;
}

// --- decoding real files ---------------------------------------------------------------------

struct TFixtureCase {
  const char* File;
  const TDibGraphicClass& (*Class)();
  int Width, Height;
  TImageFormat Format;
  int Tolerance;
  const char* MagickOptions;
  const char* MagickReadOptions = "";
};

class CodecFixtures : public testing::TestWithParam<TFixtureCase> {};

TEST_P(CodecFixtures, DecodeAsAnIndependentDecoderDoes) {
  const TFixtureCase& c = GetParam();
  auto graphic = c.Class().Create();
  // Must be set before loading: the transparent cases' ImageMagick options flatten onto the same
  // rgb(10,200,30).
  graphic->BackgroundColor = MakeRgb(10, 200, 30);
  graphic->LoadFromFile(kData + c.File);
  EXPECT_EQ(graphic->GetWidth(), c.Width);
  EXPECT_EQ(graphic->GetHeight(), c.Height);
  EXPECT_EQ(FormatName(graphic->ImageFormat()), FormatName(c.Format));
  const auto expected = DecodeWithImageMagick(kData + c.File, c.MagickOptions, c.MagickReadOptions);
  // Without ImageMagick only size and format are checked.
  if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
  EXPECT_LE(MaxDifference(*graphic, *expected), c.Tolerance);
}

// JPEG is decoded the accurate way (libjpeg's default integer transform, colour planes
// enlarged with smoothing), as ImageMagick decodes it by default.
constexpr const char* kAccurateJpeg = "";

INSTANTIATE_TEST_SUITE_P(
    Files, CodecFixtures,
    testing::Values(
        // A camera file with Exif, IPTC, XMP, ICC and Adobe markers.
        TFixtureCase{"jpeg/NIKON-D100.JPG", Jpeg, 400, 266, TImageFormat::ifTrueColor, 0, "", kAccurateJpeg},
        // Orientation 6 is not applied: the picture loads as stored.
        TFixtureCase{"jpeg/exif-orientation-6.jpg", Jpeg, 80, 40, TImageFormat::ifTrueColor, 0, "", kAccurateJpeg},
        TFixtureCase{"jpeg/iptc-exif.jpg", Jpeg, 640, 480, TImageFormat::ifTrueColor, 0, "", kAccurateJpeg},
        TFixtureCase{"jpeg/testimgari.jpg", Jpeg, 227, 149, TImageFormat::ifTrueColor, 0, "", kAccurateJpeg},
        TFixtureCase{"jpeg/video-005.gray.jpeg", Jpeg, 150, 103, TImageFormat::ifGray256, 0, "", kAccurateJpeg},
        TFixtureCase{"jpeg/video-001.cmyk.jpeg", Jpeg, 150, 103, TImageFormat::ifTrueColor, 1, "-colorspace sRGB",
                     kAccurateJpeg},
        // Its Exif IFD chain loops back on itself; the pixels are fine.
        TFixtureCase{"jpeg/infinite_loop_exif.jpg", Jpeg, 8, 8, TImageFormat::ifTrueColor, 0, "", kAccurateJpeg},
        TFixtureCase{"png/basn0g01.png", Png, 32, 32, TImageFormat::ifBlackWhite, 0, ""},
        // Grey with alpha and a palette with transparent entries are flattened onto the
        // picture's BackgroundColor. Both files say gamma 1.0; the samples are kept as
        // stored, as libpng gives them (the flattening rounds its own way).
        // (ImageMagick takes gamma 1.0 for linear light and would convert the samples to
        // sRGB: "-set colorspace sRGB" keeps them.)
        TFixtureCase{"png/basn4a08.png", Png, 32, 32, TImageFormat::ifTrueColor, 1,
                     "-set colorspace sRGB -background 'rgb(10,200,30)' -flatten"},
        // gAMA 1.0 and cHRM over 8-bit RGB: every sample as stored.
        TFixtureCase{"png/gamma-chrm.png", Png, 48, 32, TImageFormat::ifTrueColor, 0, "-set colorspace sRGB"},
        TFixtureCase{"png/tp1n3p08.png", Png, 32, 32, TImageFormat::ifTrueColor, 1,
                     "-set colorspace sRGB -background 'rgb(10,200,30)' -flatten"},
        // 32-bit run-length Targa stored top-down: its alpha is dropped.
        TFixtureCase{"tga/200x32_rgba_tl_rle.tga", Tga, 200, 32, TImageFormat::ifTrueColor, 0, "-alpha off"}),
    [](const testing::TestParamInfo<TFixtureCase>& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character becomes '_': png/basn0g01.png gives png_basn0g01_png.
      std::string name = info.param.File;
      std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
                      '_');
      return name;
    });

// Every JPEG decodes exactly as libjpeg-turbo's djpeg does by default: colour-subsampled
// and RGB-coded 4:2:0 files, arithmetic coding, grey, progressive, a camera photo.
class JpegAccuracy : public testing::TestWithParam<const char*> {};

// Exact equality: a single sample differing from djpeg fails; the test skips when djpeg is not on
// the path.
TEST_P(JpegAccuracy, EqualsLibjpegTurbosDefaultDecoding) {
  const std::string file = kData + GetParam();
  TJpegGraphic jpeg;
  jpeg.LoadFromFile(file);
  const auto expected = testing_support::DecodeWithDjpeg(file);
  if (!expected) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
  EXPECT_EQ(MaxDifference(jpeg, *expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegAccuracy,
                         testing::Values("jpeg/NIKON-D100.JPG", "jpeg/iptc-exif.jpg", "jpeg/testimgari.jpg",
                                         "jpeg/testimgari-rgb420.jpg", "jpeg/video-005.gray.jpeg",
                                         "jpeg/exif-orientation-6.jpg", "bridge/video-001.progressive.jpeg"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace_if(name.begin(), name.end(),
                                           [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

// A 12-bit JPEG (made by DCMTK) names what it is, at the start of a stream or inside one;
// a damaged 8-bit file keeps the general message.
TEST(CodecLoad, TwelveBitJpegsSayTheyAreNotSupported) {
  const auto twelve = FileBytes("jpeg/testimgari-12bit.jpg");
  // Offset 5 puts five 0x55 bytes before the file and starts the stream after them, so the 12-bit
  // check has to read from the current position rather than the stream's start.
  for (const std::size_t offset : {std::size_t{0}, std::size_t{5}}) {
    std::vector<std::uint8_t> bytes(offset, 0x55);
    bytes.insert(bytes.end(), twelve.begin(), twelve.end());
    TMemoryStream s(bytes);
    s.SetPosition(static_cast<std::int64_t>(offset));
    TJpegGraphic jpeg;
    try {
      jpeg.LoadFromStream(s);
      ADD_FAILURE() << "a 12-bit JPEG loaded";
    } catch (const EUnsupportedPicture& e) {
      EXPECT_STREQ(e.what(), "12-bit JPEG pictures are not supported");
    }
    // A refused load leaves the picture empty in both cases.
    EXPECT_TRUE(jpeg.IsEmpty());
  }
  // The first 300 bytes of an 8-bit file: its failure must be the general EInvalidGraphic, never
  // the 12-bit message.
  TMemoryStream cut(Head("jpeg/testimgari.jpg", 300));
  TJpegGraphic jpeg;
  try {
    jpeg.LoadFromStream(cut);
  } catch (const EUnsupportedPicture&) {
    ADD_FAILURE() << "an 8-bit file called 12-bit";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unable to load with class TJpegGraphic");
  }
}

TEST(JpegPrecision, FrameHeadersAreFoundPastOtherSegments) {
  struct Case {
    std::vector<std::uint8_t> Bytes;
    int Precision;
  };
  const auto nikon = FileBytes("jpeg/NIKON-D100.JPG");  // Exif, XMP, ICC, Adobe before its frame
  const auto twelve = FileBytes("jpeg/testimgari-12bit.jpg");
  // Hand-built heads with the precision each case expects below, 0 meaning no frame header was
  // found; a frame header met only after a scan does not count, so scanFirst gives 0.
  const std::vector<std::uint8_t> fill = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xC1, 0x00, 0x0B, 0x0C};
  const std::vector<std::uint8_t> scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x0B, 0x08};
  const std::vector<std::uint8_t> longSegment = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 0x00};
  const Case cases[] = {{nikon, 8},
                        {FileBytes("jpeg/testimgari.jpg"), 8},  // arithmetic coding (SOF9)
                        {FileBytes("bridge/video-001.progressive.jpeg"), 8},
                        {twelve, 12},
                        {fill, 12},  // fill bytes before a marker
                        {scanFirst, 0},
                        {longSegment, 0},  // a segment longer than the file
                        {{0xFF, 0xD8}, 0},
                        {FileBytes("png/basn0g01.png"), 0},
                        {{}, 0}};
  // Every case, the empty stream included, must leave the position back at 0 whether a precision
  // was found or not.
  for (const Case& c : cases) {
    TMemoryStream s(c.Bytes);
    EXPECT_EQ(JpegSamplePrecision(s), c.Precision);
    EXPECT_EQ(s.Position(), 0);
  }
}

// Each damaged input must raise EInvalidGraphic whose message names the codec's class; any other
// exception type escapes the catch and fails the test.
TEST(CodecLoad, FailedDecodesRaiseWithTheCodecsName) {
  struct Case {
    const TDibGraphicClass& (*Class)();
    std::vector<std::uint8_t> Bytes;
    const char* Message;
  };
  std::vector<std::uint8_t> junkTarga(300, 0x42);
  // A one-pixel picture whose colour map of 40 entries is cut after 39.
  std::vector<std::uint8_t> mapPastEnd = TargaHeader(1, 24, 8);
  mapPastEnd[1] = 1;
  mapPastEnd[5] = 40;
  mapPastEnd[12] = mapPastEnd[14] = 1;
  mapPastEnd.resize(18 + 3 * 39, 0x42);
  const Case cases[] = {
      {Jpeg, FileBytes("jpeg/plain-text.jpg"), "Unable to load with class TJpegGraphic"},
      {Jpeg, Head("jpeg/NIKON-D100.JPG", 600), "Unable to load with class TJpegGraphic"},  // ends in the Exif data
      {Png, FileBytes("png/invalid-crc32.png"), "Unable to load with class TPngGraphic"},
      {Png, Head("png/tp1n3p08.png", 100), "Unable to load with class TPngGraphic"},
      {Tga, junkTarga, "Unable to load with class TTgaGraphic"},
      {Tga, FileBytes("tga/bad-id-past-end.tga"), "Unable to load with class TTgaGraphic"},
      {Tga, mapPastEnd, "Unable to load with class TTgaGraphic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    TMemoryStream s(c.Bytes);
    auto graphic = c.Class().Create();
    try {
      graphic->LoadFromStream(s);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(CodecLoad, EmptyTruncatedAndHugeTargaAndJpegFiles) {
  // A zero-length file is an empty picture, not an error.
  TTgaGraphic tga;
  // Gives the picture content first, so IsEmpty afterwards shows the zero-length file cleared it.
  tga.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  tga.LoadFromFile(kData + "tga/empty-file.tga");
  EXPECT_TRUE(tga.IsEmpty());

  // A header claiming 65535 x 65535 at 32 bits is refused before anything is decoded.
  std::vector<std::uint8_t> huge(18 + 64, 0);
  // Type 2 is uncompressed true colour; bytes 12 to 15 set width and height to 65535 each, so
  // 32-bit pixels would take 65535*65535*4, about 17.2 billion bytes, behind a header followed by
  // 64 bytes.
  huge[2] = 2;
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  huge[16] = 32;
  // Recognition must pass, so the EOutOfResources below comes from loading's size check and not
  // from CanRead.
  ASSERT_TRUE(CanReadBytes(Tga(), huge));
  TMemoryStream hugeStream(huge);
  EXPECT_THROW(tga.LoadFromStream(hugeStream), EOutOfResources);

  // A progressive JPEG cut after some scans keeps what was decoded, like other viewers.
  TJpegGraphic jpeg;
  jpeg.LoadFromFile(kData + "jpeg/video-001.progressive.truncated.jpeg");
  // The cut file still yields the full 150 x 103 frame.
  EXPECT_EQ(jpeg.GetWidth(), 150);
  EXPECT_EQ(jpeg.GetHeight(), 103);
}

// --- content tests -------------------------------------------------------------------------

struct TCanReadCase {
  const char* Name;
  const TDibGraphicClass& (*Class)();
  std::vector<std::uint8_t> Head;
  bool Expected;
};

/// Bytes, then Text with its terminating zero (when there is a text), then Pad filler bytes.
std::vector<std::uint8_t> Prefix(std::initializer_list<int> Bytes, const char* Text = "", std::size_t Pad = 0) {
  // Text goes in with its terminating zero, so "JFIF" adds five bytes; an empty Text adds nothing,
  // and Pad appends that many 0x11 bytes.
  std::vector<std::uint8_t> v(Bytes.begin(), Bytes.end());
  if (*Text != 0) v.insert(v.end(), Text, Text + std::strlen(Text) + 1);
  v.resize(v.size() + Pad, 0x11);
  return v;
}

class CodecCanRead : public testing::TestWithParam<TCanReadCase> {};

TEST_P(CodecCanRead, JudgesTheFirstBytesAndKeepsThePosition) {
  const TCanReadCase& c = GetParam();
  // The bytes sit behind the start of a JPEG, where the stream is positioned: a test that
  // looked at the stream's start would show.
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF};
  bytes.insert(bytes.end(), c.Head.begin(), c.Head.end());
  TMemoryStream s(bytes);
  s.SetPosition(3);
  EXPECT_EQ(c.Class().CanRead(s), c.Expected);
  // CanRead must put the position back to 3, whatever it answers.
  EXPECT_EQ(s.Position(), 3);
}

// Together the cases fix what CanRead accepts: JPEG needs the start marker then APP0 with "JFIF"
// or APP1 with "Exif", each followed by a zero byte, and the APP1 length is not checked (0x12 0x34
// passes); PNG needs all eight signature bytes; Targa needs the full 18-byte header and accepts
// mapped types 1 and 9 only with 24-bit entries and 8-bit pixels, true colour types 2 and 10 at
// 16, 24 or 32 bits, and grey types 3 and 11 at 8 bits.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, CodecCanRead,
    testing::Values(
        TCanReadCase{"JfifApp0", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "JFIF", 9), true},
        TCanReadCase{"ExifApp1", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34}, "Exif", 9), true},
        TCanReadCase{"JfifTextInApp1", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}, "JFIF", 9), false},
        TCanReadCase{"ExifTextInApp0", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "Exif", 9), false},
        TCanReadCase{"JfifWithoutNul", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 'X'}, "", 9),
                     false},
        TCanReadCase{"OtherFirstMarker", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xDB, 0, 16}, "JFIF", 9), false},
        TCanReadCase{"NoStartOfImage", Jpeg, Prefix({0xFF, 0xD9, 0xFF, 0xE0, 0, 16}, "JFIF", 9), false},
        TCanReadCase{"JfifSignatureOnly", Jpeg, Prefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "JFIF"), true},
        TCanReadCase{"JfifCutShort", Jpeg, Head("jpeg/video-005.gray.jpeg", 10), false},
        TCanReadCase{"CameraFile", Jpeg, Head("jpeg/NIKON-D100.JPG", 64), true},
        TCanReadCase{"ExifFirstFile", Jpeg, Head("jpeg/exif-orientation-6.jpg", 64), true},
        // Photoshop's APP13 comes before the Exif segment: known by extension only.
        TCanReadCase{"PhotoshopFirstFile", Jpeg, Head("jpeg/iptc-exif.jpg", 64), false},
        TCanReadCase{"PngSignature", Png, Head("png/basn0g01.png", 8), true},
        TCanReadCase{"PngFile", Png, Head("png/tp1n3p08.png", 64), true},
        TCanReadCase{"PngCutShort", Png, Head("png/basn0g01.png", 7), false},
        TCanReadCase{"PngLineEndingsMangled", Png, Prefix({0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A}, "", 8), false},
        TCanReadCase{"JpegIsNoPng", Png, Head("jpeg/NIKON-D100.JPG", 64), false},
        TCanReadCase{"TargaFile", Tga, Head("tga/200x32_rgba_tl_rle.tga", 64), true},
        TCanReadCase{"TargaMapped24", Tga, TargaHeader(1, 24, 8), true},
        TCanReadCase{"TargaMappedRle24", Tga, TargaHeader(9, 24, 8), true},
        TCanReadCase{"TargaMapped16", Tga, TargaHeader(1, 16, 8), false},
        TCanReadCase{"TargaMapped32", Tga, TargaHeader(9, 32, 8), false},
        TCanReadCase{"TargaMappedDepth16", Tga, TargaHeader(1, 24, 16), false},
        TCanReadCase{"TargaTrue15", Tga, TargaHeader(2, 0, 15), false},
        TCanReadCase{"TargaTrue16", Tga, TargaHeader(2, 0, 16), true},
        TCanReadCase{"TargaTrue24", Tga, TargaHeader(2, 0, 24), true},
        TCanReadCase{"TargaTrueRle32", Tga, TargaHeader(10, 0, 32), true},
        TCanReadCase{"TargaGrey8", Tga, TargaHeader(3, 0, 8), true},
        TCanReadCase{"TargaGreyRle8", Tga, TargaHeader(11, 0, 8), true},
        TCanReadCase{"TargaGrey16", Tga, TargaHeader(3, 0, 16), false},
        TCanReadCase{"TargaNoImage", Tga, TargaHeader(0, 0, 24), false},
        TCanReadCase{"TargaHuffman", Tga, TargaHeader(32, 24, 8), false},
        TCanReadCase{"TargaCutShort", Tga, Head("tga/200x32_rgba_tl_rle.tga", 17), false}),
    [](const testing::TestParamInfo<TCanReadCase>& info) { return std::string(info.param.Name); });

// --- writing ---------------------------------------------------------------------------------

struct TRoundTripCase {
  const TDibGraphicClass& (*Class)();
  TImageFormat Source;
  TImageFormat WrittenAs;  ///< what the codec converts the picture to before writing
  TImageFormat Loaded;     ///< what the written file reads back as
  // Largest per-sample difference between what reads back and the source converted to WrittenAs.
  int Tolerance;
};

class CodecRoundTrip : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(CodecRoundTrip, WrittenFilesReadBackWithTheSamePixels) {
  const TRoundTripCase& c = GetParam();
  auto picture = MakePicture(c.Class(), c.Source);
  picture->SetXDotsPerInch(300);
  picture->SetYDotsPerInch(150);
  // The expected pixels are the source after the conversion the codec makes, done into a plain
  // TDibGraphic, so Tolerance covers only the codec's own loss.
  const TRgbPicture written =
      AsRgbPicture(*ConvertGraphicFormat(*picture, c.WrittenAs, DibGraphicClassOf<TDibGraphic>()));
  std::vector<std::uint8_t> saved;
  auto back = SaveAndLoad(*picture, &saved);
  EXPECT_TRUE(CanReadBytes(c.Class(), saved)) << "we recognise what we write";
  EXPECT_EQ(FormatName(back->ImageFormat()), FormatName(c.Loaded));
  EXPECT_LE(MaxDifference(*back, written), c.Tolerance);
  if (&c.Class() != &Tga()) {  // Targa files carry no resolution
    EXPECT_EQ(back->XDotsPerInch(), 300);
    EXPECT_EQ(back->YDotsPerInch(), 150);
  }
  // A second reader catches faults that cancel out between our writer and our reader.
  const bool jpeg = &c.Class() == &Jpeg();
  // The temporary file lives until this statement ends, long enough for ImageMagick to read it;
  // Targa files get -auto-orient so their stored row order is applied, JPEG the same read options
  // as the fixtures.
  const auto other = DecodeWithImageMagick(TTempFile(saved, c.Class().PrimaryFileExt()).Name,
                                           &c.Class() == &Tga() ? "-auto-orient" : "", jpeg ? kAccurateJpeg : "");
  if (!other) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Whatever Tolerance allows against the source, our reader and ImageMagick must agree exactly on
  // the saved bytes.
  EXPECT_EQ(MaxDifference(*back, *other), 0);
}

using enum TImageFormat;

INSTANTIATE_TEST_SUITE_P(
    AllFormats, CodecRoundTrip,
    testing::Values(
        // JPEG (quality 80) holds 8-bit grey and true colour; the rest is written as true
        // colour. The colour planes are halved by the encoder and enlarged smoothly by the
        // decoder, which blurs the hard edges between these pictures' saturated blocks.
        TRoundTripCase{Jpeg, ifBlackWhite, ifTrueColor, ifTrueColor, 3},
        TRoundTripCase{Jpeg, ifGray16, ifTrueColor, ifTrueColor, 3},
        TRoundTripCase{Jpeg, ifGray256, ifGray256, ifGray256, 3},
        TRoundTripCase{Jpeg, ifColor16, ifTrueColor, ifTrueColor, 80},
        TRoundTripCase{Jpeg, ifColor256, ifTrueColor, ifTrueColor, 80},
        TRoundTripCase{Jpeg, ifTrueColor, ifTrueColor, ifTrueColor, 36},
        // PNG keeps every format and every pixel.
        TRoundTripCase{Png, ifBlackWhite, ifBlackWhite, ifBlackWhite, 0},
        TRoundTripCase{Png, ifGray16, ifGray16, ifGray16, 0}, TRoundTripCase{Png, ifGray256, ifGray256, ifGray256, 0},
        TRoundTripCase{Png, ifColor16, ifColor16, ifColor16, 0},
        TRoundTripCase{Png, ifColor256, ifColor256, ifColor256, 0},
        TRoundTripCase{Png, ifTrueColor, ifTrueColor, ifTrueColor, 0},
        // Targa takes 8 and 24 bits; 1- and 4-bit pictures become 256-colour ones (a grey
        // palette reads back as grey).
        TRoundTripCase{Tga, ifBlackWhite, ifColor256, ifGray256, 0},
        TRoundTripCase{Tga, ifGray16, ifColor256, ifGray256, 0},
        TRoundTripCase{Tga, ifGray256, ifGray256, ifGray256, 0},
        TRoundTripCase{Tga, ifColor16, ifColor256, ifColor256, 0},
        TRoundTripCase{Tga, ifColor256, ifColor256, ifColor256, 0},
        TRoundTripCase{Tga, ifTrueColor, ifTrueColor, ifTrueColor, 0}),
    [](const testing::TestParamInfo<TRoundTripCase>& info) {
      // Drops the class name's leading T: Jpeg with ifGray16 gives JpegGraphic_Gray16.
      return std::string(info.param.Class().Name).substr(1) + "_" + FormatName(info.param.Source);
    });

TEST(CodecSave, EmptyPicturesAreRefusedAndProgressIsReportedByJpegAndTarga) {
  struct Case {
    const TDibGraphicClass& (*Class)();
    std::vector<int> LoadProgress, SaveProgress;
  };
  // Loading reports 0, 80, 100 for all three codecs; saving reports 0, 5, 10, 100 for JPEG and
  // Targa and nothing for PNG.
  const Case cases[] = {{Jpeg, {0, 80, 100}, {0, 5, 10, 100}},
                        {Png, {0, 80, 100}, {}},  // the PNG writer reports nothing
                        {Tga, {0, 80, 100}, {0, 5, 10, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Class().Name);
    auto empty = c.Class().Create();
    TMemoryStream nothing;
    // An empty picture must raise some Exception before writing anything: the stream stays at size
    // 0.
    EXPECT_THROW(empty->SaveToStream(nothing), Exception);
    EXPECT_EQ(nothing.Size(), 0);

    auto picture = MakePicture(c.Class(), ifTrueColor, 20, 10);
    std::vector<int> progress;
    picture->OnReadWriteProgress = [&](TObject* sender, std::uint8_t p) {
      // Every report must name the picture itself as sender.
      EXPECT_EQ(sender, picture.get());
      progress.push_back(p);
    };
    TMemoryStream s;
    picture->SaveToStream(s);
    EXPECT_EQ(progress, c.SaveProgress);
    progress.clear();
    s.SetPosition(0);
    // Loading back into the same picture reports through the same handler.
    picture->LoadFromStream(s);
    EXPECT_EQ(progress, c.LoadProgress);
  }
}

// --- JPEG options --------------------------------------------------------------------------

TEST(JpegOptions, SaveFlagsCarryQualityProgressiveOptimisedTablesAndSampling) {
  using enum TJpegSubsampling;
  // Flags are the quality in the low bits plus 0x2000 for progressive and 0x20000 for optimised
  // tables: 0x22050 is 0x20000 | 0x2000 | 80; quality 0 becomes 1 and 200 becomes 100.
  struct Case {
    int Quality;
    bool Progressive, Optimized;
    TJpegSubsampling Subsampling;
    int Flags;
  };
  // Qualities outside 1..100 would spill into the library's other flags. The default
  // sampling adds no flag, so default saves keep their bytes.
  for (const Case c : {Case{80, false, false, jsDefault, 80}, Case{80, true, true, jsDefault, 0x22050},
                       Case{100, true, false, jsDefault, 0x2064}, Case{1, false, true, jsDefault, 0x20001},
                       Case{0, false, false, jsDefault, 1}, Case{200, false, false, jsDefault, 100},
                       Case{92, false, false, js411, 92 | JPEG_SUBSAMPLING_411},
                       Case{92, false, false, js420, 92 | JPEG_SUBSAMPLING_420},
                       Case{50, false, true, js422, 50 | JPEG_SUBSAMPLING_422 | JPEG_OPTIMIZE},
                       Case{98, false, false, js444, 98 | JPEG_SUBSAMPLING_444}}) {
    TJpegGraphic jpeg;
    jpeg.SaveQuality = static_cast<TJpegQuality>(c.Quality);
    jpeg.SaveProgressive = c.Progressive;
    jpeg.OptimizedHuffmanCodes = c.Optimized;
    jpeg.SaveSubsampling = c.Subsampling;
    EXPECT_EQ(jpeg.SaveFlags(), c.Flags) << c.Quality << " " << c.Progressive << " " << c.Optimized << " "
                                         << static_cast<int>(c.Subsampling);
  }
  const TJpegGraphic fresh;
  // Defaults: quality 80 with every other option off, so the flags are plain 80.
  EXPECT_EQ(fresh.SaveQuality, 80);
  EXPECT_FALSE(fresh.SaveProgressive);
  EXPECT_FALSE(fresh.OptimizedHuffmanCodes);
  EXPECT_EQ(fresh.SaveSubsampling, jsDefault);
  EXPECT_EQ(fresh.SaveFlags(), 80);
}

// True when the pair FF, Marker appears anywhere in the file, headers included; 0xC0 and 0xC2 are
// the JPEG standard's baseline and progressive frame markers.
bool HasMarker(const std::vector<std::uint8_t>& Jpeg, std::uint8_t Marker) {
  // Entropy-coded data stuffs every FF with a 00, so FF followed by a marker code is one.
  for (std::size_t i = 0; i + 1 < Jpeg.size(); ++i)
    if (Jpeg[i] == 0xFF && Jpeg[i + 1] == Marker) return true;
  return false;
}

TEST(JpegOptions, OptionsReachTheEncoder) {
  auto picture = MakePicture(Jpeg(), ifTrueColor, 160, 120);
  auto& jpeg = static_cast<TJpegGraphic&>(*picture);
  auto save = [&] {
    TMemoryStream s;
    jpeg.SaveToStream(s);
    return s.Bytes();
  };
  // Each later save changes one option from these defaults and sets it back before the next, so
  // each comparison is against this baseline.
  const auto baseline = save();
  EXPECT_TRUE(HasMarker(baseline, 0xC0));
  EXPECT_FALSE(HasMarker(baseline, 0xC2));

  jpeg.SaveProgressive = true;
  const auto progressive = save();
  EXPECT_TRUE(HasMarker(progressive, 0xC2));
  EXPECT_FALSE(HasMarker(progressive, 0xC0));

  jpeg.SaveProgressive = false;
  jpeg.OptimizedHuffmanCodes = true;
  const auto optimized = save();
  EXPECT_NE(optimized, baseline);
  // Optimised tables change only the Huffman coding, so the file must differ and be strictly
  // smaller.
  EXPECT_LT(optimized.size(), baseline.size());

  jpeg.OptimizedHuffmanCodes = false;
  jpeg.SaveQuality = 20;
  // Quality 20 must come under three quarters of the baseline size, quality 100 above it.
  EXPECT_LT(save().size(), baseline.size() * 3 / 4);
  jpeg.SaveQuality = 100;
  EXPECT_GT(save().size(), baseline.size());
}

// Each sampling as the encoder writes it, read back from the frame header.
TEST(JpegOptions, SamplingReachesTheEncoder) {
  using enum TJpegSubsampling;
  struct Case {
    TJpegSubsampling Sampling;
    int H, V;  // of the luma component; chroma is 1x1
  };
  auto picture = MakePicture(Jpeg(), ifTrueColor, 40, 24);
  auto& jpeg = static_cast<TJpegGraphic&>(*picture);
  jpeg.SaveQuality = 93;
  for (const Case c : {Case{jsDefault, 2, 2}, Case{js411, 4, 1}, Case{js420, 2, 2}, Case{js422, 2, 1},
                       Case{js444, 1, 1}}) {
    jpeg.SaveSubsampling = c.Sampling;
    TMemoryStream s;
    jpeg.SaveToStream(s);
    const auto bytes = s.Bytes();
    // ReadJpegEncoding parses the written frame header; component 0 is luma, whose factors tell
    // the sampling, and chroma must be 1x1 in every case, so jsDefault writes the same 2x2 as
    // js420.
    const auto encoding = ReadJpegEncoding(bytes.data(), bytes.size());
    ASSERT_TRUE(encoding.has_value());
    ASSERT_EQ(encoding->Components.size(), 3u);
    EXPECT_EQ(encoding->Components[0].H, c.H) << static_cast<int>(c.Sampling);
    EXPECT_EQ(encoding->Components[0].V, c.V) << static_cast<int>(c.Sampling);
    EXPECT_EQ(encoding->Components[1].H * encoding->Components[1].V, 1);
    // The quantisation tables must still estimate as quality 93 whatever the sampling.
    EXPECT_EQ(EstimateJpegQuality(encoding->QuantTables), 93);
  }
}

TEST(JpegOptions, AssignCopiesThePictureButNotTheOptions) {
  auto source = MakePicture(Jpeg(), ifTrueColor, 20, 10);
  auto& from = static_cast<TJpegGraphic&>(*source);
  from.SaveQuality = 33;
  from.SaveProgressive = true;
  TJpegGraphic to;
  to.SaveQuality = 90;
  // Only the picture is copied: to keeps its own 90 and stays sequential.
  to.Assign(&from);
  EXPECT_EQ(to.GetWidth(), 20);
  EXPECT_EQ(to.SaveQuality, 90);
  EXPECT_FALSE(to.SaveProgressive);
}

// --- PNG options -----------------------------------------------------------------------------

/// The bytes of the first chunk of that type, without length, type and CRC.
std::vector<std::uint8_t> PngChunk(const std::vector<std::uint8_t>& Png, const char* Type) {
  // Walks chunks from byte 8, past the signature; each takes 12 bytes of length, type and CRC
  // besides its data. A length running past the end stops the walk, and an absent chunk and an
  // empty one both give an empty vector.
  for (std::size_t pos = 8; pos + 12 <= Png.size();) {
    // Big-endian length: bytes 0, 0, 0, 13 give 13, the IHDR data size.
    const std::size_t length = (std::size_t{Png[pos]} << 24) | (Png[pos + 1] << 16) | (Png[pos + 2] << 8) | Png[pos + 3];
    if (pos + 12 + length > Png.size()) break;
    if (std::memcmp(&Png[pos + 4], Type, 4) == 0)
      return {Png.begin() + static_cast<std::ptrdiff_t>(pos + 8), Png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length)};
    pos += 12 + length;
  }
  return {};
}

// Offsets in IHDR data: four bytes of width, four of height, bit depth at 8, colour type at 9,
// compression 10, filter 11, interlace 12.
constexpr int kIhdrColorType = 9;
constexpr int kIhdrInterlace = 12;

TEST(PngOptions, NewPicturesWriteInterlacedAtDeflateLevelSix) {
  const TPngGraphic fresh;
  EXPECT_EQ(fresh.CompressionLevel, TPngCompressionLevel::pcMedium);
  EXPECT_TRUE(fresh.SaveProgressive);
  EXPECT_FALSE(fresh.SaveTransparent);
  EXPECT_EQ(fresh.TransparentSaveColor, TRgb{});
  // Deflate level 6, the library's default, with Adam7 interlacing.
  EXPECT_EQ(fresh.SaveFlags(), PNG_Z_DEFAULT_COMPRESSION | PNG_INTERLACED);

  auto picture = MakePicture(Png(), ifTrueColor);
  std::vector<std::uint8_t> saved;
  SaveAndLoad(*picture, &saved);
  // Interlace byte 1 means Adam7, 0 none; SaveProgressive alone switches between them.
  EXPECT_EQ(PngChunk(saved, "IHDR").at(kIhdrInterlace), 1) << "Adam7";
  static_cast<TPngGraphic&>(*picture).SaveProgressive = false;
  SaveAndLoad(*picture, &saved);
  EXPECT_EQ(PngChunk(saved, "IHDR").at(kIhdrInterlace), 0);
}

TEST(PngOptions, CompressionLevelsReachTheDeflateStream) {
  struct Case {
    TPngCompressionLevel Level;
    int ZlibLevelBits;  // FLEVEL of the zlib header: 0 fastest, 2 default, 3 maximum
  };
  auto picture = MakePicture(Png(), ifTrueColor, 300, 200);
  auto& png = static_cast<TPngGraphic&>(*picture);
  png.SaveProgressive = false;
  std::vector<std::size_t> sizes;
  for (const Case c : {Case{TPngCompressionLevel::pcLow, 0}, Case{TPngCompressionLevel::pcMedium, 2},
                       Case{TPngCompressionLevel::pcHigh, 3}}) {
    png.CompressionLevel = c.Level;
    std::vector<std::uint8_t> saved;
    auto back = SaveAndLoad(png, &saved);
    const auto idat = PngChunk(saved, "IDAT");
    ASSERT_GE(idat.size(), 2u);
    // The second zlib header byte holds the level class in its top two bits; each level must also
    // keep every pixel.
    EXPECT_EQ(idat[1] >> 6, c.ZlibLevelBits) << static_cast<int>(c.Level);
    EXPECT_EQ(MaxDifference(*back, AsRgbPicture(png)), 0);
    sizes.push_back(saved.size());
  }
  // Higher levels must not grow the file: low strictly above medium, medium at least as large as
  // high.
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GE(sizes[1], sizes[2]);

  // A value outside the three enumerators must raise the internal-error message with nothing
  // written.
  png.CompressionLevel = static_cast<TPngCompressionLevel>(3);
  TMemoryStream s;
  try {
    png.SaveToStream(s);
    FAIL() << "no error";
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Internal error: unknown PNG compression level");
  }
  EXPECT_EQ(s.Size(), 0);
}

struct TTransparencyCase {
  TImageFormat Format;
  TRgb Color;
  int ColorType;       ///< of the written IHDR
  bool HasTransparency;  ///< an alpha channel or a tRNS chunk
};

class PngTransparency : public testing::TestWithParam<TTransparencyCase> {};

TEST_P(PngTransparency, OnlyPixelsOfTheChosenColourBecomeTransparent) {
  const TTransparencyCase& c = GetParam();
  auto picture = MakePicture(Png(), c.Format);
  auto& png = static_cast<TPngGraphic&>(*picture);
  png.SaveTransparent = true;
  png.TransparentSaveColor = c.Color;
  // Reading back over a colour the picture does not have shows exactly what is see-through.
  const TRgb background = MakeRgb(1, 2, 3);
  std::vector<std::uint8_t> saved;
  auto back = SaveAndLoad(png, &saved, background);
  const auto ihdr = PngChunk(saved, "IHDR");
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(ihdr[kIhdrColorType], c.ColorType);
  // Transparency shows as either a tRNS chunk or colour type 6, which carries alpha in every
  // pixel.
  EXPECT_EQ(!PngChunk(saved, "tRNS").empty() || c.ColorType == 6, c.HasTransparency);

  int transparent = 0;
  for (int y = 0; y < png.GetHeight(); ++y)
    for (int x = 0; x < png.GetWidth(); ++x) {
      const TRgb original = png.GetRGB(x, y);
      // A pixel is see-through exactly when it equals TransparentSaveColor; every other pixel must
      // read back unchanged over the background (1,2,3).
      const bool seeThrough = original == c.Color;
      transparent += seeThrough;
      ASSERT_EQ(back->GetRGB(x, y), seeThrough ? background : original) << x << "," << y;
    }
  // Cases without transparency use a colour absent from the picture, so no pixel may count.
  EXPECT_EQ(transparent > 0, c.HasTransparency);
}

// Only true colour with the colour present becomes type 6; true colour without it stays type 2
// with no tRNS, and every palette or grey format is written as palette type 3, with a tRNS chunk
// only when the colour occurs.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngTransparency,
    testing::Values(TTransparencyCase{ifTrueColor, MakeRgb(255, 255, 255), 6, true},
                    TTransparencyCase{ifTrueColor, MakeRgb(0, 0, 7), 2, false},  // colour not in the picture
                    TTransparencyCase{ifColor256, MakeRgb(255, 255, 255), 3, true},
                    TTransparencyCase{ifColor16, MakeRgb(255, 255, 255), 3, true},
                    TTransparencyCase{ifColor16, MakeRgb(0, 0, 7), 3, false},
                    TTransparencyCase{ifGray256, MakeRgb(255, 255, 255), 3, true},
                    TTransparencyCase{ifGray16, MakeRgb(0, 0, 0), 3, true},
                    TTransparencyCase{ifBlackWhite, MakeRgb(0, 0, 0), 3, true}),
    [](const testing::TestParamInfo<TTransparencyCase>& info) {
      // Cases without transparency get the _ColourAbsent suffix, e.g. Color16_ColourAbsent.
      return FormatName(info.param.Format) + (info.param.HasTransparency ? "" : "_ColourAbsent");
    });

TEST(PngOptions, AssignCarriesTheOptionsFromAnotherPngOnly) {
  auto source = MakePicture(Png(), ifColor16, 20, 10);
  auto& from = static_cast<TPngGraphic&>(*source);
  from.CompressionLevel = TPngCompressionLevel::pcHigh;
  from.SaveProgressive = false;
  from.TransparentSaveColor = MakeRgb(1, 2, 3);
  from.SaveTransparent = true;
  TPngGraphic to;
  to.Assign(&from);
  EXPECT_EQ(to.CompressionLevel, TPngCompressionLevel::pcHigh);
  EXPECT_FALSE(to.SaveProgressive);
  EXPECT_EQ(to.TransparentSaveColor, MakeRgb(1, 2, 3));
  EXPECT_TRUE(to.SaveTransparent);
  EXPECT_EQ(to.GetRGB(3, 4), from.GetRGB(3, 4));

  // Assigning a plain TDibGraphic copies its picture but leaves the PNG options already set.
  TDibGraphic plain;
  plain.NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
  to.Assign(&plain);
  EXPECT_EQ(to.GetWidth(), 4);
  EXPECT_EQ(to.CompressionLevel, TPngCompressionLevel::pcHigh) << "kept";
}

// --- Targa files -----------------------------------------------------------------------------

TEST(TgaSave, FilesAreRunLengthEncodedAndSmallPalettesWidenedTo256) {
  // Expected header bytes: each palette and grey format becomes type 9, run-length colour-mapped,
  // with 8-bit pixels and 24-bit map entries; true colour becomes type 10, run-length true colour,
  // at 24 bits with no map.
  struct Case {
    TImageFormat Format;
    int ImageType, PixelDepth, MapEntrySize;
  };
  for (const Case c : {Case{ifColor16, 9, 8, 24}, Case{ifBlackWhite, 9, 8, 24}, Case{ifColor256, 9, 8, 24},
                       Case{ifGray256, 9, 8, 24}, Case{ifTrueColor, 10, 24, 0}}) {
    SCOPED_TRACE(FormatName(c.Format));
    auto picture = MakePicture(Tga(), c.Format);
    TMemoryStream s;
    picture->SaveToStream(s);
    const auto& bytes = s.Bytes();
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[2], c.ImageType);
    EXPECT_EQ(bytes[16], c.PixelDepth);
    EXPECT_EQ(bytes[7], c.MapEntrySize);
    if (c.ImageType == 9) {
      // Map length is the little-endian 16-bit value at bytes 5 and 6: 256 entries even for a
      // two-colour picture.
      EXPECT_EQ(bytes[5] | (bytes[6] << 8), 256) << "map length";
    }
  }
}

// Pictures of few palette colours are reduced to 256 colours for Targa; each entry is its
// colour bucket's exact colour, so they come back unchanged (white stays 255, not 248).
TEST(TgaSave, FewPaletteColoursComeBackExactly) {
  TMaxLogPalette four{};
  four.palVersion = kPaletteVersion;
  four.palNumEntries = 16;
  // Only four of sixteen entries are set, the rest stay zero; the pattern (x/5 + y/4) mod 4 uses
  // just those four, e.g. x=12, y=9 gives 4 mod 4 = 0, white.
  const TPaletteEntry colours[] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {201, 13, 77, 0}, {3, 250, 129, 0}};
  std::copy(std::begin(colours), std::end(colours), four.palPalEntry);
  TTgaGraphic picture;
  picture.NewImage(37, 21, TImageFormat::ifColor16, &four, 0, 0);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) picture.SetPaletteIndex(x, y, static_cast<std::uint8_t>((x / 5 + y / 4) % 4));
  // Widened to 256 colours on saving, the picture must still read back with difference 0 from the
  // original's colours.
  EXPECT_EQ(MaxDifference(*SaveAndLoad(picture), AsRgbPicture(picture)), 0);

  TPngGraphic png;  // PngSuite's 4-bit palette file of 15 colours
  png.LoadFromFile(kData + "bridge/basn3p04.png");
  ASSERT_EQ(FormatName(png.ImageFormat()), "Color16");
  TTgaGraphic tga;
  // Assign copies the PNG's 4-bit picture into a Targa object, which goes through the same
  // widening on saving.
  tga.Assign(&png);
  EXPECT_EQ(MaxDifference(*SaveAndLoad(tga), AsRgbPicture(png)), 0);
}

// --- class operations -----------------------------------------------------------------------

TEST(CodecClasses, NamesAndPrimaryExtensions) {
  // For each codec the class record's name, a created object's ClassName and the primary extension
  // must agree, and each codec must be able to save.
  for (const auto& [cls, name, ext] : {std::tuple{&Jpeg(), "TJpegGraphic", "jpg"}, std::tuple{&Png(), "TPngGraphic", "png"},
                                       std::tuple{&Tga(), "TTgaGraphic", "tga"}}) {
    EXPECT_EQ(cls->Name, name);
    EXPECT_EQ(cls->Create()->ClassName(), name);
    EXPECT_EQ(cls->PrimaryFileExt(), ext);
    EXPECT_TRUE(cls->CanSave());
  }
}

}  // namespace
}  // namespace tav
