// The metadata reader: blocks of files other programs wrote, and ICC profiles made for
// colour that a file gives only by code points.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_graphic.h"
#include "codecs/heif/nclx_profile.h"
#include "codecs/heif/tests/heif_test_support.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

using testing_support::CommandOutput;
using testing_support::FileBytes;
using testing_support::HeifData;
using testing_support::LoadBytes;
using testing_support::WriteBytes;

// Each test gets a temporary folder set up with the name "heif-metadata", and the tests write
// files there through Path.
class HeifMetadataTest : public testing_support::TTempFolderTest {
 protected:
  HeifMetadataTest() : TTempFolderTest("heif-metadata") {}

  // What exiftool extracts from the file as bytes.
  std::vector<std::uint8_t> ExiftoolBlock(const std::string& Tag, const std::string& File) {
    // exiftool -b prints the tag's raw value with nothing added, and the file name is put in
    // single quotes for the shell.
    const auto out = CommandOutput("exiftool -b -" + Tag + " '" + File + "'");
    EXPECT_TRUE(out) << "exiftool failed";
    // On failure the expectation above already records an error, and the empty block also makes
    // the caller's comparison fail.
    return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
  }
};

// The reader's Exif and ICC blocks must match exiftool's byte for byte, and the XMP must keep its
// packet end.
TEST_F(HeifMetadataTest, CameraBlocksAsExiftoolReadsThem) {
  const std::string file = HeifData("camera-metadata.heic");
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  TEmbeddedMetadata metadata;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(bytes.data(), bytes.size(), metadata));
  // The item's offset field is gone: the block starts with the TIFF header.
  EXPECT_EQ(metadata.Exif, ExiftoolBlock("Exif", file));
  ASSERT_GE(metadata.Exif.size(), 4u);
  // The length 4 keeps the NUL; "MM\0*" is the big-endian TIFF header, so any prefix or offset
  // bytes left in front would fail here.
  EXPECT_EQ(std::string(metadata.Exif.begin(), metadata.Exif.begin() + 4), std::string("MM\0*", 4));
  EXPECT_THAT(metadata.Xmp, testing::HasSubstr("<x:xmpmeta"));
  EXPECT_THAT(metadata.Xmp, testing::EndsWith(">"));  // no padding bytes lost or added
  EXPECT_EQ(metadata.Icc, ExiftoolBlock("ICC_Profile", file));
  // Pins the profile to the 3144 bytes the fixture carries, so a cut-short block is caught even
  // when both readers agree.
  EXPECT_EQ(metadata.Icc.size(), 3144u);
}

// An Exif item whose offset field skips the "Exif\0\0" some writers put before the header.
TEST_F(HeifMetadataTest, ExifOffsetFieldIsHonoured) {
  // The photo is decoded and coded again so that libheif itself writes the Exif item.
  const auto source = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo.heic")));
  // A minimal little-endian TIFF: "II", 42, the first directory at offset 8, a directory of zero
  // entries and a zero next-directory link, 14 bytes in all.
  const std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> withPrefix = {'E', 'x', 'i', 'f', 0, 0};
  withPrefix.insert(withPrefix.end(), tiff.begin(), tiff.end());
  const std::vector<std::uint8_t> file =
      testing_support::EncodeWithLibheif(*source, withPrefix, [](auto&) {});
  TEmbeddedMetadata metadata;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(file.data(), file.size(), metadata));
  // Only the 14 TIFF bytes come back, and the six prefix bytes are skipped.
  EXPECT_EQ(metadata.Exif, tiff);
}

TEST_F(HeifMetadataTest, FilesWithoutBlocksAndOtherFiles) {
  TEmbeddedMetadata metadata;
  // Filled beforehand, so the test shows that a successful read replaces what the structure held.
  metadata.Xmp = "left over";
  // heif-enc writes sRGB code points only into the coded stream: nothing to carry.
  const std::vector<std::uint8_t> plain = FileBytes(HeifData("photo-10bit.heic"));
  EXPECT_TRUE(THeifGraphic::ReadEmbeddedMetadata(plain.data(), plain.size(), metadata));
  EXPECT_TRUE(metadata.IsEmpty());
  const std::vector<std::uint8_t> jpeg = FileBytes(HeifData("photo.jpg"));
  // A JPEG is no HEIF file, so the reader reports failure.
  EXPECT_FALSE(THeifGraphic::ReadEmbeddedMetadata(jpeg.data(), jpeg.size(), metadata));
  // A null buffer of size zero also fails, and neither failed read leaves anything in metadata.
  EXPECT_FALSE(THeifGraphic::ReadEmbeddedMetadata(nullptr, 0, metadata));
  EXPECT_TRUE(metadata.IsEmpty());
}

// --- profiles from code points ---------------------------------------------------------------

struct TProfileOwner {
  // Lets unique_ptr close lcms2 profile handles, which it holds as void*.
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using TProfile = std::unique_ptr<void, TProfileOwner>;

TProfile OpenProfile(const std::vector<std::uint8_t>& Icc) {
  // cmsOpenProfileFromMem gives null for bytes it cannot parse, so callers check the result with
  // ASSERT_TRUE.
  return TProfile(cmsOpenProfileFromMem(Icc.data(), static_cast<cmsUInt32Number>(Icc.size())));
}

std::string Description(cmsHPROFILE Profile) {
  // Zeroed, so a profile without a description tag yields an empty string.
  char text[256] = {};
  cmsGetProfileInfoASCII(Profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

// The red colorant of published Display P3 and BT.2020 profiles (D50-adapted, XYZ).
constexpr cmsCIEXYZ kDisplayP3Red = {0.5151, 0.2412, -0.0011};
// The tests allow 0.002 on each component against these values.
constexpr cmsCIEXYZ kBt2020Red = {0.6735, 0.2790, -0.0019};

// Goes the whole way: a file with a real nclx box of Display P3 primaries and the sRGB transfer is
// read back. The profile the reader made must then carry the right name and red colorant.
TEST_F(HeifMetadataTest, DisplayP3CodePointsGiveADisplayP3Profile) {
  const auto source = LoadBytes<THeifGraphic>(FileBytes(HeifData("photo.heic")));
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> owner(
      nclx, heif_nclx_color_profile_free);
  nclx->color_primaries = heif_color_primaries_SMPTE_EG_432_1;
  nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  // MakeNclxIccProfile reads only the primaries and the transfer, so the matrix and range set here
  // do not change the profile it makes.
  nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
  nclx->full_range_flag = 1;
  const std::vector<std::uint8_t> file = testing_support::EncodeWithLibheif(
      *source, {},
      [&](heif_encoding_options& Options) {
        Options.macOS_compatibility_workaround_no_nclx_profile = 0;  // an "nclx" colour box
      },
      nclx);
  TEmbeddedMetadata metadata;
  ASSERT_TRUE(THeifGraphic::ReadEmbeddedMetadata(file.data(), file.size(), metadata));
  ASSERT_FALSE(metadata.Icc.empty());
  WriteBytes(Path("p3.icc"), metadata.Icc);
  // -s3 prints the bare value, which ends in a newline.
  EXPECT_EQ(CommandOutput("exiftool -s3 -ProfileDescription '" + Path("p3.icc") + "'"),
            "Display P3 (from nclx)\n");
  const TProfile profile = OpenProfile(metadata.Icc);
  ASSERT_TRUE(profile);
  // The tag data belongs to the open profile and is only read while that profile lives.
  const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), cmsSigRedColorantTag));
  ASSERT_NE(red, nullptr);
  EXPECT_NEAR(red->X, kDisplayP3Red.X, 0.002);
  EXPECT_NEAR(red->Y, kDisplayP3Red.Y, 0.002);
  EXPECT_NEAR(red->Z, kDisplayP3Red.Z, 0.002);
}

// One nclx case: the expected NclxIsSrgb answer and, for cases that are not sRGB, what the profile
// must hold.
struct TNclxCase {
  heif_color_primaries Primaries;
  heif_transfer_characteristics Transfer;
  bool IsSrgb;
  const char* Description;  // empty when no profile is wanted
  // Compared in X and Y only, within 0.002.
  cmsCIEXYZ Red;
  double CurveAtHalf;  // the transfer curve's linear light for a signal of 0.5
};

class NclxProfileTest : public testing::TestWithParam<TNclxCase> {};

// Skips the file round trip: the code points go straight into NclxIsSrgb and MakeNclxIccProfile.
TEST_P(NclxProfileTest, PrimariesAndTransfer) {
  const TNclxCase c = GetParam();
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> owner(
      nclx, heif_nclx_color_profile_free);
  // libheif works out the chromaticities from the code point, as it does when reading.
  ASSERT_EQ(heif_nclx_color_profile_set_color_primaries(nclx, c.Primaries).code, heif_error_Ok);
  ASSERT_EQ(heif_nclx_color_profile_set_transfer_characteristics(nclx, c.Transfer).code, heif_error_Ok);
  EXPECT_EQ(heif::NclxIsSrgb(*nclx), c.IsSrgb);
  // sRGB cases stop here, so their empty Description, zero Red and zero CurveAtHalf are never
  // compared.
  if (c.IsSrgb) return;
  // An empty vector from MakeNclxIccProfile opens as no profile and fails the ASSERT below.
  const TProfile profile = OpenProfile(heif::MakeNclxIccProfile(*nclx));
  ASSERT_TRUE(profile);
  EXPECT_EQ(Description(profile.get()), c.Description);
  const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), cmsSigRedColorantTag));
  ASSERT_NE(red, nullptr);
  EXPECT_NEAR(red->X, c.Red.X, 0.002);
  EXPECT_NEAR(red->Y, c.Red.Y, 0.002);
  // MakeNclxIccProfile gives all three channels the same curve, so the green one stands for them
  // all.
  const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), cmsSigGreenTRCTag));
  ASSERT_NE(curve, nullptr);
  // For the linear case, gamma 1 gives 0.5 back unchanged.
  EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), c.CurveAtHalf, 0.001);
}

// 0.5 lies above both thresholds (0.04045 for sRGB, 0.081 for BT.709), so the power branch
// applies. The two results differ by about 0.046, far past the 0.001 tolerance, so a swapped curve
// is caught.
constexpr double kSrgbHalf = 0.2140;   // ((0.5 + 0.055) / 1.055)^2.4
constexpr double kBt709Half = 0.2596;  // ((0.5 + 0.099) / 1.099)^(1 / 0.45)

INSTANTIATE_TEST_SUITE_P(
    CodePoints, NclxProfileTest,
    testing::Values(
        TNclxCase{
            heif_color_primaries_ITU_R_BT_709_5, heif_transfer_characteristic_IEC_61966_2_1, true, "", {}, 0},
        TNclxCase{
            heif_color_primaries_unspecified, heif_transfer_characteristic_ITU_R_BT_709_5, true, "", {}, 0},
        TNclxCase{heif_color_primaries_SMPTE_EG_432_1, heif_transfer_characteristic_IEC_61966_2_1, false,
                  "Display P3 (from nclx)", kDisplayP3Red, kSrgbHalf},
        TNclxCase{heif_color_primaries_ITU_R_BT_2020_2_and_2100_0,
                  heif_transfer_characteristic_ITU_R_BT_2020_2_10bit, false, "BT.2020 (from nclx)",
                  kBt2020Red, kBt709Half},
        // HDR: clipped, not tone mapped, so shown through the sRGB curve.
        TNclxCase{heif_color_primaries_ITU_R_BT_2020_2_and_2100_0,
                  heif_transfer_characteristic_ITU_R_BT_2100_0_PQ, false, "BT.2020 (from nclx)", kBt2020Red,
                  kSrgbHalf},
        TNclxCase{heif_color_primaries_ITU_R_BT_2020_2_and_2100_0,
                  heif_transfer_characteristic_ITU_R_BT_2100_0_HLG, false, "BT.2020 (from nclx)", kBt2020Red,
                  kSrgbHalf},
        // sRGB primaries with linear light are not sRGB.
        TNclxCase{heif_color_primaries_ITU_R_BT_709_5,
                  heif_transfer_characteristic_linear,
                  false,
                  "BT.709 (from nclx)",
                  {0.4361, 0.2225, 0.0139},
                  0.5}));

}  // namespace
}  // namespace tav
