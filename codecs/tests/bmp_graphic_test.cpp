#include "codecs/bmp_graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "freeimage/freeimage_library.h"
#include "freeimage/jpeg_graphic.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/byte_order.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::MaxDifference;

std::string Data(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

std::vector<std::uint8_t> Bytes(const std::string& Name) {
  TMemoryStream s;
  s.LoadFromFile(Data(Name));
  return s.Bytes();
}

class BmpGraphicTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }
};

// --- every file against its reference rendering ------------------------------------------

/// One line of a folder's REFERENCES.tsv: the file, its reference PNG (empty: none), and
/// in our own folder the largest difference allowed, the background colour and format.
struct TReferenceCase {
  std::string Folder;
  std::string File;
  std::string Reference;
  int Tolerance = 0;
  std::string Background;  // RRGGBB, empty for white
  std::string Format;      // empty: not checked
};
void PrintTo(const TReferenceCase& C, std::ostream* Os) {
  *Os << C.Folder << "/" << C.File;
}

/// References lie in the folder, or in its References subfolder (the suite's ref/).
std::vector<TReferenceCase> ReadReferences(const std::string& Folder, const std::string& References = "") {
  std::vector<TReferenceCase> cases;
  std::ifstream in(Data(Folder + "/REFERENCES.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    fields.resize(5);
    if (fields[0].empty()) continue;
    cases.push_back({Folder, fields[0], fields[1].empty() ? "" : References + fields[1],
                     fields[2].empty() ? 0 : std::stoi(fields[2]), fields[3], fields[4]});
  }
  return cases;
}

std::vector<TReferenceCase> AllReferences() {
  std::vector<TReferenceCase> all = ReadReferences("bmp-suite", "ref/");
  for (TReferenceCase& c : ReadReferences("bmp")) all.push_back(c);
  return all;
}

const char* FormatName(TImageFormat Format) {
  static const char* const names[] = {"ifBlackWhite", "ifGray16",   "ifGray256",
                                      "ifColor16",    "ifColor256", "ifTrueColor"};
  return names[static_cast<int>(Format)];
}

class BmpReferences : public BmpGraphicTest, public testing::WithParamInterface<TReferenceCase> {};

TEST_P(BmpReferences, DecodeExactlyAsTheReference) {
  const TReferenceCase& c = GetParam();
  TBmpGraphic bmp;
  if (!c.Background.empty()) bmp.BackgroundColor = TRgb::FromValue(std::stoul(c.Background, nullptr, 16));
  bmp.LoadFromFile(Data(c.Folder + "/" + c.File));
  if (!c.Format.empty()) {
    EXPECT_STREQ(FormatName(bmp.ImageFormat()), c.Format.c_str());
  }
  if (c.Reference.empty()) {
    // Non-square pixels are not stretched: the picture keeps its stored size.
    TMemoryStream file;
    file.LoadFromFile(Data(c.Folder + "/" + c.File));
    EXPECT_EQ(bmp.GetWidth(), static_cast<int>(Get32(file.Memory() + 18)));
    EXPECT_EQ(bmp.GetHeight(), static_cast<int>(Get32(file.Memory() + 22)));
    return;
  }
  TPngGraphic reference;
  reference.LoadFromFile(Data(c.Folder + "/" + c.Reference));
  EXPECT_LE(MaxDifference(bmp, AsRgbPicture(reference)), c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, BmpReferences, testing::ValuesIn(AllReferences()), [](const auto& Info) {
  std::string name = Info.param.Folder + "_" + Info.param.File.substr(0, Info.param.File.rfind('.'));
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(BmpReferenceList, CoversTheWholeSuite) {
  // 27 files of the good set, every one but pal8nonsquare with a reference.
  const std::vector<TReferenceCase> suite = ReadReferences("bmp-suite");
  EXPECT_EQ(suite.size(), 27u);
  EXPECT_EQ(std::count_if(suite.begin(), suite.end(), [](const auto& c) { return c.Reference.empty(); }), 1);
}

// --- embedded JPEG and PNG -----------------------------------------------------------------

/// A BMP file with a 40-byte header whose pixels are the file Embedded.
std::vector<std::uint8_t> EmbeddingBmp(std::uint32_t Compression, const std::vector<std::uint8_t>& Embedded) {
  std::vector<std::uint8_t> b;
  Put16(b, 0x4D42);
  Put32(b, static_cast<std::uint32_t>(54 + Embedded.size()));
  Put32(b, 0);
  Put32(b, 54);
  for (const std::uint32_t field : {40u, 127u, 64u}) Put32(b, field);
  Put16(b, 1);
  Put16(b, 0);  // bit count 0: the embedded file says
  Put32(b, Compression);
  Put32(b, static_cast<std::uint32_t>(Embedded.size()));
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  b.insert(b.end(), Embedded.begin(), Embedded.end());
  return b;
}

TEST_F(BmpGraphicTest, EmbeddedJpegAndPngDecodeAsTheirOwnFilesDo) {
  TMemoryStream jpegBmp(EmbeddingBmp(BI_JPEG, Bytes("bmp/embedded.jpg")));
  TBmpGraphic fromBmp;
  fromBmp.LoadFromStream(jpegBmp);
  TJpegGraphic jpeg;
  jpeg.LoadFromFile(Data("bmp/embedded.jpg"));
  EXPECT_EQ(MaxDifference(fromBmp, AsRgbPicture(jpeg)), 0);

  // Transparency is flattened as in a PNG file: onto the caller's background colour when
  // it overrides the file's own (white here).
  TMemoryStream pngBmp(EmbeddingBmp(BI_PNG, Bytes("bmp/embedded-rgba.png")));
  fromBmp.BackgroundColor = MakeRgb(255, 0, 0);
  fromBmp.OverwriteFileBackground = true;
  fromBmp.LoadFromStream(pngBmp);
  TPngGraphic png;
  png.BackgroundColor = MakeRgb(255, 0, 0);
  png.OverwriteFileBackground = true;
  png.LoadFromFile(Data("bmp/embedded-rgba.png"));
  EXPECT_EQ(MaxDifference(fromBmp, AsRgbPicture(png)), 0);
  EXPECT_EQ(fromBmp.GetRGB(0, 32), MakeRgb(255, 0, 0));  // alpha 0 at the left edge

  // A JPEG that is not one fails with the JPEG codec's error.
  TMemoryStream broken(EmbeddingBmp(BI_JPEG, {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}));
  EXPECT_THROW(fromBmp.LoadFromStream(broken), EInvalidGraphic);
}

// --- what is not a BMP file --------------------------------------------------------------

TEST_F(BmpGraphicTest, OtherFilesAndCutFilesRaiseAndKeepThePicture) {
  struct {
    const char* Name;
    std::vector<std::uint8_t> File;
    const char* Message;
  } const cases[] = {
      {"Jpeg", Bytes("bmp/embedded.jpg"), "Invalid bitmap: the file does not start with BM"},
      {"HeaderCut",
       [] {
         auto b = Bytes("bmp-suite/pal8v5.bmp");
         b.resize(100);
         return b;
       }(),
       "Invalid bitmap: the header size is wrong"},
      {"PixelsCut",
       [] {
         auto b = Bytes("bmp-suite/rgb24.bmp");
         b.pop_back();
         return b;
       }(),
       "Invalid bitmap: the pixel data is incomplete"},
      {"TableCut",
       [] {
         auto b = Bytes("bmp-suite/pal8os2.bmp");
         b.resize(500);
         return b;
       }(),
       "Invalid bitmap: the pixel data is incomplete"},
  };
  for (const auto& c : cases) {
    TBmpGraphic bmp;
    bmp.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
    TMemoryStream stream(c.File);
    try {
      bmp.LoadFromStream(stream);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
    EXPECT_EQ(bmp.GetWidth(), 2) << c.Name;
  }
}

TEST_F(BmpGraphicTest, ReadsFromThePositionReportsProgressAndIsKnownByContent) {
  std::vector<std::uint8_t> bytes{'x', 'y', 'z'};
  const std::vector<std::uint8_t> file = Bytes("bmp-suite/pal4rle.bmp");
  bytes.insert(bytes.end(), file.begin(), file.end());
  // A file stream is read, a memory stream decoded in place: both from the position.
  const std::string path = testing::TempDir() + "/offset.bin";
  TMemoryStream(bytes).SaveToFile(path);
  TFileStream onDisk(path, TFileMode::fmOpenRead);
  TMemoryStream inMemory(bytes);
  for (TStream* stream : {static_cast<TStream*>(&onDisk), static_cast<TStream*>(&inMemory)}) {
    stream->SetPosition(3);
    EXPECT_TRUE(TBmpGraphic::CanRead(*stream));
    EXPECT_EQ(stream->Position(), 3);
    TBmpGraphic bmp;
    std::vector<int> progress;
    bmp.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { progress.push_back(Percent); };
    bmp.LoadFromStream(*stream);
    EXPECT_EQ(bmp.GetWidth(), 127);
    EXPECT_EQ(bmp.ImageFormat(), TImageFormat::ifColor16);
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 90, 100}));
  }
  inMemory.SetPosition(0);
  EXPECT_FALSE(TBmpGraphic::CanRead(inMemory));
  EXPECT_FALSE(TBmpGraphic::CanSave());
  EXPECT_EQ(TBmpGraphic::PrimaryFileExt(), "bmp");
}

}  // namespace
}  // namespace tav
