// Reading HEIF and AVIF files: pixels against the reference decoder, the file's own
// orientation boxes, alpha, deep samples, the content test and hostile files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_graphic.h"
#include "codecs/heif/tests/heif_test_support.h"
#include "freeimage/tests/picture_compare.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

using testing_support::DecodeWithHeifConvert;
using testing_support::FileBytes;
using testing_support::HeifData;
using testing_support::Psnr;
using testing_support::TRgbPicture;
using testing_support::WriteBytes;

using testing_support::LoadBytes;

class HeifReadTest : public testing_support::TTempFolderTest {
 protected:
  HeifReadTest() : TTempFolderTest("heif-read") {}
};

// --- every fixture against heif-convert ----------------------------------------------------

struct TReadCase {
  const char* File;
  bool AsAvif;  // read through the AVIF class: both classes read every HEIF file
};

class HeifReferenceTest : public HeifReadTest, public testing::WithParamInterface<TReadCase> {};

TEST_P(HeifReferenceTest, MatchesTheReferenceDecoder) {
  const TReadCase c = GetParam();
  const std::vector<std::uint8_t> bytes = FileBytes(HeifData(c.File));
  const auto graphic = c.AsAvif ? LoadBytes<TAvifGraphic>(bytes) : LoadBytes<THeifGraphic>(bytes);
  EXPECT_EQ(graphic->ImageFormat(), TImageFormat::ifTrueColor);
  const auto reference = DecodeWithHeifConvert(HeifData(c.File), Path("reference.png"));
  ASSERT_TRUE(reference) << "heif-convert failed";
  EXPECT_EQ(graphic->GetWidth(), 160);
  EXPECT_EQ(graphic->GetHeight(), 106);
  EXPECT_GE(Psnr(*graphic, *reference), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HeifReferenceTest,
                         testing::Values(TReadCase{"photo.heic", false}, TReadCase{"photo.avif", false},
                                         TReadCase{"photo.avif", true}, TReadCase{"photo.heic", true},
                                         TReadCase{"photo-10bit.heic", false},
                                         TReadCase{"photo-alpha.heic", false},
                                         TReadCase{"display-p3-nclx.heic", false}),
                         [](const auto& Info) {
                           std::string name =
                               std::string(Info.param.File) + (Info.param.AsAvif ? "_avif" : "");
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                           return name;
                         });

// The 10-bit samples reach 8 bits by their high byte, as the 8-bit file of the same photo
// would give them: a wrong shift would be far off.
TEST_F(HeifReadTest, TenBitSamplesKeepTheirBrightness) {
  const auto deep = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo-10bit.heic")));
  const auto plain = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo.heic")));
  EXPECT_GE(Psnr(*deep, testing_support::AsRgbPicture(*plain)), 30.0);
}

TEST_F(HeifReadTest, AlphaIsLaidOverTheBackgroundColour) {
  const TRgb background = MakeRgb(10, 200, 30);
  const auto graphic = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo-alpha.heic")), background);
  // The last 20 columns are fully transparent, the first column opaque photo.
  for (int y = 0; y < graphic->GetHeight(); y += 7) {
    for (int x = 140; x < 160; x += 3)
      EXPECT_EQ(graphic->GetRGB(x, y).Value(), background.Value()) << x << "," << y;
  }
  const auto reference = DecodeWithHeifConvert(HeifData("photo-alpha.heic"), Path("reference.png"));
  ASSERT_TRUE(reference);
  const auto onWhite = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo-alpha.heic")));
  EXPECT_GE(Psnr(*onWhite, *reference), 40.0);
}

// --- orientation: the file's boxes turn the picture, its Exif does not ----------------------

// Exif of one entry, Orientation 6 ("rotate 90 clockwise to show").
const std::vector<std::uint8_t> kExifRotate90 = {'I',  'I',  42, 0, 8, 0, 0, 0,  // header
                                                 1,    0,                        // one entry
                                                 0x12, 0x01, 3,  0, 1, 0, 0, 0,
                                                 6,    0,    0,  0, 0, 0, 0, 0};  // no next directory

// Source as shown under an Exif orientation, worked out here pixel by pixel.
TRgbPicture Oriented(const TDibGraphic& Source, int Orientation) {
  const int w = Source.GetWidth(), h = Source.GetHeight();
  const bool turned = Orientation >= 5;
  TRgbPicture out{turned ? h : w, turned ? w : h, {}};
  for (int y = 0; y < out.Height; ++y)
    for (int x = 0; x < out.Width; ++x) {
      const auto [sx, sy] = testing_support::OrientedSource(x, y, w, h, Orientation);
      const TRgb c = Source.GetRGB(sx, sy);
      out.Rgb.insert(out.Rgb.end(), {c.Red, c.Green, c.Blue});
    }
  return out;
}

class HeifOrientationTest : public HeifReadTest, public testing::WithParamInterface<heif_orientation> {};

TEST_P(HeifOrientationTest, BoxesOrientThePictureAndExifDoesNot) {
  const int orientation = static_cast<int>(GetParam());
  const auto source = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo.heic")));
  const std::vector<std::uint8_t> file =
      testing_support::EncodeWithLibheif(*source, kExifRotate90, [&](heif_encoding_options& Options) {
        Options.image_orientation = GetParam();  // written as rotation and mirror boxes
      });
  WriteBytes(Path("oriented.heic"), file);

  const auto graphic = LoadBytes<THeifGraphic>(file);
  const TRgbPicture expected = Oriented(*source, orientation);
  ASSERT_EQ(graphic->GetWidth(), expected.Width);
  ASSERT_EQ(graphic->GetHeight(), expected.Height);
  EXPECT_GE(Psnr(*graphic, expected), 35.0);  // coded twice, at quality 90
  const auto reference = DecodeWithHeifConvert(Path("oriented.heic"), Path("reference.png"));
  ASSERT_TRUE(reference);
  EXPECT_GE(Psnr(*graphic, *reference), 40.0);

  // The Exif inside still says "rotate 90" and is handed on as it is.
  TEmbeddedMetadata metadata;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(file.data(), file.size(), metadata));
  EXPECT_EQ(metadata.Exif, kExifRotate90);
}

INSTANTIATE_TEST_SUITE_P(Boxes, HeifOrientationTest,
                         testing::Values(heif_orientation_normal, heif_orientation_flip_horizontally,
                                         heif_orientation_rotate_180, heif_orientation_rotate_90_cw,
                                         heif_orientation_rotate_90_cw_then_flip_horizontally,
                                         heif_orientation_rotate_270_cw));

// --- content test ---------------------------------------------------------------------------

std::vector<std::uint8_t> FtypBox(const std::string& Major, const std::vector<std::string>& Compatible) {
  const std::uint32_t size = 16 + 4 * static_cast<std::uint32_t>(Compatible.size());
  std::vector<std::uint8_t> box = {0, 0, 0, static_cast<std::uint8_t>(size), 'f', 't', 'y', 'p'};
  box.insert(box.end(), Major.begin(), Major.end());
  box.insert(box.end(), {0, 0, 0, 0});
  for (const std::string& brand : Compatible) box.insert(box.end(), brand.begin(), brand.end());
  return box;
}

TEST(HeifCanRead, BrandsInTheFirstBox) {
  struct TCase {
    std::vector<std::uint8_t> Bytes;
    bool Expected;
  };
  std::vector<std::uint8_t> jpeg = FileBytes(HeifData("photo.jpg"));
  std::vector<std::uint8_t> shortBox = FtypBox("heic", {});
  shortBox.resize(12);
  std::vector<std::uint8_t> oddSize = FtypBox("heic", {"mif1"});
  oddSize[3] = 22;
  const std::vector<TCase> cases = {
      {FileBytes(HeifData("photo.heic")), true},
      {FileBytes(HeifData("photo.avif")), true},
      {FtypBox("isom", {"iso2", "mif1"}), true},  // a HEIF brand among the compatible ones
      {FtypBox("heix", {}), true},
      {FtypBox("avis", {}), true},
      {FtypBox("isom", {"iso2", "mp41"}), false},  // an MP4 video
      {FtypBox("mif2", {"heif"}), false},          // "heif" names no brand of its own
      {FtypBox("crx ", {"isom"}), false},          // a Canon raw file
      {shortBox, false},
      {oddSize, false},
      {jpeg, false},
      {{}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TMemoryStream stream(cases[i].Bytes);
    stream.SetPosition(0);
    EXPECT_EQ(THeifGraphic::CanRead(stream), cases[i].Expected) << "case " << i;
    EXPECT_EQ(TAvifGraphic::CanRead(stream), cases[i].Expected) << "case " << i;
    EXPECT_EQ(stream.Position(), 0);
  }
}

// --- hostile files --------------------------------------------------------------------------

void ExpectUnableToLoad(const std::vector<std::uint8_t>& Bytes, const std::string& What) {
  try {
    LoadBytes<THeifGraphic>(Bytes);
    ADD_FAILURE() << What << ": loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unable to load with class THeifGraphic") << What;
  }
}

TEST(HeifHostile, FtypClaimingHeicBeforeGarbage) {
  std::vector<std::uint8_t> bytes = FtypBox("heic", {"mif1", "heic"});
  for (int i = 0; i < 500; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  ExpectUnableToLoad(bytes, "garbage");
  // Garbage that is a box structure: a "meta" box that claims more than the file holds.
  std::vector<std::uint8_t> boxes = FtypBox("heic", {"mif1"});
  boxes.insert(boxes.end(), {0, 0, 0x10, 0, 'm', 'e', 't', 'a', 0, 0, 0, 0});
  ExpectUnableToLoad(boxes, "meta box past the end");
  TEmbeddedMetadata metadata;
  EXPECT_FALSE(THeifGraphic::ReadEmbeddedMetadata(bytes.data(), bytes.size(), metadata));
}

TEST(HeifHostile, TruncatedFilesRaiseAClearError) {
  const std::vector<std::uint8_t> whole = FileBytes(HeifData("photo.heic"));
  for (std::size_t keep : {std::size_t{20}, std::size_t{100}, std::size_t{400}, std::size_t{1000},
                           whole.size() / 2, whole.size() - 1000, whole.size() - 1}) {
    ExpectUnableToLoad({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)},
                       "kept " + std::to_string(keep));
  }
}

// The photo with the size in its "ispe" box replaced.
std::vector<std::uint8_t> WithDeclaredSize(std::uint32_t Width, std::uint32_t Height) {
  std::vector<std::uint8_t> bytes = FileBytes(HeifData("photo.heic"));
  const char kIspe[] = "ispe";
  const auto at = std::search(bytes.begin(), bytes.end(), kIspe, kIspe + 4);
  EXPECT_NE(at, bytes.end());
  // "ispe", version and flags, then width and height, big-endian.
  std::uint8_t* p = &*at + 8;
  for (std::uint32_t v : {Width, Height}) {
    p[0] = static_cast<std::uint8_t>(v >> 24), p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8), p[3] = static_cast<std::uint8_t>(v);
    p += 4;
  }
  return bytes;
}

TEST(HeifHostile, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  // Past libheif's own limit (refused while the boxes are read) and past ours.
  for (const auto& [w, h] :
       {std::pair{100000u, 100000u}, std::pair{30000u, 30000u}, std::pair{1u, 2000000000u}}) {
    try {
      LoadBytes<THeifGraphic>(WithDeclaredSize(w, h));
      ADD_FAILURE() << w << " x " << h << " loaded";
    } catch (const EOutOfResources& e) {
      const std::string message = e.what();
      EXPECT_THAT(message, testing::HasSubstr("too large"));
      EXPECT_THAT(message, testing::HasSubstr(std::to_string(h)));
      EXPECT_NE(message.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace tav
