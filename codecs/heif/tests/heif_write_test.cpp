// Writing HEIC (HEVC) and AVIF (AV1): round trips, quality, identical output, metadata.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_graphic.h"
#include "codecs/heif/tests/heif_test_support.h"
#include "freeimage/tests/picture_compare.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::CommandOutput;
using testing_support::DecodeWithHeifConvert;
using testing_support::FileBytes;
using testing_support::HeifData;
using testing_support::LoadBytes;
using testing_support::Psnr;
using testing_support::WriteBytes;

// Picks the writer class for a parameterised run and the major brand its output must carry;
// INSTANTIATE_TEST_SUITE_P runs every test once for each of the two cases.
struct TCodingCase {
  bool Av1;
  const char* Brand;  // the major brand the file must carry
};
// Makes gtest print the brand text for a failing parameter instead of a byte dump of the struct.
void PrintTo(const TCodingCase& C, std::ostream* Os) {
  *Os << C.Brand;
}

class HeifWriteTest : public testing_support::TTempFolderTest,
                      public testing::WithParamInterface<TCodingCase> {
 protected:
  HeifWriteTest() : TTempFolderTest("heif-write") {}

  // Av1 cases get TAvifGraphic and the others THeifGraphic; both are held through a THeifGraphic
  // pointer, so Save and the tests use one interface for either coding.
  std::unique_ptr<THeifGraphic> NewWriter() const {
    if (GetParam().Av1) return std::make_unique<TAvifGraphic>();
    return std::make_unique<THeifGraphic>();
  }

  // Saves Picture with the parameter's class, quality and metadata.
  std::vector<std::uint8_t> Save(const TDibGraphic& Picture, int Quality = 0,
                                 const TEmbeddedMetadata& Metadata = {}) {
    // A fresh writer for each call, so the quality and metadata of one save cannot carry into the
    // next; Assign must come before SaveToStream, which writes the picture the writer holds.
    const std::unique_ptr<THeifGraphic> writer = NewWriter();
    writer->Assign(&Picture);
    writer->SaveQuality = Quality;
    writer->SaveMetadata = Metadata;
    TMemoryStream out;
    writer->SaveToStream(out);
    return out.Bytes();
  }

  std::unique_ptr<THeifGraphic> Photo() const {
    // Decodes photo.heic anew on each call, so each test gets its own source picture.
    return LoadBytes<THeifGraphic>(FileBytes(HeifData("photo.heic")));
  }
};

TEST_P(HeifWriteTest, RoundTripKeepsThePicture) {
  const auto photo = Photo();
  const std::vector<std::uint8_t> file = Save(*photo);
  // Bytes 8 to 11 are the four bytes after the first box's size and type fields; with fewer than
  // 12 bytes the brand read below would run past the end.
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), GetParam().Brand);
  TMemoryStream stream(file);
  EXPECT_TRUE(THeifGraphic::CanRead(stream));

  const auto back = LoadBytes<THeifGraphic>(file);
  EXPECT_GE(Psnr(*back, AsRgbPicture(*photo)), 36.0);
  // The reference decoder sees the same picture in our file.
  WriteBytes(Path("saved.heif"), file);
  // Writes the file to disk and decodes it with the external converter; the 40 dB bound against
  // our own decode is stricter than the 36 against the source, so it checks that both decoders
  // read the same pixels.
  const auto reference = DecodeWithHeifConvert(Path("saved.heif"), Path("reference.png"));
  ASSERT_TRUE(reference);
  EXPECT_GE(Psnr(*back, *reference), 40.0);
}

TEST_P(HeifWriteTest, QualityScaleAndDefault) {
  const auto photo = Photo();
  const std::vector<std::uint8_t> standard = Save(*photo);
  // Quality 0 must give exactly the bytes of an explicit 80, which pins the default to that value
  // and not only to a similar size.
  EXPECT_EQ(Save(*photo, 80), standard);  // 0 takes the default, 80
  const std::vector<std::uint8_t> low = Save(*photo, 30);
  const std::vector<std::uint8_t> high = Save(*photo, 95);
  // Sizes must rise strictly from quality 30 to the default to 95, and quality 95 must also beat
  // 30 by more than 3 dB of PSNR.
  EXPECT_LT(low.size(), standard.size());
  EXPECT_LT(standard.size(), high.size());
  const testing_support::TRgbPicture original = AsRgbPicture(*photo);
  EXPECT_LT(Psnr(*LoadBytes<THeifGraphic>(low), original) + 3,
            Psnr(*LoadBytes<THeifGraphic>(high), original));
}

// The encoders run with their threads on; the bytes must not depend on their timing.
TEST_P(HeifWriteTest, SamePictureSameBytes) {
  const auto photo = Photo();
  const std::vector<std::uint8_t> first = Save(*photo);
  // The message numbers the repeats 2 to 4, so a failure shows which save first gave different
  // bytes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Save(*photo), first) << "save " << i + 2;
}

TEST_P(HeifWriteTest, PalettePicturesAreSavedByTheirColours) {
  // Four 32x32 blocks of palette colours; the codec sees their colours, not their indexes.
  TMaxLogPalette palette{};
  // Only entries 3, 9, 12 and 15 are set; the rest stay zero from the value-initialisation above.
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = 16;
  palette.palPalEntry[3] = {200, 30, 40, 0};
  palette.palPalEntry[9] = {20, 180, 60, 0};
  palette.palPalEntry[12] = {240, 240, 10, 0};
  palette.palPalEntry[15] = {30, 40, 220, 0};
  TDibGraphic picture;
  picture.NewImage(64, 64, TImageFormat::ifColor16, &palette, 0, 0);
  const std::uint8_t indexes[4] = {3, 9, 12, 15};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) picture.SetPaletteIndex(x, y, indexes[(y / 32) * 2 + x / 32]);
  const auto back = LoadBytes<THeifGraphic>(Save(picture, 95));
  ASSERT_EQ(back->ImageFormat(), TImageFormat::ifTrueColor);
  for (int i = 0; i < 4; ++i) {
    // Samples the centre of each block, 16 pixels from its edges, away from ringing at the colour
    // boundaries; i=3 gives (48,48), the block of index 15.
    const int x = (i % 2) * 32 + 16, y = (i / 2) * 32 + 16;
    const TRgb got = back->GetRGB(x, y);
    const TPaletteEntry& want = palette.palPalEntry[indexes[i]];
    EXPECT_NEAR(got.Red, want.peRed, 6) << i;
    EXPECT_NEAR(got.Green, want.peGreen, 6) << i;
    EXPECT_NEAR(got.Blue, want.peBlue, 6) << i;
  }
}

TEST_P(HeifWriteTest, EmptyPictureIsRefused) {
  const std::unique_ptr<THeifGraphic> writer = NewWriter();
  TMemoryStream out;
  try {
    writer->SaveToStream(out);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Graphic is empty");
  }
  // The refused save must leave the stream empty, so the emptiness check comes before anything is
  // written.
  EXPECT_EQ(out.Size(), 0);
}

// Exif and XMP as the workflow hands them over, and the camera's ICC profile.
TEST_P(HeifWriteTest, MetadataRoundTrip) {
  // A failed command fails the test but not the run; value_or gives an empty string so the later
  // checks report the failure.
  const auto run = [](const std::string& Command) {
    const auto out = CommandOutput(Command);
    EXPECT_TRUE(out) << Command;
    return out.value_or("");
  };
  const std::string jpeg = HeifData("photo.jpg");
  const std::string camera = HeifData("camera-metadata.heic");
  TEmbeddedMetadata metadata;
  // exiftool -b prints the raw block; each path is single-quoted for the shell.
  const std::string exif = run("exiftool -b -Exif '" + jpeg + "'");
  metadata.Exif.assign(exif.begin(), exif.end());
  const std::string icc = run("exiftool -b -ICC_Profile '" + camera + "'");
  metadata.Icc.assign(icc.begin(), icc.end());
  metadata.Xmp =
      "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/>"
      "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  // Without these checks a missing tool or data file would give empty blocks, and the equalities
  // below would pass on empty data.
  ASSERT_FALSE(metadata.Exif.empty());
  ASSERT_FALSE(metadata.Icc.empty());

  const std::vector<std::uint8_t> file = Save(*Photo(), 0, metadata);
  TEmbeddedMetadata back;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(file.data(), file.size(), back));
  // Byte equality: each block must come back exactly as it was handed over.
  EXPECT_EQ(back.Exif, metadata.Exif);
  EXPECT_EQ(back.Xmp, metadata.Xmp);
  EXPECT_EQ(back.Icc, metadata.Icc);

  WriteBytes(Path("saved.heif"), file);
  // The external reader must find a tag from every block, printed one per line in the order asked:
  // make and date from Exif, rating from XMP, description from the ICC profile.
  EXPECT_EQ(run("exiftool -s3 -Make -DateTimeOriginal -XMP:Rating -ProfileDescription '" +
                Path("saved.heif") + "'"),
            "NIKON CORPORATION\n2004:05:22 09:32:21\n4\nsRGB IEC61966-2.1\n");
  // The pixels are still there and right.
  EXPECT_GE(Psnr(*LoadBytes<THeifGraphic>(file), AsRgbPicture(*Photo())), 36.0);
}

// Without a profile nothing is carried: the file is sRGB for every reader.
TEST_P(HeifWriteTest, NoProfileWithoutOne) {
  const std::vector<std::uint8_t> file = Save(*Photo());
  TEmbeddedMetadata back;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(file.data(), file.size(), back));
  // With no metadata passed, the reader must find no block at all, so the writer adds none of its
  // own.
  EXPECT_TRUE(back.IsEmpty());
}

// The name generator uses the brand, so the two runs of each test are named heic and avif.
INSTANTIATE_TEST_SUITE_P(Codings, HeifWriteTest,
                         testing::Values(TCodingCase{false, "heic"}, TCodingCase{true, "avif"}),
                         [](const auto& Info) { return std::string(Info.param.Brand); });

}  // namespace
}  // namespace tav
