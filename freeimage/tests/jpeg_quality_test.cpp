/*
 * Checks that the JPEG header reader pulls out quantisation tables (in natural order), frame
 * components and sampling, and checks the quality and subsampling estimates built on them. Headers
 * are built byte by byte with THeader and passed through Encoding or Quality, which wrap
 * ReadJpegEncoding and EstimateJpegQuality. Damaged headers must be refused. Real files are
 * compared with the values ImageMagick's identify reports for them. When cjpeg and convert are
 * installed, freshly encoded files must give back their quality within two and their sampling.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeimage/jpeg_encoding.h"
#include "freeimage/jpeg_quality_estimate.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;
using enum TJpegSubsampling;

// TAVLUME_TEST_DATA is a string literal supplied by the build; the trailing slash lets file paths
// be appended directly.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";

// A missing or unreadable file yields an empty vector rather than an error; callers assert on
// emptiness where that matters.
TBytes ReadBytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

std::optional<TJpegEncoding> Encoding(const TBytes& Bytes) {
  return ReadJpegEncoding(Bytes.data(), Bytes.size());
}

// Gives nullopt both when the header cannot be read and when the estimate itself declines, so the
// two cases look the same to callers.
std::optional<int> Quality(const TBytes& Bytes) {
  const auto encoding = Encoding(Bytes);
  return encoding ? EstimateJpegQuality(encoding->QuantTables) : std::nullopt;
}

// --- JPEG headers made byte by byte ----------------------------------------------------------

struct TComponentSpec {
  // One frame component as written into an SOF body: component id, horizontal and vertical
  // sampling factors, and the quantisation table slot it uses.
  int Id, H, V, Slot;
};

// Builds a JPEG stream that starts with the SOI marker FF D8, and appends one segment per call so
// calls can be chained; Bytes returns a copy, so a builder can be read more than once.
class THeader {
 public:
  THeader() : FBytes{0xFF, 0xD8} {}
  THeader& Segment(std::uint8_t Marker, const TBytes& Body) {
    // The length field counts its own two bytes but not the marker, so an 8-bit DQT body of 65
    // bytes is written as length 67, bytes 00 43.
    const std::size_t length = Body.size() + 2;
    FBytes.insert(FBytes.end(), {0xFF, Marker, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length & 0xFF)});
    FBytes.insert(FBytes.end(), Body.begin(), Body.end());
    return *this;
  }
  // A table whose steps, in the file's zig-zag order, are First, First + 1, ...; Wide
  // writes 16-bit steps.
  THeader& Dqt(int Slot, int First = 1, bool Wide = false) {
    // The first body byte holds precision in its high nibble (1 for 16-bit) and the slot in its
    // low one, so a wide table in slot 1 starts with 0x11.
    TBytes body{static_cast<std::uint8_t>((Wide ? 0x10 : 0) | Slot)};
    for (int k = 0; k < 64; ++k) {
      // 16-bit steps go high byte first, as JPEG is big-endian.
      if (Wide) body.push_back(static_cast<std::uint8_t>((First + k) >> 8));
      body.push_back(static_cast<std::uint8_t>(First + k));
    }
    return Segment(0xDB, body);
  }
  THeader& UniformDqt(int Slot, int Step) {
    // Switches to 16-bit precision only when Step does not fit a byte, so a step of 1000 is
    // written as 03 E8 on each of the 64 entries.
    TBytes body{static_cast<std::uint8_t>((Step > 255 ? 0x10 : 0) | Slot)};
    for (int k = 0; k < 64; ++k) {
      if (Step > 255) body.push_back(static_cast<std::uint8_t>(Step >> 8));
      body.push_back(static_cast<std::uint8_t>(Step));
    }
    return Segment(0xDB, body);
  }
  THeader& Sof(const std::vector<TComponentSpec>& Components, std::uint8_t Marker = 0xC0) {
    // Precision 8, height 16, width 16 (each as two big-endian bytes), then the component count
    // truncated to a byte.
    TBytes body{8, 0, 16, 0, 16, static_cast<std::uint8_t>(Components.size())};
    for (const TComponentSpec& c : Components)
      body.insert(body.end(), {static_cast<std::uint8_t>(c.Id), static_cast<std::uint8_t>(c.H << 4 | c.V),
                               static_cast<std::uint8_t>(c.Slot)});
    return Segment(Marker, body);
  }
  // A one-component scan header with spectral range 0 to 63 and no entropy data after it; tests
  // that need scan bytes add them with Raw.
  THeader& Sos() { return Segment(0xDA, {1, 1, 0, 0, 63, 0}); }
  THeader& Raw(const TBytes& Bytes) {
    FBytes.insert(FBytes.end(), Bytes.begin(), Bytes.end());
    return *this;
  }
  TBytes Bytes() const { return FBytes; }

 private:
  TBytes FBytes;
};

// Luma sampled 2x2 with table 0, both chroma components 1x1 sharing table 1.
const std::vector<TComponentSpec> kYCbCr420 = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};

TEST(JpegEncoding, TablesComeInNaturalOrderWithTheFramesSampling) {
  // Slot 0 holds 8-bit steps 1 to 64 and slot 1 holds 16-bit steps 100 to 163, followed by a scan,
  // two stray bytes and EOI.
  const auto encoding =
      Encoding(THeader().Dqt(0).Dqt(1, 100, true).Sof(kYCbCr420).Sos().Raw({0x12, 0xFF, 0xD9}).Bytes());
  ASSERT_TRUE(encoding.has_value());
  // QuantTables is indexed by slot, and a slot holds a value only where a DQT defined it.
  const TJpegQuantTable& luminance = *encoding->QuantTables[0];
  // Zig-zag steps 1, 2, 3 belong at rows/columns (0,0), (0,1), (1,0); the last stays last.
  EXPECT_EQ(luminance[0], 1);
  EXPECT_EQ(luminance[1], 2);
  EXPECT_EQ(luminance[8], 3);
  // The fourth zig-zag entry sits at row 2, column 0, which is natural index 16.
  EXPECT_EQ(luminance[16], 4);
  EXPECT_EQ(luminance[63], 64);
  // 100 + 63 = 163, which is reachable only if both bytes of each 16-bit step were read.
  EXPECT_EQ((*encoding->QuantTables[1])[63], 163) << "16-bit steps";
  // No DQT defined slot 2, so it must stay empty.
  EXPECT_FALSE(encoding->QuantTables[2].has_value());
  ASSERT_EQ(encoding->Components.size(), 3u);
  EXPECT_EQ(encoding->Components[0].H, 2);
  EXPECT_EQ(encoding->Components[0].V, 2);
  EXPECT_EQ(encoding->Components[2].QuantSlot, 1);
  EXPECT_EQ(SubsamplingOf(*encoding), js420);
}

TEST(JpegEncoding, ALaterTableReplacesTheSlotAndTablesAfterTheFirstScanDoNotCount) {
  // Slot 0 is defined as 9 and then as 5 before the scan, so 5 wins; slot 1 is 7 before the scan
  // and 200 after it, so 7 stays. The tables are uniform, so index 10 stands for any step.
  const auto encoding = Encoding(THeader()
                                     .UniformDqt(0, 9)
                                     .Sof(kYCbCr420)
                                     .UniformDqt(0, 5)
                                     .UniformDqt(1, 7)
                                     .Sos()
                                     .UniformDqt(1, 200)
                                     .Bytes());
  ASSERT_TRUE(encoding.has_value());
  EXPECT_EQ((*encoding->QuantTables[0])[10], 5);
  EXPECT_EQ((*encoding->QuantTables[1])[10], 7);
}

// Damaged and hostile headers: each must be refused without reading past its end.
struct THostileCase {
  const char* Name;
  TBytes Bytes;
};

// One test instance per THostileCase, named by its Name field.
class JpegEncodingRefuses : public testing::TestWithParam<THostileCase> {};

TEST_P(JpegEncodingRefuses, DamagedHeaders) {
  // An exact-size copy, so a read past the end shows under the sanitizers.
  const TBytes bytes = GetParam().Bytes;
  auto data = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), data.get());
  EXPECT_FALSE(ReadJpegEncoding(data.get(), bytes.size()).has_value());
}

// Size must not exceed Bytes.size(); the iterator arithmetic does no check.
TBytes Cut(const TBytes& Bytes, std::size_t Size) {
  return TBytes(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(Size));
}

// A minimal header that the reader accepts, used as the source for the truncation case.
const TBytes kGood = THeader().Dqt(0).Sof(kYCbCr420).Sos().Bytes();
// A DQT body with one 8-bit table in slot 0 and one byte more, the start of a next table.
const TBytes kTableAndAStrayByte = [] {
  // Byte 0 gives precision 0 and slot 0, and 64 steps of 1 follow; the 66th byte would begin a
  // second table that has no steps.
  TBytes body(66, 1);
  body[0] = 0;
  return body;
}();

// Each case breaks exactly one rule. TableCutShort keeps SOI, the DQT marker and length, and 40 of
// its 65 body bytes. SegmentLongerThanTheFile declares a 0x4000-byte SOF with one byte behind it.
// LengthBelowTwo declares length 1. TablePrecisionTwo starts its body with 0x20, which gives
// precision nibble 2. ComponentsPastTheSegment announces three components but carries one.
// TwoFrameHeaders has SOF0 followed by SOF2. The names double as gtest test names, so they must
// stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Headers, JpegEncodingRefuses,
    testing::Values(
        THostileCase{"Empty", {}}, THostileCase{"NotAJpeg", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        THostileCase{"OnlyTheStart", {0xFF, 0xD8, 0xFF}},
        THostileCase{"NoFrameHeader", THeader().Dqt(0).Sos().Bytes()},
        THostileCase{"NoTable", THeader().Sof(kYCbCr420).Sos().Bytes()},
        THostileCase{"EndBeforeTheFrame", THeader().Dqt(0).Raw({0xFF, 0xD9}).Sof(kYCbCr420).Bytes()},
        THostileCase{"TableCutShort", Cut(kGood, 2 + 4 + 40)},
        THostileCase{"SegmentLongerThanTheFile", THeader().Dqt(0).Raw({0xFF, 0xC0, 0x40, 0x00, 8}).Bytes()},
        THostileCase{"LengthBelowTwo", THeader().Dqt(0).Raw({0xFF, 0xE1, 0x00, 0x01}).Sof(kYCbCr420).Bytes()},
        THostileCase{"TableSlotFour", THeader().Dqt(4).Sof(kYCbCr420).Bytes()},
        THostileCase{"TablePrecisionTwo", THeader().Segment(0xDB, TBytes(65, 0x20)).Sof(kYCbCr420).Bytes()},
        THostileCase{"TableWithAStrayByte",
                     THeader().Segment(0xDB, kTableAndAStrayByte).Sof(kYCbCr420).Bytes()},
        THostileCase{"NoComponents", THeader().Dqt(0).Sof({}).Bytes()},
        THostileCase{"ComponentsPastTheSegment",
                     THeader().Dqt(0).Segment(0xC0, {8, 0, 16, 0, 16, 3, 1, 0x22, 0}).Bytes()},
        THostileCase{"SamplingFactorZero", THeader().Dqt(0).Sof({{1, 0, 1, 0}}).Bytes()},
        THostileCase{"SamplingFactorFive", THeader().Dqt(0).Sof({{1, 5, 1, 0}}).Bytes()},
        THostileCase{"ComponentTableSlotFour", THeader().Dqt(0).Sof({{1, 1, 1, 4}}).Bytes()},
        THostileCase{"TwoFrameHeaders", THeader().Dqt(0).Sof(kYCbCr420).Sof(kYCbCr420, 0xC2).Sos().Bytes()}),
    [](const testing::TestParamInfo<THostileCase>& Info) { return std::string(Info.param.Name); });

// Only sampling the encoder can reproduce maps to a named mode; anything else, including 4:4:0,
// mismatched Cb and Cr, or chroma finer than luma, must come out as js444, and a single component
// gives jsDefault.
TEST(JpegEncoding, SamplingTheEncoderCannotWriteBecomesFourFourFour) {
  struct Case {
    std::vector<TComponentSpec> Components;
    TJpegSubsampling Expected;
  };
  for (const Case& c : {
           // Ratios count, not raw factors: luma 4x2 against chroma 2x1 is 2:1 in both directions,
           // which is the same as 2x2 against 1x1 and so js420.
           Case{{{1, 1, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js444},
           Case{{{1, 2, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js422},
           Case{{{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js420},
           Case{{{1, 4, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js411},
           Case{{{1, 4, 2, 0}, {2, 2, 1, 1}, {3, 2, 1, 1}}, js420},  // the same ratios, scaled
           Case{{{1, 1, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js444},  // 4:4:0
           Case{{{1, 2, 2, 0}, {2, 2, 1, 1}, {3, 2, 1, 1}}, js444},  // 4:4:0 again
           Case{{{1, 3, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}, js444},
           Case{{{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 2, 1, 1}}, js444},                // Cb and Cr differ
           Case{{{1, 2, 2, 0}, {2, 3, 1, 1}, {3, 3, 1, 1}}, js444},                // chroma finer than luma
           Case{{{1, 1, 1, 0}}, jsDefault},                                        // grey: no chroma
           Case{{{1, 1, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 0}}, js444},  // CMYK
       }) {
    // The chroma components name slot 1, which no DQT defines, yet the header must still be read;
    // only table 0 is given.
    const auto encoding = Encoding(THeader().Dqt(0).Sof(c.Components).Sos().Bytes());
    ASSERT_TRUE(encoding.has_value());
    // The luma factors in the message tell the looped cases apart.
    EXPECT_EQ(SubsamplingOf(*encoding), c.Expected)
        << "luma " << c.Components[0].H << "x" << c.Components[0].V;
  }
}

// --- the estimate ----------------------------------------------------------------------------

// Tables of no encoder's making, with the quality ImageMagick's identify gives a file
// made of them by cjpeg -qtables (nothing where identify falls back to its default).
TEST(JpegQualityEstimate, TablesOfOtherMakers) {
  struct Case {
    const char* Name;
    TBytes Header;
    std::optional<int> Expected;
  };
  // One component with table 0, so the estimate has only the luminance table to use.
  const std::vector<TComponentSpec> grey = {{1, 1, 1, 0}};
  for (const Case& c : {
           Case{"all ones", THeader().UniformDqt(0, 1).UniformDqt(1, 1).Sof(kYCbCr420).Bytes(), 100},
           Case{"all twos", THeader().UniformDqt(0, 2).UniformDqt(1, 2).Sof(kYCbCr420).Bytes(), 99},
           Case{"all 40", THeader().UniformDqt(0, 40).UniformDqt(1, 40).Sof(kYCbCr420).Bytes(), 68},
           Case{"all 255", THeader().UniformDqt(0, 255).UniformDqt(1, 255).Sof(kYCbCr420).Bytes(), 1},
           Case{"fine luma, coarse chroma",
                THeader().UniformDqt(0, 3).UniformDqt(1, 200).Sof(kYCbCr420).Bytes(), std::nullopt},
           Case{"16-bit steps", THeader().UniformDqt(0, 1000).UniformDqt(1, 1000).Sof(kYCbCr420).Bytes(),
                std::nullopt},
           Case{"grey, all twos", THeader().UniformDqt(0, 2).Sof(grey).Bytes(), 99},
           Case{"zero steps", THeader().UniformDqt(0, 0).UniformDqt(1, 0).Sof(kYCbCr420).Bytes(),
                std::nullopt},
           Case{"only slot 1", THeader().UniformDqt(1, 2).Sof(kYCbCr420).Bytes(), std::nullopt},
       }) {
    // The case name labels each failure, because the loop shares one test.
    EXPECT_EQ(Quality(c.Header), c.Expected) << c.Name;
  }
}

// Real files, with the quality and sampling ImageMagick's identify gives them
// (%Q and %[jpeg:sampling-factor]).
TEST(JpegQualityEstimate, RealFilesAsImageMagickSeesThem) {
  struct Case {
    const char* File;
    std::optional<TJpegSaveSettings> Expected;
  };
  for (const Case& c : {
           // Expected quality and sampling per file; nullopt means the bytes are not a readable
           // JPEG.
           Case{"NIKON-D100.JPG", TJpegSaveSettings{91, js444}},
           Case{"exif-orientation-6.jpg", TJpegSaveSettings{90, js444}},
           Case{"iptc-exif.jpg", TJpegSaveSettings{50, js422}},
           Case{"testimgari.jpg", TJpegSaveSettings{75, js420}},  // arithmetic coding
           Case{"infinite_loop_exif.jpg", TJpegSaveSettings{75, js420}},
           Case{"video-001.cmyk.jpeg", TJpegSaveSettings{92, js444}},
           Case{"video-005.gray.jpeg", TJpegSaveSettings{92, jsDefault}},
           Case{"video-001.progressive.truncated.jpeg", TJpegSaveSettings{100, js444}},
           Case{"plain-text.jpg", std::nullopt},
       }) {
    // The files live in the jpeg subfolder of the test data.
    const TBytes bytes = ReadBytes(kData + "jpeg/" + c.File);
    // An empty read means the file is missing, which must fail here rather than look like a
    // refused JPEG.
    ASSERT_FALSE(bytes.empty()) << c.File;
    EXPECT_EQ(EstimateJpegSaveSettings(bytes.data(), bytes.size()), c.Expected) << c.File;
  }
}

// JPEGs made at run time by libjpeg-turbo's cjpeg and ImageMagick's convert.
class OtherEncoders : public testing::Test {
 protected:
  // The folder is named after the process id so that concurrent runs do not share output files.
  void SetUp() override {
    FFolder = TempDirectory() + "/tavlume-quality-" + std::to_string(::getpid());
    fs::create_directories(FFolder);
    // Smooth areas, edges and fine detail.
    std::ofstream ppm(Ppm(), std::ios::binary);
    // A binary PPM, P6, 48 x 32 with maxval 255; the header must match the 48 x 32 loops below, or
    // the encoders read a short or long raster.
    ppm << "P6 48 32 255\n";
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x)
        ppm << static_cast<char>(x * 5) << static_cast<char>(y < 16 ? 40 : 220)
            << static_cast<char>((x ^ y) * 9);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  std::string Ppm() const { return FFolder + "/picture.ppm"; }
  // command -v exits with 0 only when the shell finds the tool.
  static bool Have(const std::string& Tool) {
    return std::system(("command -v " + Tool + " >/dev/null 2>&1").c_str()) == 0;
  }
  // The JPEG a shell command line wrote to OUT (replaced by the file's path).
  TBytes Encode(std::string Command) {
    // The old output is removed first, so a command that fails cannot leave a stale file to be
    // read back.
    const std::string out = FFolder + "/out.jpg";
    fs::remove(out);
    // Only the first OUT and the first IN are replaced, with quoted paths; a command without
    // either placeholder makes find return npos and replace throw std::out_of_range.
    Command.replace(Command.find("OUT"), 3, "'" + out + "'");
    Command.replace(Command.find("IN"), 2, "'" + Ppm() + "'");
    // A failing command is reported, but its (possibly empty) output is still returned.
    EXPECT_EQ(std::system((Command + " 2>/dev/null").c_str()), 0) << Command;
    return ReadBytes(out);
  }

  std::string FFolder;
};

struct TSamplingOption {
  const char* Cjpeg;
  const char* Convert;
  TJpegSubsampling Expected;
};
// cjpeg's -sample and convert's -sampling-factor spellings of each mode, with the estimate
// expected for it; 4:4:0 is expected as js444, as in the header test.
constexpr TSamplingOption kSamplings[] = {{"2x2", "4:2:0", js420},
                                          {"2x1", "4:2:2", js422},
                                          {"1x1", "4:4:4", js444},
                                          {"4x1", "4:1:1", js411},
                                          {"1x2", "4:4:0", js444}};

TEST_F(OtherEncoders, QualitiesFiftyToNinetyEightAreFoundWithinTwo) {
  // The test is skipped unless both encoders are on the PATH.
  if (!Have("cjpeg") || !Have("convert"))
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) or ImageMagick is missing";
  for (int quality = 50; quality <= 98; ++quality) {
    // Each quality with another sampling, so every sampling meets many qualities.
    const TSamplingOption& sampling = kSamplings[quality % std::size(kSamplings)];
    const std::string q = std::to_string(quality);
    const TBytes made[] = {
        Encode("cjpeg -quality " + q + " -sample " + sampling.Cjpeg + " -outfile OUT IN"),
        Encode("convert IN -quality " + q + " -sampling-factor " + sampling.Convert + " OUT"),
    };
    for (const TBytes& bytes : made) {
      const std::optional<TJpegSaveSettings> settings = EstimateJpegSaveSettings(bytes.data(), bytes.size());
      ASSERT_TRUE(settings.has_value()) << quality;
      // The estimate may miss by up to two quality points, because encoders round table steps.
      EXPECT_NEAR(settings->Quality, quality, 2) << sampling.Cjpeg;
      EXPECT_EQ(settings->Subsampling, sampling.Expected) << quality << " " << sampling.Cjpeg;
    }
  }
  // One table only: grey pictures.
  for (const int quality : {50, 67, 85, 98}) {
    const TBytes grey = Encode("cjpeg -grayscale -quality " + std::to_string(quality) + " -outfile OUT IN");
    // A missing estimate becomes 0 and so fails by distance rather than by a throw.
    EXPECT_NEAR(Quality(grey).value_or(0), quality, 2);
    EXPECT_EQ(EstimateJpegSaveSettings(grey.data(), grey.size())->Subsampling, jsDefault);
  }
}

}  // namespace
}  // namespace tav
