/*
 * Exercises TEPSGraphic, which loads the preview picture of a DOS EPS file. The header, read from
 * the stream's start, gives offset/length pairs for the PostScript, metafile and TIFF sections. A
 * TIFF preview is decoded directly and wins whenever one is stated. A metafile preview goes to a
 * globally installed decoder, with a size hint parsed from %%BoundingBox. TDecoderInstalled swaps
 * in TFakeMetafileDecoder and restores the previous decoder afterwards. Malformed input must leave
 * the picture empty and throw a fixed exception type and message.
 */
#include "codecs/eps_graphic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "freeimage/freeimage_library.h"
#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

using TBytes = std::vector<std::uint8_t>;

const std::string kData = std::string(TAVLUME_TEST_DATA) + "/eps/";
// The message the loader gives whenever no usable preview is found; many failure cases share it.
const std::string kNoPreview = "EPS file does not have a preview";

// Header fields, as byte offsets of their offset/length pairs.
constexpr int kPostScriptField = 4;
// Each field is a pair of little-endian 32-bit values, offset then length, so the fields sit 8
// bytes apart after the 4-byte magic.
constexpr int kMetafileField = 12;
constexpr int kTiffField = 20;

// The sections of the TIFF-preview fixture, as its header states them.
constexpr std::uint32_t kPhotoshopTiffOffset = 30;
// The section starts right after the 30-byte header and ends at 30 + 7746 = 7776. Tests that need
// in-range bytes that are not this TIFF point at 7776.
constexpr std::uint32_t kPhotoshopTiffLength = 7746;
// And of the metafile-preview fixture.
constexpr std::uint32_t kTkMetafileOffset = 32927;
// The section runs to 32927 + 64980 = 97907, and the decoder must receive exactly these bytes.
constexpr std::uint32_t kTkMetafileLength = 64980;

TBytes FileBytes(const std::string& Name) {
  TMemoryStream stream;
  stream.LoadFromFile(kData + Name);
  return stream.Bytes();
}

// There is no bounds check here: callers pass ranges that lie within the bytes.
TBytes Slice(const TBytes& Bytes, std::size_t Offset, std::size_t Length) {
  return TBytes(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset),
                Bytes.begin() + static_cast<std::ptrdiff_t>(Offset + Length));
}

// Writes little-endian, the byte order of the EPS header; for example, 0x1E42 becomes 42 1E 00 00.
void Put32(TBytes& Bytes, std::size_t At, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes[At + i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

// Field is one of the k…Field offsets; the offset is written first and the length four bytes after
// it.
void SetSection(TBytes& Bytes, int Field, std::uint32_t Offset, std::uint32_t Length) {
  Put32(Bytes, Field, Offset);
  Put32(Bytes, Field + 4, Length);
}

// A DOS EPS file: the 28-byte header, a checksum of FFFF, then the PostScript, the
// metafile and the TIFF, each section stated in the header when present.
TBytes MakeEps(const std::string& PostScript, const TBytes& Metafile, const TBytes& Tiff = {}) {
  TBytes bytes{0xC5, 0xD0, 0xD3, 0xC6};
  // Thirty bytes: the magic and three offset/length pairs make 28, then comes the 2-byte checksum.
  // Fields left at zero state an absent section.
  bytes.resize(30, 0);
  bytes[28] = bytes[29] = 0xFF;
  auto append = [&](int Field, const TBytes& Section) {
    // An empty section keeps its zero pair, so MakeEps("", wmf) states no PostScript section, as
    // the "no PostScript section" case needs.
    if (Section.empty()) return;
    // Each offset is the file size before appending, so sections follow in call order; for
    // example, a 20-byte PostScript sits at 30 and the metafile after it at 50.
    SetSection(bytes, Field, static_cast<std::uint32_t>(bytes.size()),
               static_cast<std::uint32_t>(Section.size()));
    bytes.insert(bytes.end(), Section.begin(), Section.end());
  };
  append(kPostScriptField, TBytes(PostScript.begin(), PostScript.end()));
  append(kMetafileField, Metafile);
  append(kTiffField, Tiff);
  return bytes;
}

// Stands in for the metafile player: records what it is given and paints a small
// picture of a size of its own, so the tests see where the EPS picture came from.
struct TFakeMetafileDecoder {
  int Calls = 0;
  TBytes Wmf;
  // -1 until the decoder runs, so an untouched fake is told apart from a stream that started at 0.
  std::int64_t StartPosition = -1;
  int HintWidth = -1;
  int HintHeight = -1;
  // Whether the picture handed to the decoder already carries a progress handler, showing that the
  // loader passes its own on.
  bool HadProgressEvent = false;

  // The lambda captures this, so the fake must outlive the installation. Tests declare it before
  // TDecoderInstalled, so the old decoder is back before the fake is destroyed.
  TMetafilePreviewDecoder Function() {
    return [this](TStream& Stream, int Width, int Height, TDibGraphic& Graphic) {
      ++Calls;
      StartPosition = Stream.Position();
      // The whole stream is read, so Wmf holds exactly the bytes the loader exposed as the
      // metafile.
      Wmf.resize(static_cast<std::size_t>(Stream.Size()));
      Stream.ReadBuffer(Wmf.data(), Stream.Size());
      HintWidth = Width;
      HintHeight = Height;
      HadProgressEvent = static_cast<bool>(Graphic.OnReadWriteProgress);
      // A 3 x 2 picture with one known pixel, unlike the TIFF fixture's 72 x 48, so the tests can
      // tell which path produced the picture.
      Graphic.NewImage(3, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
      Graphic.SetRGB(2, 1, MakeRgb(10, 20, 30));
    };
  }
};

// Installs a metafile decoder for one test and puts the previous one back.
class TDecoderInstalled {
 public:
  // SetMetafilePreviewDecoder returns the decoder it replaces, which is kept here to be put back.
  explicit TDecoderInstalled(TMetafilePreviewDecoder Decoder)
      : FPrevious(TEPSGraphic::SetMetafilePreviewDecoder(std::move(Decoder))) {}
  // Restoring in the destructor puts the old decoder back even when an ASSERT returns early.
  ~TDecoderInstalled() { TEPSGraphic::SetMetafilePreviewDecoder(std::move(FPrevious)); }
  // A copy would restore the previous decoder twice.
  TDecoderInstalled(const TDecoderInstalled&) = delete;
  TDecoderInstalled& operator=(const TDecoderInstalled&) = delete;

 private:
  TMetafilePreviewDecoder FPrevious;
};

class EpsGraphic : public ::testing::Test {
 protected:
  // FreeImage must be bound before any picture is decoded; a failure stops the suite and reports
  // the binding error.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }

  static void Load(TEPSGraphic& Eps, const TBytes& Bytes) {
    TMemoryStream stream(Bytes);
    Eps.LoadFromStream(stream);
  }
};

TEST_F(EpsGraphic, ClassOperations) {
  TEPSGraphic eps;
  EXPECT_EQ(eps.ClassName(), "TEPSGraphic");
  EXPECT_FALSE(eps.ClassType().CanSave());
  EXPECT_EQ(eps.ClassType().PrimaryFileExt(), "eps");

  Load(eps, FileBytes("photoshop-tiff-preview.eps"));
  // out must stay empty after the failed save, so nothing partial is written.
  TMemoryStream out;
  try {
    eps.SaveToStream(out);
    FAIL() << "saving an EPS picture succeeded";
  } catch (const EQuorrantError& e) {
    EXPECT_EQ(e.Message(), "Saving to format eps is not supported");
  }
  EXPECT_EQ(out.Size(), 0);
}

TEST_F(EpsGraphic, CanReadLooksAtTheMagicNumberAndKeepsThePosition) {
  const TBytes magic{0xC5, 0xD0, 0xD3, 0xC6};
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::int64_t Position;
    bool Expected;
  } cases[] = {
      {"tiff preview fixture", FileBytes("photoshop-tiff-preview.eps"), 0, true},
      {"metafile preview fixture", FileBytes("tk-logo-wmf-preview.eps"), 0, true},
      {"plain PostScript", FileBytes("tk-logo.eps"), 0, false},
      {"magic alone", magic, 0, true},
      {"three bytes of it", TBytes(magic.begin(), magic.end() - 1), 0, false},
      {"byte-swapped", {0xC6, 0xD3, 0xD0, 0xC5}, 0, false},
      {"empty", {}, 0, false},
      {"after other data", {'x', 'y', 0xC5, 0xD0, 0xD3, 0xC6}, 2, true},
  };
  // CanRead looks at the current position and must leave the stream there. The "after other data"
  // case shows it does not seek to the stream's start.
  for (const TCase& c : cases) {
    TMemoryStream stream(c.Bytes);
    stream.SetPosition(c.Position);
    EXPECT_EQ(TEPSGraphic::CanRead(stream), c.Expected) << c.Name;
    EXPECT_EQ(stream.Position(), c.Position) << c.Name;
  }
}

TEST_F(EpsGraphic, TiffPreviewMatchesAnIndependentDecoder) {
  const TBytes file = FileBytes("photoshop-tiff-preview.eps");
  TEPSGraphic eps;
  Load(eps, file);
  ASSERT_EQ(eps.GetWidth(), 72);
  ASSERT_EQ(eps.GetHeight(), 48);

  // The TIFF section is written to a temporary file, so ImageMagick decodes the same bytes on its
  // own.
  const std::string tiffName = CreateTempFile("epstest", "tif");
  TMemoryStream(Slice(file, kPhotoshopTiffOffset, kPhotoshopTiffLength)).SaveToFile(tiffName);
  const auto expected = testing_support::DecodeWithImageMagick(tiffName);
  // The file is removed before the possible skip, so no temporary file is left behind.
  std::remove(tiffName.c_str());
  // Without ImageMagick there is no reference decode, so the test is skipped rather than failed.
  if (!expected) GTEST_SKIP() << "ImageMagick is not installed; pixels not compared";
  EXPECT_EQ(testing_support::MaxDifference(eps, *expected), 0);
}

TEST_F(EpsGraphic, TiffPreviewReportsProgressThroughThePicturesEvent) {
  TEPSGraphic eps;
  std::vector<int> reported;
  // Every report is kept in order; only the last must be 100.
  eps.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { reported.push_back(Percent); };
  Load(eps, FileBytes("photoshop-tiff-preview.eps"));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
}

TEST_F(EpsGraphic, ReadsTheHeaderFromTheStreamsStartWhateverItsPosition) {
  TMemoryStream stream(FileBytes("photoshop-tiff-preview.eps"));
  // Position 1000 lies inside the TIFF section. A loader that read the header from here would not
  // find 72 x 48.
  stream.SetPosition(1000);
  TEPSGraphic eps;
  eps.LoadFromStream(stream);
  EXPECT_EQ(eps.GetWidth(), 72);
  EXPECT_EQ(eps.GetHeight(), 48);
}

TEST_F(EpsGraphic, TiffPreviewWinsOverTheMetafile) {
  TBytes file = FileBytes("photoshop-tiff-preview.eps");
  // Any bytes in range will do as the metafile: the decoder must not be asked.
  SetSection(file, kMetafileField, 7776, 1000);
  TFakeMetafileDecoder fake;
  TDecoderInstalled installed(fake.Function());
  TEPSGraphic eps;
  Load(eps, file);
  EXPECT_EQ(fake.Calls, 0);
  EXPECT_EQ(eps.GetWidth(), 72);

  // Even a TIFF that cannot be decoded is not replaced by the metafile.
  std::fill(file.begin() + kPhotoshopTiffOffset, file.begin() + kPhotoshopTiffOffset + 16, 0);
  // The decode error propagates as EInvalidGraphic rather than falling back to the metafile.
  EXPECT_THROW(Load(eps, file), EInvalidGraphic);
  EXPECT_EQ(fake.Calls, 0);
}

TEST_F(EpsGraphic, MetafilePreviewGoesToTheDecoderWithTheBoundingBoxAsHint) {
  const TBytes file = FileBytes("tk-logo-wmf-preview.eps");
  TFakeMetafileDecoder fake;
  TDecoderInstalled installed(fake.Function());
  TEPSGraphic eps;
  // Any handler will do; the test only checks that it reaches the decoder's picture.
  eps.OnReadWriteProgress = [](TObject*, std::uint8_t) {};
  Load(eps, file);

  ASSERT_EQ(fake.Calls, 1);
  // Position 0 shows the decoder gets a stream of the metafile section alone, not the whole EPS
  // file.
  EXPECT_EQ(fake.StartPosition, 0);
  EXPECT_TRUE(fake.Wmf == Slice(file, kTkMetafileOffset, kTkMetafileLength)) << "not exactly the WMF bytes";
  // %%BoundingBox: 251 331 371 512
  EXPECT_EQ(fake.HintWidth, 120);
  EXPECT_EQ(fake.HintHeight, 181);
  EXPECT_TRUE(fake.HadProgressEvent);
  // The picture is whatever the decoder made, here the fake's 3 x 2.
  ASSERT_EQ(eps.GetWidth(), 3);
  ASSERT_EQ(eps.GetHeight(), 2);
  EXPECT_EQ(eps.GetRGB(2, 1), MakeRgb(10, 20, 30));
}

// A placeable WMF or an EMF preview states its own size; the bounding box only sizes a
// standard WMF, which has none.
TEST_F(EpsGraphic, MetafilePreviewKeepsItsOwnSizeWhenItHasOne) {
  struct TCase {
    const char* Preview;
    int HintWidth, HintHeight;  // given to the decoder
    int Width, Height;          // of the picture the metafile player makes
  } cases[] = {
      {"wmf/drawing.wmf", 0, 0, 110, 110},
      {"emf/drawing.emf", 0, 0, 110, 110},
      {"wmf/word-shapes-nonplaceable.wmf", 300, 200, 300, 200},
  };
  for (const TCase& c : cases) {
    TMemoryStream preview;
    preview.LoadFromFile(std::string(TAVLUME_TEST_DATA) + "/" + c.Preview);
    // The box is 300 x 200, so a hint of 300 x 200 goes out only for a metafile with no size of
    // its own; otherwise the hint is 0 x 0.
    const TBytes file = MakeEps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n", preview.Bytes());
    {
      // The inner braces end the fake's installation before the second load, which uses the
      // decoder that was installed before.
      TFakeMetafileDecoder fake;
      TDecoderInstalled installed(fake.Function());
      TEPSGraphic eps;
      Load(eps, file);
      EXPECT_EQ(fake.HintWidth, c.HintWidth) << c.Preview;
      EXPECT_EQ(fake.HintHeight, c.HintHeight) << c.Preview;
    }
    TEPSGraphic eps;
    Load(eps, file);
    EXPECT_EQ(eps.GetWidth(), c.Width) << c.Preview;
    EXPECT_EQ(eps.GetHeight(), c.Height) << c.Preview;
  }
}

TEST_F(EpsGraphic, MetafilePreviewThatYieldsNoPictureFails) {
  struct TCase {
    const char* Name;
    TMetafilePreviewDecoder Decoder;
    std::string Message;
  } cases[] = {
      {"no decoder installed", nullptr, kNoPreview},
      {"decoder's own error", [](TStream&, int, int, TDibGraphic&) { throw EInvalidGraphic("bad metafile"); },
       "bad metafile"},
      {"decoder leaves the picture empty", [](TStream&, int, int, TDibGraphic&) {}, kNoPreview},
  };
  const TBytes file = FileBytes("tk-logo-wmf-preview.eps");
  for (const TCase& c : cases) {
    // nullptr installs no decoder; the previous one is restored at the end of each iteration.
    TDecoderInstalled installed(c.Decoder);
    TEPSGraphic eps;
    try {
      Load(eps, file);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EInvalidGraphic& e) {
      // The decoder's own message passes through unchanged. An absent decoder and an empty picture
      // both give kNoPreview.
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
    // A failed load must leave the picture empty, not half-loaded.
    EXPECT_TRUE(eps.IsEmpty()) << c.Name;
  }
}

TEST_F(EpsGraphic, SizeHintComesFromTheBoundingBoxComment) {
  const std::string prolog = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: test\n";
  // 70 KiB of spaces pushes text past the region the parser searches for header comments. An
  // (atend) box is still found in the trailer, as the cases show.
  const std::string big(70 * 1024, ' ');
  // Widths and heights are the differences of the box's corners; for example, 10 20 110 70 gives
  // 100 x 50. A box that overflows int, such as the widest corners, or one that is empty, upside
  // down or too large gives 0 x 0.
  struct TCase {
    const char* Name;
    std::string PostScript;
    int Width;
    int Height;
  } cases[] = {
      {"LF lines", prolog + "%%BoundingBox: 0 0 72 48\n%%EndComments\n", 72, 48},
      {"CR lines", "%!PS-Adobe-3.0\r%%BoundingBox: 10 20 110 70\r%%EndComments\r", 100, 50},
      {"CR LF lines", "%!PS-Adobe-3.0\r\n%%BoundingBox:251 331 371 512\r\n", 120, 181},
      {"at the very end, tabs", "%%BoundingBox:\t-10\t-20\t90\t30\t", 100, 50},
      {"first comment wins", prolog + "%%BoundingBox: 0 0 10 10\n%%BoundingBox: 0 0 20 20\n", 10, 10},
      {"(atend) takes the trailer's",
       prolog + "%%BoundingBox: (atend)\n" + big + "\n%%Trailer\n%%BoundingBox: 0 0 30 40\n%%EOF\n", 30, 40},
      {"(atend) in a short file", prolog + "%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: 5 5 8 9\n", 3,
       4},
      {"(atend) with no trailer box", prolog + "%%BoundingBox: (atend)\n%%EOF\n", 0, 0},
      {"absent", prolog + "%%EndComments\n", 0, 0},
      {"not at a line start", prolog + "x%%BoundingBox: 0 0 10 10\n", 0, 0},
      {"beyond the header comments", prolog + big + "\n%%BoundingBox: 0 0 10 10\n", 0, 0},
      {"real numbers", prolog + "%%BoundingBox: 0 0 72.5 48\n", 0, 0},
      {"three numbers", prolog + "%%BoundingBox: 0 0 72\n", 0, 0},
      {"five numbers", prolog + "%%BoundingBox: 0 0 72 48 1\n", 0, 0},
      {"empty box", prolog + "%%BoundingBox: 10 10 10 20\n", 0, 0},
      {"upside-down box", prolog + "%%BoundingBox: 0 50 10 20\n", 0, 0},
      {"number out of range", prolog + "%%BoundingBox: 0 0 99999999999 10\n", 0, 0},
      {"widest corners", prolog + "%%BoundingBox: -2147483648 0 2147483647 1\n", 0, 0},
      {"past the picture limit", prolog + "%%BoundingBox: 0 0 100000 100000\n", 0, 0},
      {"no PostScript section", "", 0, 0},
  };
  // Any six bytes will do as the metafile; the fake never parses them, and its single call shows
  // that a hint was computed even when it is 0 x 0.
  const TBytes wmf{1, 2, 3, 4, 5, 6};
  for (const TCase& c : cases) {
    TFakeMetafileDecoder fake;
    TDecoderInstalled installed(fake.Function());
    TEPSGraphic eps;
    Load(eps, MakeEps(c.PostScript, wmf));
    // The decoder runs even without a usable box, because a missing hint is 0 x 0 and not a
    // failure.
    ASSERT_EQ(fake.Calls, 1) << c.Name;
    EXPECT_EQ(fake.Wmf, wmf) << c.Name;
    EXPECT_EQ(fake.HintWidth, c.Width) << c.Name;
    EXPECT_EQ(fake.HintHeight, c.Height) << c.Name;
  }
}

TEST_F(EpsGraphic, SizeHintSurvivesAPostScriptSectionThatLiesAboutItsPlace) {
  const TBytes wmf{1, 2, 3, 4};
  const TBytes good = MakeEps("%%BoundingBox: 0 0 7 9\n", wmf);
  struct TCase {
    const char* Name;
    std::uint32_t Offset;
    std::uint32_t Length;
    int Width;
    int Height;
  } cases[] = {
      {"longer than the file", 30, 0xFFFFFFFF, 7, 9},
      {"starting past the end", 0xFFFFFF00, 100, 0, 0},
      {"starting at the end", static_cast<std::uint32_t>(good.size()), 1, 0, 0},
      {"empty", 30, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    TBytes file = good;
    // Only the PostScript pair is altered. A length past the end is cut to the file, so the box is
    // still found. A start at or past the end, or a zero length, gives no hint, yet the load still
    // succeeds.
    SetSection(file, kPostScriptField, c.Offset, c.Length);
    TFakeMetafileDecoder fake;
    TDecoderInstalled installed(fake.Function());
    TEPSGraphic eps;
    Load(eps, file);
    ASSERT_EQ(fake.Calls, 1) << c.Name;
    EXPECT_EQ(fake.HintWidth, c.Width) << c.Name;
    EXPECT_EQ(fake.HintHeight, c.Height) << c.Name;
  }
}

TEST_F(EpsGraphic, HostileFilesFailWithTheRightText) {
  const TBytes tiffFile = FileBytes("photoshop-tiff-preview.eps");
  const TBytes wmfFile = FileBytes("tk-logo-wmf-preview.eps");
  const auto withSection = [](TBytes File, int Field, std::uint32_t Offset, std::uint32_t Length) {
    SetSection(File, Field, Offset, Length);
    return File;
  };
  // From offset 30, a length of size - 29 ends one byte past the file.
  const auto size = [](const TBytes& File) { return static_cast<std::uint32_t>(File.size()); };
  const std::string readError = "Stream read error";
  // A file too short for the 30-byte header is a read error. Sections stated out of range or not
  // at all give kNoPreview. Only in-range TIFF bytes that fail to decode name the TIFF class.
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, an end that would look in range.
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const std::type_info& Type;
    std::string Message;
  } cases[] = {
      {"header of 27 bytes", Slice(tiffFile, 0, 27), typeid(EReadError), readError},
      {"magic alone", Slice(tiffFile, 0, 4), typeid(EReadError), readError},
      {"plain PostScript", FileBytes("tk-logo.eps"), typeid(EInvalidGraphic), kNoPreview},
      {"no preview stated", withSection(withSection(wmfFile, kMetafileField, 0, 0), kTiffField, 0, 0),
       typeid(EInvalidGraphic), kNoPreview},
      {"TIFF one byte past the end", withSection(tiffFile, kTiffField, 30, size(tiffFile) - 29),
       typeid(EInvalidGraphic), kNoPreview},
      {"TIFF starting at the end", withSection(tiffFile, kTiffField, size(tiffFile), 1),
       typeid(EInvalidGraphic), kNoPreview},
      {"TIFF offset far past the end", withSection(tiffFile, kTiffField, 0x80000000, 16),
       typeid(EInvalidGraphic), kNoPreview},
      {"TIFF offset + length wraps in 32 bits", withSection(tiffFile, kTiffField, 0xFFFFFFF0, 0x20),
       typeid(EInvalidGraphic), kNoPreview},
      {"TIFF of 4 GiB", withSection(tiffFile, kTiffField, 30, 0xFFFFFFFF), typeid(EInvalidGraphic),
       kNoPreview},
      {"TIFF bytes not a TIFF", withSection(tiffFile, kTiffField, 7776, 100), typeid(EInvalidGraphic),
       "Unable to load with class TTiffGraphic"},
      {"metafile past the end",
       withSection(wmfFile, kMetafileField, kTkMetafileOffset, kTkMetafileLength + 1),
       typeid(EInvalidGraphic), kNoPreview},
      {"metafile offset + length wraps in 32 bits", withSection(wmfFile, kMetafileField, 0xFFFFFFFF, 2),
       typeid(EInvalidGraphic), kNoPreview},
      {"metafile cut short (fixture)", FileBytes("tk-logo-wmf-preview-truncated.eps"),
       typeid(EInvalidGraphic), kNoPreview},
  };
  // A decoder is installed so that the metafile cases fail on the bounds, not on its absence.
  TFakeMetafileDecoder fake;
  TDecoderInstalled installed(fake.Function());
  for (const TCase& c : cases) {
    TMemoryStream stream(c.Bytes);
    TEPSGraphic eps;
    try {
      eps.SingleLoadFromStream(stream, 1);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), c.Type) << c.Name;
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
    EXPECT_TRUE(eps.IsEmpty()) << c.Name;
  }
  // No case reaches the decoder, so every metafile failure comes from the section bounds.
  EXPECT_EQ(fake.Calls, 0);
}

}  // namespace
}  // namespace tav
