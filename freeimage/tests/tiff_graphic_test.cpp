/*
 * Tests the TIFF codec class TTiffGraphic and the directory reader ReadTiffPageTags. Pictures are
 * saved and read back through memory streams and temporary files, and checked for their pixels,
 * compression, text tags, orientation and pages. Independent inputs come from libtiff
 * (WriteWithLibtiff, StoredForOrientation), from hand-built classic TIFF bytes (TTiffMaker) and
 * from fixtures in the test data folder. When ImageMagick is installed it acts as a second
 * decoder, and its checks are skipped when it is not. The fixture binds FreeImage once before any
 * codec test runs.
 */
#include "freeimage/tiff_graphic.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeimage/freeimage_library.h"
#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/palettes.h"
#include "platform/paths.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::MaxDifference;

using enum TTiffCompression;
using testing_support::DecodeWithImageMagick;
using testing_support::TRgbPicture;

// Every fixture name below is relative to the tiff subfolder of the test data.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/tiff/";

std::vector<std::uint8_t> FileBytes(const std::string& Path) {
  TMemoryStream s;
  s.LoadFromFile(Path);
  return s.Bytes();
}

// Reads at most 1000 directories from the start of Bytes, which caps the walk on looping files.
std::vector<TTiffPageTags> PagesOf(const std::vector<std::uint8_t>& Bytes) {
  TMemoryStream s(Bytes);
  return ReadTiffPageTags(s, 1000);
}

std::vector<TTiffPageTags> PagesOfFile(const std::string& Path) {
  return PagesOf(FileBytes(Path));
}

/// A file in the temporary folder, removed at the end of the test.
struct TTempTiff {
  // A new temporary name is made on construction and the file is deleted in the destructor;
  // copying is deleted so that only one object ever removes it.
  std::string Name = CreateTempFile("tifftest", "tif");
  TTempTiff() = default;
  explicit TTempTiff(const std::vector<std::uint8_t>& Bytes) { TMemoryStream(Bytes).SaveToFile(Name); }
  ~TTempTiff() { std::remove(Name.c_str()); }
  TTempTiff(const TTempTiff&) = delete;
  TTempTiff& operator=(const TTempTiff&) = delete;
};


/// A picture whose pixel values vary in both directions, so that any mirroring or lost
/// row shows.
void MakePattern(TDibGraphic& Dib, TImageFormat Format, int Width = 37, int Height = 23) {
  // The pattern is written through SetPixelProc, so raw values are stored: packed RGB at 24 bits,
  // and palette indices or grey levels below that.
  Dib.NewImage(Width, Height, Format, nullptr, 0, 0);
  const int bits = ImageFormatBitCount(Format);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // Smooth ramps at 8 and 24 bits, where JPEG may be used; a busy pattern below.
      const int value = bits == 24  ? (x * 255 / Width) << 16 | (y * 255 / Height) << 8 | 128
                        : bits == 8 ? x * 200 / Width + y * 50 / Height
                                    : (x * 7 + y * 13 + x * y) & ((1 << bits) - 1);
      Dib.SetPixelProc()(Dib.ScanLine(y), x, value);
    }
}

/// Output of ImageMagick's identify with a format, or nothing when it is missing.
std::optional<std::string> Identify(const std::string& File, const std::string& Format) {
  // Gives nullopt when identify is missing, when the pipe cannot open, or when identify exits with
  // an error, so callers can skip instead of failing.
  if (std::system("command -v identify >/dev/null 2>&1") != 0) return std::nullopt;
  FILE* pipe = ::popen(("identify -format '" + Format + "' '" + File + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// --- TIFF files written with libtiff ----------------------------------------------------------

struct TLibtiffPage {
  // One page for WriteWithLibtiff; Data must hold Width x Height x Samples samples of Bits each.
  int Width = 0;
  int Height = 0;
  int Samples = 3;
  int Bits = 8;
  std::uint16_t Photometric = PHOTOMETRIC_RGB;
  std::uint16_t Compression = COMPRESSION_LZW;
  std::uint16_t Orientation = 0;   // 0: no tag
  std::vector<std::uint8_t> Data;  // rows top-down, samples interleaved, native byte order
};

void WriteWithLibtiff(const std::string& File, const std::vector<TLibtiffPage>& Pages,
                      bool BigEndian = false) {
  // libtiff's "b" and "l" mode letters choose big-endian or little-endian output. ASSERT here
  // returns from this helper only, so callers still continue.
  TIFF* tiff = TIFFOpen(File.c_str(), BigEndian ? "wb" : "wl");
  ASSERT_NE(tiff, nullptr);
  for (const TLibtiffPage& p : Pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.Height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.Samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.Bits);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.Photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.Compression);
    // One strip holds the whole page, so the single TIFFWriteEncodedStrip call on strip 0 writes
    // every row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.Height);
    if (p.Orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, p.Orientation);
    // Quality 95 keeps JPEG pages close enough for the tolerances in kStorages.
    if (p.Compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    // libtiff converts RGB rows to YCbCr itself.
    if (p.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(p.Data.data()), p.Data.size()), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
}

// --- the picture used for orientations ----------------------------------------------------------

// Upright it is 48 x 32 with a different flat colour in each quarter, so the eight
// orientations all look different and survive JPEG.
constexpr int kUprightWidth = 48;
constexpr int kUprightHeight = 32;
// Colours of the top-left, top-right, bottom-left and bottom-right quarters.
constexpr std::uint8_t kQuarters[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {230, 220, 40}};

const std::uint8_t* UprightColor(int X, int Y) {
  // The row half counts two and the column half one; for example (30, 20) is in the bottom half
  // and the right half, giving 1 x 2 + 1 = 3.
  return kQuarters[(Y >= kUprightHeight / 2) * 2 + (X >= kUprightWidth / 2)];
}

/// The upright picture stored as Orientation asks, by the tag's meaning: stored row r,
/// column c is shown at the place computed here.
TLibtiffPage StoredForOrientation(std::uint16_t Orientation, std::uint16_t Photometric,
                                  std::uint16_t Compression) {
  // Orientations 5 to 8 store the picture transposed, so the stored page is 32 wide and 48 high.
  const bool swapped = Orientation >= 5;
  TLibtiffPage page{swapped ? kUprightHeight : kUprightWidth,
                    swapped ? kUprightWidth : kUprightHeight,
                    3,
                    8,
                    Photometric,
                    Compression,
                    Orientation,
                    {}};
  const int w = page.Width, h = page.Height;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // For orientation 6, stored w = 32 and h = 48, so stored row 0, column 0 shows at x = 47, y
      // = 0, the top right of the upright picture.
      int x = c, y = r;
      switch (Orientation) {
        case 2: x = w - 1 - c; break;
        case 3: x = w - 1 - c, y = h - 1 - r; break;
        case 4: y = h - 1 - r; break;
        case 5: x = r, y = c; break;
        case 6: x = h - 1 - r, y = c; break;
        case 7: x = h - 1 - r, y = w - 1 - c; break;
        case 8: x = r, y = w - 1 - c; break;
      }
      const std::uint8_t* color = UprightColor(x, y);
      page.Data.insert(page.Data.end(), color, color + 3);
    }
  return page;
}

/// The largest difference from the upright picture at the middle of each quarter, or
/// 256 when the size is not upright.
int UprightDifference(const TDibGraphic& Graphic) {
  // Only the centres of the quarters, at (12, 8), (36, 8), (12, 24) and (36, 24), are compared,
  // far from the colour edges that JPEG blurs.
  if (Graphic.GetWidth() != kUprightWidth || Graphic.GetHeight() != kUprightHeight) return 256;
  int worst = 0;
  for (int y : {kUprightHeight / 4, kUprightHeight * 3 / 4})
    for (int x : {kUprightWidth / 4, kUprightWidth * 3 / 4}) {
      const TRgb c = Graphic.GetRGB(x, y);
      const std::uint8_t* e = UprightColor(x, y);
      worst = std::max({worst, std::abs(c.Red - e[0]), std::abs(c.Green - e[1]), std::abs(c.Blue - e[2])});
    }
  return worst;
}

// One way of storing the orientation picture, with the compression the loader should report and
// the largest colour error allowed for it.
struct TStorage {
  const char* Name;
  std::uint16_t Photometric;
  std::uint16_t Compression;
  TTiffCompression Loaded;
  int Tolerance;
  bool BigEndian = false;
};

// YCbCr pages go through libtiff's RGBA reader inside the library, which mirrors them
// itself; RGB pages, JPEG or not, arrive as stored.
const TStorage kStorages[] = {
    {"RgbLzw", PHOTOMETRIC_RGB, COMPRESSION_LZW, tcLZW, 0},
    {"YCbCrJpeg", PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, tcJPEG, 24},
    {"RgbJpeg", PHOTOMETRIC_RGB, COMPRESSION_JPEG, tcJPEG, 24},
    {"RgbPackbitsBigEndian", PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, tcPackbits, 0, true},
};

// --- fixture ----------------------------------------------------------------------------------

class TiffGraphic : public testing::Test {
 protected:
  // Runs once per suite; every TiffGraphic test needs FreeImage bound.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }
};

// --- compressions -----------------------------------------------------------------------------

TEST_F(TiffGraphic, SetCompressionAcceptsWhatTheImageFormatAllows) {
  struct Case {
    TImageFormat Format;
    // A dash marks a compression the format must refuse; the string's position is the enumeration
    // value.
    const char* Allowed;  // one letter per compression, in enumeration order: N P 1 2 4 Z J L
  };
  const Case kCases[] = {
      {TImageFormat::ifBlackWhite, "NP124Z-L"}, {TImageFormat::ifGray16, "NP---Z-L"},
      {TImageFormat::ifGray256, "NP---ZJL"},    {TImageFormat::ifColor16, "NP---Z-L"},
      {TImageFormat::ifColor256, "NP---Z-L"},   {TImageFormat::ifTrueColor, "NP---ZJL"},
  };
  const char* const kNames[] = {
      "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib", "JPEG",
      "LZW",  ""};
  for (const Case& c : kCases) {
    // The loop also reaches tcNotSupported, whose empty name and i < 8 guard make it refused for
    // every format.
    for (int i = 0; i <= static_cast<int>(tcNotSupported); ++i) {
      const auto compression = static_cast<TTiffCompression>(i);
      SCOPED_TRACE(ImageFormatName(c.Format) + " / " + kNames[i]);
      TTiffGraphic tiff;
      tiff.NewImage(3, 2, c.Format, nullptr, 0, 0);
      // Resetting to tcNone first lets the refused branch prove that a rejected call leaves the
      // setting unchanged.
      tiff.SetCompression(tcNone);
      const bool allowed = i < 8 && c.Allowed[i] != '-';
      if (allowed) {
        tiff.SetCompression(compression);
        EXPECT_EQ(tiff.Compression(), compression);
      } else {
        try {
          tiff.SetCompression(compression);
          ADD_FAILURE() << "accepted";
        } catch (const EQuorrantError& e) {
          // The refusal message is built from the compression's name and the format's name.
          EXPECT_EQ(e.Message(), std::string(kNames[i]) + " compression not supported with " +
                                     ImageFormatName(c.Format) + " images");
        }
        EXPECT_EQ(tiff.Compression(), tcNone);
      }
    }
  }
}

TEST_F(TiffGraphic, NewPicturesTakeTheDefaultCompressionAndAssignCopiesATiffs) {
  // A fresh object reports tcNone, yet JPEG is refused, since its format is still black and white.
  TTiffGraphic tiff;
  EXPECT_EQ(tiff.Compression(), tcNone);
  // A new object still counts as black and white.
  EXPECT_THROW(tiff.SetCompression(tcJPEG), EQuorrantError);

  TDibGraphic trueColor;
  MakePattern(trueColor, TImageFormat::ifTrueColor);
  tiff.Assign(&trueColor);
  // Assigning a plain TDibGraphic gives true colour Packbits. NewImage in black and white then
  // replaces the chosen JPEG with Group 4.
  EXPECT_EQ(tiff.Compression(), tcPackbits);
  tiff.SetCompression(tcJPEG);
  tiff.NewImage(5, 5, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  EXPECT_EQ(tiff.Compression(), tcGroup4);

  TTiffGraphic source;
  MakePattern(source, TImageFormat::ifColor256);
  source.SetCompression(tcLZW);
  source.ArtistTag = "Source";
  // Assigning another TTiffGraphic takes its compression and pixels but not its text tags.
  tiff.Assign(&source);
  EXPECT_EQ(tiff.Compression(), tcLZW);
  EXPECT_EQ(tiff.ArtistTag, "");
  EXPECT_EQ(MaxDifference(tiff, AsRgbPicture(source)), 0);
}

TEST_F(TiffGraphic, EachCompressionIsWrittenAndReadBack) {
  struct Case {
    TImageFormat Format;
    TTiffCompression Compression;
    std::uint16_t Tag;
    TTiffCompression Loaded;
    int Tolerance;
  };
  // Tag holds the standard TIFF Compression code expected in the file. Group 3 1D and 2D share
  // code 3, so a 1D page reads back as tcGroup3_2d. JPEG cases allow a colour error of 12.
  const Case kCases[] = {
      {TImageFormat::ifBlackWhite, tcNone, 1, tcNone, 0},
      {TImageFormat::ifBlackWhite, tcPackbits, 32773, tcPackbits, 0},
      {TImageFormat::ifBlackWhite, tcGroup3_1d, 3, tcGroup3_2d, 0},
      {TImageFormat::ifBlackWhite, tcGroup3_2d, 3, tcGroup3_2d, 0},
      {TImageFormat::ifBlackWhite, tcGroup4, 4, tcGroup4, 0},
      {TImageFormat::ifBlackWhite, tcZLib, 32946, tcZLib, 0},
      {TImageFormat::ifBlackWhite, tcLZW, 5, tcLZW, 0},
      {TImageFormat::ifGray16, tcLZW, 5, tcLZW, 0},
      {TImageFormat::ifColor16, tcZLib, 32946, tcZLib, 0},
      {TImageFormat::ifColor256, tcPackbits, 32773, tcPackbits, 0},
      {TImageFormat::ifGray256, tcJPEG, 7, tcJPEG, 12},
      {TImageFormat::ifTrueColor, tcJPEG, 7, tcJPEG, 12},
      {TImageFormat::ifTrueColor, tcNone, 1, tcNone, 0},
      {TImageFormat::ifTrueColor, tcLZW, 5, tcLZW, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(ImageFormatName(c.Format) + " / " + TiffCompressionName(c.Compression));
    TTiffGraphic tiff;
    MakePattern(tiff, c.Format);
    tiff.SetCompression(c.Compression);
    TMemoryStream saved;
    tiff.SaveToStream(saved);
    const auto pages = PagesOf(saved.Bytes());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Compression, c.Tag);

    TTiffGraphic loaded;
    // The stream sits at its end after saving, so it must be rewound before loading.
    saved.SetPosition(0);
    loaded.LoadFromStream(saved);
    EXPECT_EQ(loaded.Compression(), c.Loaded);
    EXPECT_LE(MaxDifference(loaded, AsRgbPicture(tiff)), c.Tolerance);

    // The tags were added after encoding; another decoder still reads the file.
    const TTempTiff file(saved.Bytes());
    if (const auto other = DecodeWithImageMagick(file.Name)) {
      EXPECT_LE(MaxDifference(loaded, *other), c.Tolerance);
    }
  }
}

TEST_F(TiffGraphic, BlackAndWhiteRoundTripsWithEitherPaletteOrder) {
  // Saving exchanges the palette entries and inverts the pixels, so the usual black-on-
  // white picture is written min-is-white; the other order comes out min-is-black.
  struct Case {
    bool BlackFirst;
    std::uint16_t Photometric;
  };
  // The default palette has black first; swapping the entries flips which photometric the saver
  // must choose.
  for (const Case c : {Case{true, PHOTOMETRIC_MINISWHITE}, Case{false, PHOTOMETRIC_MINISBLACK}}) {
    SCOPED_TRACE(c.BlackFirst ? "black first" : "white first");
    TMaxLogPalette palette = PaletteBlackWhite();
    if (!c.BlackFirst) std::swap(palette.palPalEntry[0], palette.palPalEntry[1]);
    TTiffGraphic tiff;
    tiff.NewImage(29, 7, TImageFormat::ifBlackWhite, &palette, 0, 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 29; ++x) tiff.SetPaletteIndex(x, y, (x * y + x) % 3 == 0);
    for (TTiffCompression compression : {tcNone, tcGroup4}) {
      tiff.SetCompression(compression);
      TMemoryStream saved;
      tiff.SaveToStream(saved);
      EXPECT_EQ(PagesOf(saved.Bytes()).at(0).Photometric, c.Photometric);
      TTiffGraphic loaded;
      saved.SetPosition(0);
      loaded.LoadFromStream(saved);
      EXPECT_EQ(loaded.ImageFormat(), TImageFormat::ifBlackWhite);
      EXPECT_EQ(MaxDifference(loaded, AsRgbPicture(tiff)), 0);
    }
  }
}

// --- text tags --------------------------------------------------------------------------------

TEST_F(TiffGraphic, TextTagsAreWrittenAndReadBack) {
  TTiffGraphic tiff;
  MakePattern(tiff, TImageFormat::ifColor256);
  const char* const kValues[] = {
      "Letter 12",      "Harbour at dusk",     "ScanCo",      "SC-900",   "Page one",
      "Caption tool 2", "2024:05:06 07:08:09", "Ann Example", "studio-pc"};
  // kValues is listed in the order of TTiffTextTag, the same order as identify's format string
  // below.
  for (std::size_t t = 0; t < kTiffTextTagCount; ++t) tiff.TextTag(static_cast<TTiffTextTag>(t)) = kValues[t];
  // Everything from the first NUL on is dropped.
  tiff.ImageDescriptionTag += std::string("\0hidden", 7);
  TTempTiff file;
  tiff.SaveToFile(file.Name);

  TTiffGraphic loaded;
  loaded.LoadFromFile(file.Name);
  for (std::size_t t = 0; t < kTiffTextTagCount; ++t)
    EXPECT_EQ(loaded.TextTag(static_cast<TTiffTextTag>(t)), kValues[t]) << t;

  const auto seen =
      Identify(file.Name,
               "%[tiff:document]|%[comment]|%[tiff:make]|%[tiff:model]|%[label]|%[tiff:software]|"
               "%[tiff:timestamp]|%[tiff:artist]|%[tiff:hostcomputer]");
  // The skip comes after the round trip, so this library's own reading is still checked without
  // identify.
  if (!seen) GTEST_SKIP() << "ImageMagick's identify is not installed";
  EXPECT_EQ(*seen,
            "Letter 12|Harbour at dusk|ScanCo|SC-900|Page one|Caption tool 2|2024:05:06 07:08:09|Ann "
            "Example|studio-pc");
}

TEST_F(TiffGraphic, EmptyTagsAreLeftOutButSoftwareAndDateTimeHaveDefaults) {
  TTiffGraphic tiff;
  MakePattern(tiff, TImageFormat::ifTrueColor);
  // The value is empty up to its first NUL, so the Artist tag must be left out.
  tiff.ArtistTag = std::string("\0only after a NUL", 17);
  TMemoryStream saved;
  const std::time_t before = std::time(nullptr);
  tiff.SaveToStream(saved);
  const std::time_t after = std::time(nullptr);

  const TTiffPageTags page = PagesOf(saved.Bytes()).at(0);
  for (std::size_t t = 0; t < kTiffTextTagCount; ++t) {
    const auto tag = static_cast<TTiffTextTag>(t);
    if (tag != TTiffTextTag::Software && tag != TTiffTextTag::DateTime) {
      EXPECT_FALSE(page[tag]) << t;
    }
  }
  // Software and DateTime are written even when their fields were never set.
  EXPECT_EQ(page[TTiffTextTag::Software], "Quorrant Image Library");
  ASSERT_TRUE(page[TTiffTextTag::DateTime]);
  std::tm stamp{};
  const std::string& text = *page[TTiffTextTag::DateTime];
  // The date is written as 19 characters, YYYY:MM:DD HH:MM:SS in local time.
  ASSERT_EQ(text.size(), 19u) << text;
  ASSERT_EQ(std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &stamp.tm_year, &stamp.tm_mon,
                        &stamp.tm_mday, &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec),
            6)
      << text;
  stamp.tm_year -= 1900;
  stamp.tm_mon -= 1;
  // mktime is allowed to work out daylight saving itself, as the stamp carries no flag.
  stamp.tm_isdst = -1;
  const std::time_t written = std::mktime(&stamp);
  // One second of slack on each side covers the whole-second resolution of the stamp.
  EXPECT_GE(written, before - 1);
  EXPECT_LE(written, after + 1);
}

TEST_F(TiffGraphic, LoadedTagsCarryOverAndMissingOnesKeepTheirFields) {
  // The fixture has a DocumentName and a Software tag, nothing else.
  TTiffGraphic tiff;
  // Set before loading: the fixture's Software replaces this value, while Artist, which the file
  // lacks, keeps it.
  tiff.ArtistTag = "Kept";
  tiff.SoftwareTag = "Replaced";
  tiff.LoadFromFile(kData + "video-001-tile-64x64.tiff");
  const TTiffPageTags original = PagesOfFile(kData + "video-001-tile-64x64.tiff").at(0);
  ASSERT_TRUE(original[TTiffTextTag::Software]);
  EXPECT_EQ(tiff.SoftwareTag, *original[TTiffTextTag::Software]);
  EXPECT_EQ(tiff.DocumentNameTag, *original[TTiffTextTag::DocumentName]);
  EXPECT_EQ(tiff.ArtistTag, "Kept");

  // Saved behind other bytes, as a preview inside another file.
  TMemoryStream saved;
  // Four foreign bytes come before the TIFF, so its offsets must count from where the TIFF starts.
  saved.WriteBuffer("head", 4);
  tiff.SaveToStream(saved);
  // Saving leaves the stream at the end of what it wrote.
  EXPECT_EQ(saved.Position(), saved.Size());
  saved.SetPosition(4);
  const TTiffPageTags resaved = ReadTiffPageTags(saved, 1).at(0);
  EXPECT_EQ(resaved[TTiffTextTag::Software], original[TTiffTextTag::Software]);
  EXPECT_EQ(resaved[TTiffTextTag::DocumentName], original[TTiffTextTag::DocumentName]);
  EXPECT_EQ(resaved[TTiffTextTag::Artist], "Kept");
}

// --- decoding ---------------------------------------------------------------------------------

TEST_F(TiffGraphic, FixturesDecodeAsAnotherDecoderSeesThemWithTheirCompression) {
  struct Case {
    const char* File;
    TTiffCompression Compression;
    int Tolerance;
  };
  // Tolerance 6 allows for YCbCr JPEG decoding differences against ImageMagick.
  const Case kCases[] = {
      {"hopper_lzw.tif", tcLZW, 0},
      // Adobe Deflate (8) has no name of its own and counts as Packbits.
      {"video-001-tile-64x64.tiff", tcPackbits, 0},
      {"ycbcr-jpeg-2x2.tif", tcJPEG, 6},
      {"bw-gopher_ccittGroup3.tiff", tcGroup3_2d, 0},
      {"g4_orientation_1.tif", tcGroup4, 0},
      {"minimal_IFD_with_endless_loop.tif", tcNone, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.File);
    TTiffGraphic tiff;
    tiff.LoadFromFile(kData + c.File);
    EXPECT_EQ(tiff.Compression(), c.Compression);
    const auto expected = DecodeWithImageMagick(kData + c.File);
    // A missing convert skips the rest of the test at the first case, after that case's
    // compression was checked.
    if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_LE(MaxDifference(tiff, *expected), c.Tolerance);
  }
}

TEST_F(TiffGraphic, SixteenBitPagesLoadWithEightBitsPerSample) {
  TTempTiff file;
  // A grey page of three 16-bit samples and an LZW RGB page of two pixels, written as two pages of
  // one file.
  TLibtiffPage grey{3, 1, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, {}};
  TLibtiffPage rgb{2, 1, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, {}};
  auto put = [](TLibtiffPage& Page, std::initializer_list<std::uint16_t> Values) {
    for (std::uint16_t v : Values) {
      // Samples are copied in native byte order, which is the order TLibtiffPage::Data expects.
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v);
      Page.Data.insert(Page.Data.end(), bytes, bytes + 2);
    }
  };
  put(grey, {0, 32896, 65535});
  put(rgb, {65535, 32768, 0, 0, 4096, 65535});
  WriteWithLibtiff(file.Name, {grey, rgb});

  TTiffGraphic tiff;
  tiff.LoadFromFile(file.Name);
  EXPECT_EQ(ImageFormatBitCount(tiff.ImageFormat()), 8);
  // Samples scale to 8 bits by dividing by 257: 32896 / 257 = 128, and 65535 gives 255.
  EXPECT_EQ(MaxDifference(tiff, TRgbPicture{3, 1, {0, 0, 0, 128, 128, 128, 255, 255, 255}}), 0);

  // ImageToLoad is one-based, so 2 loads the RGB page.
  tiff.ImageToLoad = 2;
  tiff.LoadFromFile(file.Name);
  EXPECT_EQ(tiff.ImageFormat(), TImageFormat::ifTrueColor);
  // 32768 / 257 is about 127.5 and 4096 / 257 about 15.9, hence a tolerance of 1.
  EXPECT_LE(MaxDifference(tiff, TRgbPicture{2, 1, {255, 128, 0, 0, 16, 255}}), 1);
  EXPECT_EQ(tiff.Compression(), tcLZW);
}

TEST_F(TiffGraphic, OrientationFixturesLoadAsAnotherDecoderTurnsThemAndKeepGroup4) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string file = kData + "g4_orientation_" + std::to_string(orientation) + ".tif";
    TTiffGraphic tiff;
    // Set before loading, to show the load's rotation keeps it.
    tiff.BackgroundColor = MakeRgb(1, 2, 3);
    tiff.LoadFromFile(file);
    EXPECT_EQ(tiff.Compression(), tcGroup4);
    EXPECT_EQ(tiff.ImageFormat(), TImageFormat::ifBlackWhite);
    // Turning the picture does not reset what the caller set.
    EXPECT_EQ(tiff.BackgroundColor, MakeRgb(1, 2, 3));
    // -auto-orient has ImageMagick apply the Orientation tag, so its result is the upright
    // reference.
    const auto expected = DecodeWithImageMagick(file, "-auto-orient");
    if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_EQ(MaxDifference(tiff, *expected), 0);
  }
}

TEST_F(TiffGraphic, EveryOrientationLoadsUprightWhateverTheStorage) {
  for (const TStorage& s : kStorages) {
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(s.Name) + " orientation " + std::to_string(orientation));
      TTempTiff file;
      WriteWithLibtiff(file.Name, {StoredForOrientation(orientation, s.Photometric, s.Compression)},
                       s.BigEndian);
      TTiffGraphic tiff;
      tiff.LoadFromFile(file.Name);
      EXPECT_LE(UprightDifference(tiff), s.Tolerance);
      EXPECT_EQ(tiff.Compression(), s.Loaded);
    }
  }
}

TEST_F(TiffGraphic, MeaninglessOrientationsLeaveThePictureAsStored) {
  for (std::uint16_t orientation : {0, 9, 400}) {
    SCOPED_TRACE(orientation);
    TLibtiffPage page = StoredForOrientation(1, PHOTOMETRIC_RGB, COMPRESSION_NONE);
    TTempTiff file;
    WriteWithLibtiff(file.Name, {page});
    // libtiff refuses to write such values: patch the stored tag.
    std::vector<std::uint8_t> bytes = FileBytes(file.Name);
    bool patched = false;
    // WriteWithLibtiff defaults to little-endian, so the first directory's offset sits at bytes 4
    // to 7, low byte first.
    const std::uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    const int count = bytes[ifd] | bytes[ifd + 1] << 8;
    for (int i = 0; i < count; ++i) {
      // Directory entries are 12 bytes each, after a 2-byte count.
      std::uint8_t* e = bytes.data() + ifd + 2 + 12 * i;
      if ((e[0] | e[1] << 8) != TIFFTAG_ORIENTATION) continue;
      // A SHORT held in the entry fills bytes 8 and 9, low byte first; 400 becomes 0x90 then 0x01.
      e[8] = orientation & 0xFF;
      e[9] = orientation >> 8;
      patched = true;
    }
    if (!patched) GTEST_SKIP() << "libtiff wrote no Orientation tag for orientation 1";
    TTempTiff odd(bytes);
    TTiffGraphic tiff;
    tiff.LoadFromFile(odd.Name);
    EXPECT_EQ(UprightDifference(tiff), 0);
  }
}

TEST_F(TiffGraphic, DamagedFilesLoadOnceOrFail) {
  TTiffGraphic tiff;
  // The file's next-directory link loops, yet it must count as one page.
  EXPECT_EQ(tiff.GetImageCount(kData + "minimal_IFD_with_endless_loop.tif"), 1);
  // MultiLoad asks for every page, and the loop must still give a single 20 x 10 picture.
  tiff.MultiLoad = true;
  tiff.LoadFromFile(kData + "minimal_IFD_with_endless_loop.tif");
  EXPECT_EQ(tiff.GetWidth(), 20);
  EXPECT_EQ(tiff.GetHeight(), 10);
  EXPECT_EQ(PagesOfFile(kData + "minimal_IFD_with_endless_loop.tif").size(), 1u);

  // Cut before its directory, the file cannot be decoded.
  std::vector<std::uint8_t> cut = FileBytes(kData + "hopper_lzw.tif");
  // 30000 bytes stop before the directory, so decoding cannot start.
  cut.resize(30000);
  TMemoryStream stream(cut);
  try {
    tiff.LoadFromStream(stream);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unable to load with class TTiffGraphic");
  }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__; Clang reports the same through
// __has_feature(address_sanitizer).
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(TiffGraphic, HostileFilesFailInsteadOfEndingTheProcess) {
  struct Case {
    const char* File;
    const char* Message;
  };
  // Two files must fail with the generic load error, and the huge allocation with the
  // out-of-resources one.
  for (const Case c : {Case{"bad-1bit-8samples.tif", "Unable to load with class TTiffGraphic"},
                       Case{"bad-default-1bit-8samples.tif", "Unable to load with class TTiffGraphic"},
                       Case{"bad-absurd-allocation.tif", "Out of resources"}}) {
    // The sanitizer's allocator ends the process on such a request instead of failing it.
    if (kAddressSanitizer && std::string(c.File) == "bad-absurd-allocation.tif") continue;
    TTiffGraphic tiff;
    try {
      tiff.LoadFromFile(kData + c.File);
      ADD_FAILURE() << c.File << " loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.File;
    }
  }
}

TEST_F(TiffGraphic, CanReadLooksForEitherByteOrderMark) {
  struct Case {
    std::string Bytes;
    bool Expected;
  };
  // Only "II*\0" (little-endian) and "MM\0*" (big-endian) pass; swapped magic bytes, three bytes
  // or nothing fail.
  const Case kCases[] = {
      {std::string("II*\0rest", 8), true}, {std::string("MM\0*rest", 8), true},
      {std::string("II\0*", 4), false},    {std::string("MM*\0", 4), false},
      {std::string("II*", 3), false},      {"", false},
  };
  for (const Case& c : kCases) {
    TMemoryStream s;
    // Two leading bytes show that CanRead starts at the stream position and restores it.
    s.WriteBuffer("xy", 2);
    s.WriteBuffer(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    s.SetPosition(2);
    EXPECT_EQ(TTiffGraphic::CanRead(s), c.Expected) << c.Bytes;
    EXPECT_EQ(s.Position(), 2);
  }
}

// --- pages ------------------------------------------------------------------------------------

TEST_F(TiffGraphic, PagesAreCountedAndLoadedFromFilesAndStreamsAtAnOffset) {
  TTiffGraphic tiff;
  EXPECT_EQ(tiff.GetImageCount(kData + "multipage.tiff"), 3);

  // Thirty filler bytes put the TIFF at an offset; counting and loading must start at position 30
  // and count from there.
  std::vector<std::uint8_t> bytes(30, 0xAB);
  const std::vector<std::uint8_t> file = FileBytes(kData + "multipage.tiff");
  bytes.insert(bytes.end(), file.begin(), file.end());
  TMemoryStream stream(bytes);
  stream.SetPosition(30);
  EXPECT_EQ(tiff.GetImageCount(stream), 3);
  EXPECT_EQ(stream.Position(), 30);

  // Pages 1 and 2 are 10 pixels wide and page 3 is 20.
  const int kSides[] = {10, 10, 20};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    stream.SetPosition(30);
    tiff.SingleLoadFromStream(stream, page);
    EXPECT_EQ(tiff.GetWidth(), kSides[page - 1]);
    EXPECT_EQ(tiff.Compression(), tcNone);
  }
  stream.SetPosition(30);
  // The file has three pages, so page 4 must throw.
  EXPECT_ANY_THROW(tiff.SingleLoadFromStream(stream, 4));

  TTiffGraphic all;
  all.MultiLoad = true;
  // MultiLoad keeps every page as a frame, and GetFrame is one-based.
  all.LoadFromFile(kData + "multipage.tiff");
  EXPECT_EQ(all.FrameCount(), 3);
  EXPECT_EQ(all.GetFrame(3).GetWidth(), 20);
}

/// Appends Page to the TIFF in Bytes, through a file or through a memory stream, and
/// answers the result.
std::vector<std::uint8_t> AppendThrough(bool ThroughFile, TTiffGraphic& Page,
                                        const std::vector<std::uint8_t>& Bytes) {
  // Writes Bytes to a temporary file, appends to it, and reads the result back before the file is
  // removed.
  if (ThroughFile) {
    TTempTiff file(Bytes);
    Page.AppendToFile(file.Name);
    return FileBytes(file.Name);
  }
  TMemoryStream stream(Bytes);
  Page.AppendToStream(stream);
  // Appending to a stream must leave it positioned at its end.
  EXPECT_EQ(stream.Position(), stream.Size());
  return stream.Bytes();
}

TEST_F(TiffGraphic, AppendingAddsATaggedPageAndEarlierPagesKeepTheirTags) {
  const std::vector<std::uint8_t> original = FileBytes(kData + "multipage.tiff");
  const auto originalPages = PagesOf(original);
  ASSERT_EQ(originalPages.size(), 3u);
  for (bool throughFile : {true, false}) {
    SCOPED_TRACE(throughFile ? "file" : "stream");
    TTiffGraphic page;
    MakePattern(page, TImageFormat::ifTrueColor, 17, 9);
    page.SetCompression(tcLZW);
    page.PageNameTag = "Four";
    const std::vector<std::uint8_t> appended = AppendThrough(throughFile, page, original);

    const auto pages = PagesOf(appended);
    ASSERT_EQ(pages.size(), 4u);
    // Pages 1 to 3 must come back with exactly the text tags they had.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i].Text, originalPages[i].Text) << i;
    EXPECT_EQ(pages[3][TTiffTextTag::PageName], "Four");
    // The appended page gets the default Software, like a fresh save.
    EXPECT_EQ(pages[3][TTiffTextTag::Software], "Quorrant Image Library");
    EXPECT_EQ(pages[3].Compression, COMPRESSION_LZW);

    TMemoryStream stream(appended);
    TTiffGraphic loaded;
    EXPECT_EQ(loaded.GetImageCount(stream), 4);
    loaded.SingleLoadFromStream(stream, 4);
    EXPECT_EQ(MaxDifference(loaded, AsRgbPicture(page)), 0);
    EXPECT_EQ(loaded.PageNameTag, "Four");
    // Loading page 4 moved the stream, so it is rewound before page 3 is read.
    stream.SetPosition(0);
    loaded.SingleLoadFromStream(stream, 3);
    EXPECT_EQ(loaded.GetWidth(), 20);
  }
}

TEST_F(TiffGraphic, AppendingKeepsEarlierPagesUpright) {
  // The library rewrites earlier pages from their decoded pixels; a page the decoder had
  // mirrored already must not be mirrored twice afterwards.
  for (const TStorage& s : {kStorages[0], kStorages[1]}) {
    for (std::uint16_t orientation : {2, 5, 6, 7, 8}) {
      SCOPED_TRACE(std::string(s.Name) + " orientation " + std::to_string(orientation));
      TTempTiff file;
      WriteWithLibtiff(file.Name, {StoredForOrientation(orientation, s.Photometric, s.Compression)});
      TTiffGraphic page;
      MakePattern(page, TImageFormat::ifGray256, 5, 5);
      const std::vector<std::uint8_t> appended = AppendThrough(false, page, FileBytes(file.Name));
      TMemoryStream stream(appended);
      TTiffGraphic first;
      first.SingleLoadFromStream(stream, 1);
      EXPECT_LE(UprightDifference(first), s.Tolerance);
    }
  }
}

TEST_F(TiffGraphic, MultiSaveWritesEveryPictureAsAPage) {
  TTempTiff target;
  // The temporary file is deleted at once, so a save of zero pictures can be seen to create
  // nothing.
  std::remove(target.Name.c_str());
  TTiffGraphic tiff;
  int asked = 0;
  // With a count of 0 the callback must never be called and no file written.
  tiff.MultiSaveToFile(target.Name, 0, [&](int, bool&) -> TGraphic* { return ++asked, nullptr; });
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(FileExists(target.Name));

  const TImageFormat kFormats[] = {TImageFormat::ifBlackWhite, TImageFormat::ifTrueColor,
                                   TImageFormat::ifColor16};
  std::vector<TRgbPicture> expected;
  tiff.ArtistTag = "Same on every page";
  tiff.MultiSaveToFile(target.Name, 3, [&](int ImageNo, bool& FreeGraphic) -> TGraphic* {
    auto* picture = new TDibGraphic;
    // ImageNo is one-based; pages are 12, 13 and 14 wide, in black and white, true colour and 16
    // colours.
    MakePattern(*picture, kFormats[ImageNo - 1], 11 + ImageNo, 7);
    expected.push_back(AsRgbPicture(*picture));
    FreeGraphic = true;
    return picture;
  });
  const auto pages = PagesOfFile(target.Name);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Tags set on the saving object go onto every page.
    EXPECT_EQ(pages[i][TTiffTextTag::Artist], "Same on every page");
    TTiffGraphic loaded;
    loaded.ImageToLoad = i + 1;
    loaded.LoadFromFile(target.Name);
    EXPECT_EQ(MaxDifference(loaded, expected[i]), 0);
  }
}

// --- the directory reader ----------------------------------------------------------------------

/// Hand-made classic TIFF bytes: page 1 at 8 with Compression 5, Photometric 2,
/// Orientation 6, Artist "Ann" held in the entry, ImageDescription "abc\0def" at 80;
/// page 2 at 110 with Compression 32946 as a LONG and Software "Tool" at 96.
class TTiffMaker {
 public:
  // Layout: page 1 at 8 has 5 entries, so its next link sits at 8 + 2 + 60 = 70; the description
  // fills 80 to 87 and the software 96 to 100; page 2 at 110 has 2 entries, so its link is at 110
  // + 2 + 24 = 136, and the file ends at 140 bytes.
  static constexpr std::size_t kPage1 = 8, kPage2 = 110, kDescription = 80, kSoftware = 96;

  explicit TTiffMaker(bool BigEndian) : FBig(BigEndian), Bytes(140, 0) {
    Put(0, BigEndian ? "MM" : "II");
    Put16(2, 42);
    Put32(4, kPage1);
    // Page 1 declares 5 entries: Compression 5, Photometric 2, Orientation 6, Artist and
    // ImageDescription, with the TIFF types SHORT (3) and ASCII (2).
    Put16(kPage1, 5);
    Entry(kPage1, 0, 259, 3, 1, 5);
    Entry(kPage1, 1, 262, 3, 1, 2);
    Entry(kPage1, 2, 274, 3, 1, 6);
    Entry(kPage1, 3, 315, 2, 4, 0);
    // Artist takes four ASCII bytes including its NUL, so it fits in the entry's own value field.
    Put(EntryAt(kPage1, 3) + 8, std::string("Ann\0", 4));
    Entry(kPage1, 4, 270, 2, 8, kDescription);
    Put(kDescription, std::string("abc\0def\0", 8));
    Put32(NextAt(kPage1), kPage2);
    Put16(kPage2, 2);
    // Compression is stored as a LONG (type 4) here, which the reader must accept.
    Entry(kPage2, 0, 259, 4, 1, 32946);
    Entry(kPage2, 1, 305, 2, 5, kSoftware);
    Put(kSoftware, std::string("Tool\0", 5));
    Put32(NextAt(kPage2), 0);
  }

  static std::size_t EntryAt(std::size_t Directory, int Index) { return Directory + 2 + 12 * Index; }
  // The next-directory link follows the last entry, so its place depends on the stored entry
  // count.
  std::size_t NextAt(std::size_t Directory) const { return EntryAt(Directory, Get16(Directory)); }

  void Put(std::size_t At, const std::string& Data) {
    std::memcpy(Bytes.data() + At, Data.data(), Data.size());
  }
  void Put16(std::size_t At, std::uint16_t V) {
    // Big-endian puts the high byte first, little-endian puts it last; for example 42 in
    // little-endian is 2A 00.
    Bytes[At + (FBig ? 0 : 1)] = V >> 8;
    Bytes[At + (FBig ? 1 : 0)] = V & 0xFF;
  }
  void Put32(std::size_t At, std::uint32_t V) {
    // A 32-bit value is written as two 16-bit halves, the high half first only when big-endian.
    Put16(At + (FBig ? 0 : 2), V >> 16);
    Put16(At + (FBig ? 2 : 0), V & 0xFFFF);
  }
  std::uint16_t Get16(std::size_t At) const {
    return FBig ? Bytes[At] << 8 | Bytes[At + 1] : Bytes[At + 1] << 8 | Bytes[At];
  }
  /// A short held in the entry sits in the first two bytes of its value field.
  void Entry(std::size_t Directory, int Index, std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count,
             std::uint32_t Value) {
    const std::size_t e = EntryAt(Directory, Index);
    Put16(e, Tag);
    Put16(e + 2, Type);
    Put32(e + 4, Count);
    // ASCII of up to four bytes is left for the caller to Put into the entry; every other case
    // writes a 32-bit value or offset.
    if (Type == 3 && Count == 1)
      Put16(e + 8, static_cast<std::uint16_t>(Value));
    else if (!(Type == 2 && Count <= 4))
      Put32(e + 8, Value);
  }

 private:
  bool FBig;

 public:
  std::vector<std::uint8_t> Bytes;
};

TEST(TiffDirectoryReader, ReadsBothByteOrdersFromTheStreamPosition) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // Thirteen filler bytes before the TIFF check that offsets count from the stream position, and
    // that the position comes back to 13.
    std::vector<std::uint8_t> bytes(13, 0xEE);
    const TTiffMaker maker(big);
    bytes.insert(bytes.end(), maker.Bytes.begin(), maker.Bytes.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(13);
    const auto pages = ReadTiffPageTags(stream, 10);
    EXPECT_EQ(stream.Position(), 13);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Compression, 5);
    EXPECT_EQ(pages[0].Photometric, 2);
    EXPECT_EQ(pages[0].Orientation, 6);
    EXPECT_EQ(pages[0][TTiffTextTag::Artist], "Ann");
    EXPECT_EQ(pages[0][TTiffTextTag::ImageDescription], "abc");
    EXPECT_FALSE(pages[0][TTiffTextTag::Software]);
    EXPECT_EQ(pages[1].Compression, 32946);
    EXPECT_FALSE(pages[1].Orientation);
    EXPECT_EQ(pages[1][TTiffTextTag::Software], "Tool");
    stream.SetPosition(13);
    // The limit argument caps the number of pages: 1 gives one page and 0 gives none.
    EXPECT_EQ(ReadTiffPageTags(stream, 1).size(), 1u);
    EXPECT_EQ(ReadTiffPageTags(stream, 0).size(), 0u);
  }
}

TEST(TiffDirectoryReader, DamagedFilesEndTheWalkWithoutReadingOutside) {
  using M = TTiffMaker;
  struct Case {
    const char* Name;
    std::function<void(M&)> Damage;
    std::size_t Pages;
    bool Description;  // page 1 still has its ImageDescription
  };
  // EntriesRunPastTheEnd claims 65535 entries, far beyond the 140 bytes, so only page 1 survives.
  // NextCutOff keeps page 2's entries but cuts its link, so both pages stay. The loops count each
  // directory once. The text cases break only the description, out of place, too long, over 1 MiB
  // or of the wrong type, so both pages remain without it.
  const Case kCases[] = {
      {"NotTiff", [](M& m) { m.Put(0, "XX"); }, 0, true},
      {"BigTiffVersion", [](M& m) { m.Put16(2, 43); }, 0, true},
      {"HeaderCut", [](M& m) { m.Bytes.resize(7); }, 0, true},
      {"FirstDirectoryOutside", [](M& m) { m.Put32(4, 0xFFFFFFF0); }, 0, true},
      {"EntriesRunPastTheEnd", [](M& m) { m.Put16(M::kPage2, 0xFFFF); }, 1, true},
      {"NoEntries", [](M& m) { m.Put16(M::kPage1, 0); }, 0, true},
      {"NextOutside", [](M& m) { m.Put32(m.NextAt(M::kPage1), 100000); }, 1, true},
      {"NextCutOff", [](M& m) { m.Bytes.resize(m.NextAt(M::kPage2) + 2); }, 2, true},
      {"LoopsToItself", [](M& m) { m.Put32(m.NextAt(M::kPage1), M::kPage1); }, 1, true},
      {"LoopsBackToTheFirst", [](M& m) { m.Put32(m.NextAt(M::kPage2), M::kPage1); }, 2, true},
      {"TextOutside", [](M& m) { m.Put32(M::EntryAt(M::kPage1, 4) + 8, 0xFFFFFFFF); }, 2, false},
      {"TextCountHuge", [](M& m) { m.Put32(M::EntryAt(M::kPage1, 4) + 4, 0xFFFFFFFF); }, 2, false},
      {"TextCountOverMiB", [](M& m) { m.Put32(M::EntryAt(M::kPage1, 4) + 4, (1 << 20) + 1); }, 2, false},
      {"TextAsRational", [](M& m) { m.Put16(M::EntryAt(M::kPage1, 4) + 2, 5); }, 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TTiffMaker maker(false);
    c.Damage(maker);
    const auto pages = PagesOf(maker.Bytes);
    EXPECT_EQ(pages.size(), c.Pages);
    if (!pages.empty()) {
      // Artist is held inside its entry, so none of the damage may touch it.
      EXPECT_EQ(pages[0][TTiffTextTag::Artist], "Ann");
      EXPECT_EQ(pages[0][TTiffTextTag::ImageDescription].has_value(), c.Description);
    }
  }
}

TEST(TiffDirectoryReader, NumbersOfOtherTypesOrOutOfRangeAreAbsent) {
  using M = TTiffMaker;
  struct Case {
    const char* Name;
    std::function<void(M&)> Change;
    std::optional<std::uint16_t> Compression;  // of page 2
  };
  // Compression is kept from SHORT, LONG and BYTE values that fit 16 bits; 70000 does not fit.
  // RATIONAL, a count of 0, and three SHORTs (6 bytes, hence stored at an offset, here outside the
  // file) all give an absent value.
  const Case kCases[] = {
      {"Long", [](M&) {}, 32946},
      {"LongOver16Bits", [](M& m) { m.Put32(M::EntryAt(M::kPage2, 0) + 8, 70000); }, std::nullopt},
      {"Byte",
       [](M& m) {
         m.Entry(M::kPage2, 0, 259, 1, 1, 0);
         // A BYTE value sits in the first byte of the entry's value field.
         m.Bytes[M::EntryAt(M::kPage2, 0) + 8] = 7;
       },
       7},
      {"Rational", [](M& m) { m.Entry(M::kPage2, 0, 259, 5, 1, 0); }, std::nullopt},
      {"NoValues", [](M& m) { m.Entry(M::kPage2, 0, 259, 3, 0, 0); }, std::nullopt},
      {"ShortsHeldOutside", [](M& m) { m.Entry(M::kPage2, 0, 259, 3, 3, 0xFFFFFFFE); }, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TTiffMaker maker(false);
    c.Change(maker);
    const auto pages = PagesOf(maker.Bytes);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].Compression, c.Compression);
  }
}

}  // namespace
}  // namespace tav
