/*
 * Tests for the icon codec and the platform icon, run against fixture files and hand-built bytes.
 * Loading picks one directory entry, flattens it over BackgroundColor, and is checked against
 * ImageMagick's decoding of the same frame when ImageMagick is present. CanRead is probed with
 * synthetic directories and must leave the stream where it found it. Saving is checked byte by
 * byte as one 32-bit entry followed by an all-zero mask, then read back. FileStream supplies the
 * fixtures and Get32 reads the saved header fields.
 */
#include "codecs/icon_graphic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_support::DecodeWithImageMagick;
using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;
using testing_support::MaxDifference;
using TBytes = std::vector<std::uint8_t>;

// Every fixture is read from the ico folder under the TAVLUME_TEST_DATA directory.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/ico/";

TMemoryStream FileStream(const std::string& Name) {
  TMemoryStream stream;
  stream.LoadFromFile(kData + Name);
  return stream;
}

// Little-endian 32-bit read at At: bytes 22,0,0,0 give 22. The top byte is widened to unsigned
// before its shift so that bytes of 0x80 or more do not shift into the sign bit of an int.
std::uint32_t Get32(const TBytes& Bytes, std::size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | static_cast<std::uint32_t>(Bytes[At + 3]) << 24;
}

// Width and Height are the size the loader must choose; MagickFile names the frame holding that
// entry, for the reference decoding.
struct TLoadCase {
  const char* File;
  int Width, Height;
  const char* MagickFile;  // the entry ImageMagick should show, for comparison
};

class IconLoading : public testing::TestWithParam<TLoadCase> {};

// The largest entry wins; a truncated file falls back to the largest entry that is whole.
TEST_P(IconLoading, TakesTheLargestDecodableEntryOverWhite) {
  const TLoadCase& c = GetParam();
  TIconGraphic icon;
  TMemoryStream stream = FileStream(c.File);
  icon.LoadFromStream(stream);
  ASSERT_EQ(icon.GetWidth(), c.Width);
  ASSERT_EQ(icon.GetHeight(), c.Height);
  EXPECT_EQ(icon.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(icon.XDotsPerInch(), 96);

  // The reference frame is flattened on white, the colour a default TIconGraphic puts under
  // transparent pixels.
  const auto expected = DecodeWithImageMagick(kData + c.MagickFile, "-background white -flatten");
  // An empty result means ImageMagick could not be run, so the comparison is skipped rather than
  // failed.
  if (!expected) GTEST_SKIP() << "ImageMagick is not installed: no independent decoding to compare with";
  // Qt composes in premultiplied alpha: a step of rounding at half-transparent edges.
  EXPECT_LE(MaxDifference(icon, *expected), 2);
}

// The truncated idle file is compared with frame 2 of the whole file, the 48-pixel entry that
// survives the cut.
INSTANTIATE_TEST_SUITE_P(Fixtures, IconLoading,
                         testing::Values(TLoadCase{"black_and_white.ico", 16, 16, "black_and_white.ico[0]"},
                                         TLoadCase{"hopper_draw-png.ico", 16, 16, "hopper_draw-png.ico[0]"},
                                         TLoadCase{"python.ico", 48, 48, "python.ico[2]"},
                                         TLoadCase{"idle.ico", 256, 256, "idle.ico[3]"},
                                         TLoadCase{"idle-truncated.ico", 48, 48, "idle.ico[2]"}));

TEST(IconLoading, TransparentPixelsTakeTheBackgroundColour) {
  TIconGraphic onWhite, onRed;
  onRed.BackgroundColor = MakeRgb(255, 0, 0);
  // Each graphic reads from its own stream, because the first load moves the position of the
  // stream it reads.
  TMemoryStream a = FileStream("python.ico"), b = FileStream("python.ico");
  onWhite.LoadFromStream(a);
  onRed.LoadFromStream(b);
  // The corner of the 48-pixel image is fully transparent.
  EXPECT_EQ(onWhite.GetRGB(0, 0), MakeRgb(255, 255, 255));
  EXPECT_EQ(onRed.GetRGB(0, 0), MakeRgb(255, 0, 0));
  // Opaque pixels do not depend on the background.
  EXPECT_EQ(onWhite.GetRGB(24, 24), onRed.GetRGB(24, 24));
}

TEST(IconLoading, ReportsProgressAndFailsOnWhatIsNoIcon) {
  TIconGraphic icon;
  std::vector<int> reported;
  icon.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { reported.push_back(Percent); };
  TMemoryStream stream = FileStream("python.ico");
  icon.LoadFromStream(stream);
  // A load reports 0, then 95, then 100.
  EXPECT_EQ(reported, (std::vector<int>{0, 95, 100}));

  // The first buffer is not an icon header at all. The second is a valid one-entry directory whose
  // entry claims 65535 bytes at offset 22, past the end of a 22-byte buffer.
  const TBytes notIcons[] = {
      TBytes{'%', '!', 'P', 'S'},
      TBytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0, 0, 22, 0, 0, 0},  // entry past the end
  };
  for (const TBytes& bytes : notIcons) {
    TMemoryStream bad(bytes);
    try {
      icon.LoadFromStream(bad);
      ADD_FAILURE() << "loaded a file that is no icon";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid icon file");
    }
    // The 48-pixel python picture loaded above must survive each failed load.
    EXPECT_EQ(icon.GetWidth(), 48) << "a failed load keeps the picture";
  }
}

// An icon directory: reserved, type, count, and a first entry of Width x Height.
TBytes Directory(int Type, int Count, int Width, int Height) {
  // 22 bytes: a 6-byte header and one 16-byte entry with 1 plane, 32 bits, a data size of 0 and
  // data at offset 22.
  return {0, 0, static_cast<std::uint8_t>(Type), 0, static_cast<std::uint8_t>(Count), 0,
          static_cast<std::uint8_t>(Width), static_cast<std::uint8_t>(Height), 0, 0, 1, 0, 32, 0,
          0, 0, 0, 0, 22, 0, 0, 0};
}

// Type 0 is accepted like type 1. Mixed sides such as 64 by 16 pass when each side is 16, 32 or
// 64. Type 2, a count of 0 and a side of 48 or 0 are refused.
TEST(IconCanRead, AcceptsOnlyIconsOf16_32And64Pixels) {
  struct {
    TBytes Bytes;
    bool Expected;
  } cases[] = {
      {Directory(1, 1, 16, 16), true},  {Directory(1, 3, 32, 32), true},   {Directory(0, 1, 64, 64), true},
      {Directory(1, 1, 64, 16), true},  {Directory(1, 1, 48, 48), false},  {Directory(1, 1, 0, 0), false},
      {Directory(2, 1, 32, 32), false},  // a cursor
      {Directory(1, 0, 32, 32), false},  {Directory(1, 1, 16, 16), false},
  };
  // The last case is a valid 16-by-16 directory cut to 21 bytes.
  cases[std::size(cases) - 1].Bytes.pop_back();  // one byte short of the first entry
  for (auto& c : cases) {
    TMemoryStream stream(c.Bytes);
    EXPECT_EQ(TIconGraphic::CanRead(stream), c.Expected);
    // CanRead must return the stream to where it started, whatever the verdict.
    EXPECT_EQ(stream.Position(), 0);
  }
  TMemoryStream python = FileStream("python.ico"), cursor = FileStream("sdl-sample.cur");
  EXPECT_TRUE(TIconGraphic::CanRead(python));
  EXPECT_FALSE(TIconGraphic::CanRead(cursor));
}

struct TSaveCase {
  TImageFormat Format;
  int Width, Height;
};

class IconSaving : public testing::TestWithParam<TSaveCase> {};

// Any picture becomes one opaque 32-bit image of its own size that reads back unchanged.
TEST_P(IconSaving, WritesOneOpaqueImageOfThePicturesSize) {
  const TSaveCase& c = GetParam();
  TDibGraphic original;
  // The seed comes from the size, so each case gets its own repeatable picture.
  MakeRandomPicture(original, c.Format, c.Width, c.Height, static_cast<unsigned>(c.Width + c.Height));
  TIconGraphic icon;
  icon.Assign(&original);
  std::vector<int> reported;
  icon.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { reported.push_back(Percent); };
  TMemoryStream stream;
  icon.SaveToStream(stream);
  // A save reports 0, then 10, then 100.
  EXPECT_EQ(reported, (std::vector<int>{0, 10, 100}));

  const TBytes& bytes = stream.Bytes();
  // 62 bytes are the 6-byte directory, the 16-byte entry and the 40-byte bitmap header.
  ASSERT_GE(bytes.size(), 62u);
  EXPECT_EQ(Get32(bytes, 0), 0x00010000u);  // reserved 0, type 1
  EXPECT_EQ(bytes[4], 1);                   // one image
  // The size bytes hold 0 for 256 and above; the 300-wide case writes 0.
  EXPECT_EQ(bytes[6], c.Width >= 256 ? 0 : c.Width);
  EXPECT_EQ(bytes[7], c.Height >= 256 ? 0 : c.Height);
  EXPECT_EQ(Get32(bytes, 18), 22u);
  EXPECT_EQ(Get32(bytes, 22), 40u);
  EXPECT_EQ(static_cast<int>(Get32(bytes, 26)), c.Width);
  // The bitmap header gives twice the height, because it covers the colour rows and the mask rows
  // together.
  EXPECT_EQ(static_cast<int>(Get32(bytes, 30)), c.Height * 2);
  const std::size_t colourBytes = static_cast<std::size_t>(c.Width) * c.Height * 4;
  // The mask has one bit per pixel, with each row padded to 32 bits. Width 33 gives 8 bytes a row,
  // and 16 bytes for height 2.
  const std::size_t maskBytes = static_cast<std::size_t>((c.Width + 31) / 32 * 4) * c.Height;
  ASSERT_EQ(bytes.size(), 62 + colourBytes + maskBytes);
  // The entry's data size counts the bitmap header, the colour rows and the mask.
  EXPECT_EQ(Get32(bytes, 14), 40 + colourBytes + maskBytes);
  // Colour rows bottom up, blue-green-red-alpha, every alpha opaque; then a zero mask.
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      // Picture row y sits at file row Height-1-y.
      const std::uint8_t* p = &bytes[62 + (static_cast<std::size_t>(c.Height - 1 - y) * c.Width + x) * 4];
      const TRgb expected = original.GetRGB(x, y);
      ASSERT_EQ(MakeRgb(p[2], p[1], p[0]), expected) << x << "," << y;
      ASSERT_EQ(p[3], 0xFF) << x << "," << y;
    }
  for (std::size_t i = 62 + colourBytes; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "mask byte " << i;

  // Readers take a size byte of 0 as 256: larger icons do not read back anywhere.
  if (c.Width > 256 || c.Height > 256) return;
  // The stream is rewound so the saved bytes can be read back.
  stream.SetPosition(0);
  TIconGraphic back;
  back.BackgroundColor = MakeRgb(255, 0, 255);  // would show through any transparent pixel
  back.LoadFromStream(stream);
  ExpectSameColours(original, back);
}

INSTANTIATE_TEST_SUITE_P(Formats, IconSaving,
                         testing::Values(TSaveCase{TImageFormat::ifTrueColor, 48, 48},
                                         TSaveCase{TImageFormat::ifColor256, 17, 5},
                                         TSaveCase{TImageFormat::ifBlackWhite, 33, 2},
                                         TSaveCase{TImageFormat::ifGray16, 3, 7},
                                         TSaveCase{TImageFormat::ifTrueColor, 300, 20}));

TEST(IconSaving, RefusesAnEmptyPicture) {
  TIconGraphic icon;
  TMemoryStream stream;
  // An empty picture raises EQuorrantError before anything reaches the stream.
  EXPECT_THROW(icon.SaveToStream(stream), EQuorrantError);
  EXPECT_EQ(stream.Size(), 0);
}

// TIcon is built from any picture. Every pixel must come out fully opaque with the picture's exact
// colour.
TEST(PlatformIcon, TakesAPictureThroughAnIconFile) {
  TDibGraphic picture;
  MakeRandomPicture(picture, TImageFormat::ifColor256, 32, 32, 5);
  TIcon icon;
  icon.Assign(&picture);
  ASSERT_FALSE(icon.IsEmpty());
  ASSERT_EQ(icon.Image().size(), QSize(32, 32));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = icon.Image().pixel(x, y);
      const TRgb expected = picture.GetRGB(x, y);
      ASSERT_EQ(qAlpha(pixel), 255);
      ASSERT_EQ(MakeRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), expected) << x << "," << y;
    }
  // Assigning a null source raises EConvertError.
  EXPECT_THROW(icon.Assign(nullptr), EConvertError);

  // No reader takes icons over 256 pixels; the icon still shows the whole picture.
  MakeRandomPicture(picture, TImageFormat::ifTrueColor, 300, 2, 6);
  icon.Assign(&picture);
  // The icon keeps the full 300-by-2 size, even though the saved directory's size byte cannot hold
  // it.
  ASSERT_EQ(icon.Image().size(), QSize(300, 2));
  const TRgb last = picture.GetRGB(299, 1);
  EXPECT_EQ(icon.Image().pixel(299, 1), qRgb(last.Red, last.Green, last.Blue));
}

}  // namespace
}  // namespace tav
