/*
 * Checks TJxlGraphic on fixtures and on generated files. Loading should match reference PNG
 * renderings, keep the first frame, apply the file's orientation and lay alpha over
 * BackgroundColor. Saving should round-trip at each quality and give the same bytes each time.
 * CanRead should keep the stream position. Oversized, damaged or noisy input should raise the
 * documented exceptions and leave the earlier picture in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "codecs/jxl/tests/jxl_test_support.h"
#include "freeimage/jpeg_graphic.h"
#include "platform/format.h"

namespace tav {
namespace {

using namespace jxl_test;

// Every fixture decoded as the format's own decoder renders it (alpha over white).
struct TReadCase {
  const char* Name;
  int Width;
  int Height;
  bool Exact;  // lossless: the same samples
};

class JxlRead : public testing::TestWithParam<TReadCase> {};

TEST_P(JxlRead, MatchesTheReferenceDecoder) {
  const TReadCase& c = GetParam();
  TJxlGraphic jxl;
  // The .jxl fixture and its reference .png share a base name under read/.
  LoadJxl(FileBytes(std::string("read/") + c.Name + ".jxl"), jxl);
  ASSERT_EQ(jxl.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(jxl.GetWidth(), c.Width);
  EXPECT_EQ(jxl.GetHeight(), c.Height);
  TPngGraphic reference;
  reference.LoadFromFile(DataPath(std::string("read/") + c.Name + ".png"));
  const double psnr = Psnr(jxl, reference);
  // 40 dB is the floor for every case; an Exact case must also reach infinite PSNR, which means
  // identical samples.
  EXPECT_GE(psnr, 40.0);
  if (c.Exact) {
    EXPECT_EQ(psnr, std::numeric_limits<double>::infinity());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JxlRead,
                         testing::Values(TReadCase{"lossy", 159, 106, false}, TReadCase{"lossless", 159, 106, true},
                                         TReadCase{"from-jpeg", 168, 120, false}, TReadCase{"alpha", 96, 96, false},
                                         TReadCase{"deep16", 80, 80, false}, TReadCase{"grey", 96, 66, false},
                                         TReadCase{"grey-alpha", 32, 32, false}),
                         [](const auto& Info) {
                           // Parameterised test names may hold only letters, digits and
                           // underscores, so "from-jpeg" becomes "from_jpeg".
                           std::string name = Info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(JxlGraphic, RecompressedJpegGivesTheJpegsPixels) {
  TJxlGraphic jxl;
  LoadJxl(FileBytes("read/from-jpeg.jxl"), jxl);
  TJpegGraphic jpeg;
  jpeg.LoadFromFile(DataPath("from-jpeg-source.jpg"));
  // This compares with the source JPEG as this program's own JPEG decoder reads it, not with the
  // reference PNG.
  EXPECT_GE(Psnr(jxl, jpeg), 40.0);
}

TEST(JxlGraphic, AnimationGivesItsFirstFrame) {
  TJxlGraphic jxl;
  LoadJxl(FileBytes("animated.jxl"), jxl);
  ASSERT_EQ(jxl.GetWidth(), 12);
  ASSERT_EQ(jxl.GetHeight(), 8);
  // Two opposite corners of the 12x8 picture are expected to carry the same first-frame colour.
  EXPECT_EQ(jxl.GetRGB(0, 0), MakeRgb(0xC0, 0x20, 0x10));
  EXPECT_EQ(jxl.GetRGB(11, 7), MakeRgb(0xC0, 0x20, 0x10));
}

TEST(JxlGraphic, AlphaIsLaidOverTheBackgroundColour) {
  // The fixture fades from transparent at the left to opaque at the right.
  TJxlGraphic jxl;
  // Set before loading, because the background is blended in while the file is decoded.
  jxl.BackgroundColor = MakeRgb(0, 128, 255);
  LoadJxl(FileBytes("read/alpha.jxl"), jxl);
  TJxlGraphic onWhite;
  LoadJxl(FileBytes("read/alpha.jxl"), onWhite);
  const auto distance = [](TRgb A, TRgb B) {
    return std::max({std::abs(A.Red - B.Red), std::abs(A.Green - B.Green), std::abs(A.Blue - B.Blue)});
  };
  const int right = jxl.GetWidth() - 1;
  // Column 0 is fully transparent, so it shows the background. The right edge is opaque, so it
  // matches the load over white. The middle is half transparent, so it differs from that load by
  // at least 40. The 2 allows for lossy rounding.
  EXPECT_LE(distance(jxl.GetRGB(0, 40), jxl.BackgroundColor), 2);       // transparent
  EXPECT_LE(distance(jxl.GetRGB(right, 40), onWhite.GetRGB(right, 40)), 2);  // (almost) opaque
  EXPECT_GE(distance(jxl.GetRGB(right / 2, 40), onWhite.GetRGB(right / 2, 40)), 40);
}

// The file's orientation is applied, whatever its Exif says (here always something else).
TEST(JxlGraphic, OrientationOfTheFileIsAppliedAndExifIgnored) {
  constexpr int kW = 3, kH = 2;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) rgb.insert(rgb.end(), {std::uint8_t(40 * x), std::uint8_t(100 * y), 7});
  const auto source = [&](int X, int Y) { return MakeRgb(rgb[(Y * kW + X) * 3], rgb[(Y * kW + X) * 3 + 1], 7); };
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(Format("orientation %d", o));
    TRawOptions options;
    options.Orientation = static_cast<JxlOrientation>(o);
    // The Exif box starts with a zero four-byte offset, so the TIFF data follows at once, as the
    // metadata reader expects.
    options.Boxes.push_back({"Exif", {0, 0, 0, 0}, false});
    // o % 8 + 1 always differs from o: 1 gives 2, and 8 gives 1.
    const std::vector<std::uint8_t> exif = ExifWithOrientation(o % 8 + 1);
    options.Boxes.back().Contents.insert(options.Boxes.back().Contents.end(), exif.begin(), exif.end());
    TJxlGraphic jxl;
    LoadJxl(RawJxl(kW, kH, rgb, options), jxl);
    // Orientations 5 to 8 swap the axes, so the 3x2 source loads as 2x3.
    const bool turned = o >= 5;
    ASSERT_EQ(jxl.GetWidth(), turned ? kH : kW);
    ASSERT_EQ(jxl.GetHeight(), turned ? kW : kH);
    for (int y = 0; y < jxl.GetHeight(); ++y)
      for (int x = 0; x < jxl.GetWidth(); ++x) {
        // Each output pixel is compared with the source pixel the helper maps it back to under
        // orientation o.
        const auto [sx, sy] = testing_support::OrientedSource(x, y, kW, kH, o);
        EXPECT_EQ(jxl.GetRGB(x, y), source(sx, sy)) << x << "," << y;
      }
  }
}

TEST(JxlGraphic, CanReadBothSignaturesAndKeepsThePosition) {
  struct TCase {
    std::vector<std::uint8_t> Bytes;
    bool Expected;
  };
  const std::vector<TCase> cases = {
      {FileBytes("read/lossy.jxl"), true},       // codestream
      {FileBytes("read/lossless.jxl"), true},    // container
      {FileBytes("basn3p04.png"), false},
      {{0xFF}, false},
      {{0xFF, 0x0A}, true},
      {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', '\r', '\n', 0x87}, false},  // container signature cut short
      {{}, false},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    // The two-byte prefix and position 2 put the candidate mid-stream, so CanRead must read from
    // the position and restore it.
    stream.WriteBuffer("xy", 2);
    if (!c.Bytes.empty()) stream.WriteBuffer(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    stream.SetPosition(2);
    EXPECT_EQ(TJxlGraphic::CanRead(stream), c.Expected) << c.Bytes.size();
    EXPECT_EQ(stream.Position(), 2);
  }
}

// --- writing -------------------------------------------------------------------------------

void LoadPhoto(TJxlGraphic& Photo) { LoadJxl(FileBytes("read/lossless.jxl"), Photo); }

TEST(JxlGraphic, SavedPicturesRoundTripAtEachQuality) {
  struct TCase {
    int Quality;
    double MinPsnr;
  };
  TJxlGraphic photo;
  LoadPhoto(photo);
  std::vector<std::size_t> sizes;
  // Lossy JPEG XL aims at what the eye sees, not at PSNR: distance 1 (quality 90) gives
  // about 31 dB on this small, detailed photo, as the reference encoder's files do.
  for (const TCase c : {TCase{100, 1e9}, TCase{95, 33}, TCase{0, 30}, TCase{90, 30}, TCase{50, 24}, TCase{1, 15}}) {
    // Case order 100, 95, 0, 90, 50, 1 gives the sizes indices used below; MinPsnr is not used for
    // quality 100.
    SCOPED_TRACE(Format("quality %d", c.Quality));
    photo.SaveQuality = c.Quality;
    const std::vector<std::uint8_t> bytes = SaveJxl(photo);
    TJxlGraphic back;
    LoadJxl(bytes, back);
    const double psnr = Psnr(photo, back);
    if (c.Quality == 100)
      EXPECT_EQ(psnr, std::numeric_limits<double>::infinity());
    else
      EXPECT_GE(psnr, c.MinPsnr);
    // Here sizes[2] is quality 0 and sizes[3] quality 90, both at distance 1.0.
    sizes.push_back(bytes.size());
  }
  // Quality 0 is the default distance, the same as quality 90.
  EXPECT_EQ(sizes[2], sizes[3]);
  // Lower quality, smaller file.
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GT(sizes[1], sizes[3]);
  EXPECT_GT(sizes[3], sizes[4]);
  EXPECT_GT(sizes[4], sizes[5]);
}

// 100 is lossless at distance 0, and 0 takes the class default of 1.0, the same as 90. Qualities
// below 5 are clamped to the library's maximum of 25, so 4 and 1 both give 25.0.
TEST(JxlGraphic, QualityMapsToTheReferenceEncodersDistance) {
  // As the reference encoder reports them for its quality option; below 5 it refuses.
  struct TCase {
    int Quality;
    float Distance;
  };
  for (const TCase c : {TCase{0, 1.0f}, TCase{100, 0.0f}, TCase{99, 0.19f}, TCase{95, 0.55f}, TCase{90, 1.0f},
                        TCase{50, 4.6f}, TCase{30, 6.4f}, TCase{29, 6.592f}, TCase{10, 12.65f}, TCase{5, 22.025f},
                        TCase{4, 25.0f}, TCase{1, 25.0f}})
    EXPECT_NEAR(JxlDistanceForQuality(c.Quality), c.Distance, 0.001f) << c.Quality;
}

TEST(JxlGraphic, PalettePictureSavesItsColours) {
  TPngGraphic png;
  png.LoadFromFile(DataPath("basn3p04.png"));
  ASSERT_NE(png.ImageFormat(), TImageFormat::ifTrueColor);
  TJxlGraphic jxl;
  // A palette picture must be saved as its colours; at quality 100 the reload must equal the PNG
  // sample for sample.
  jxl.Assign(&png);
  jxl.SaveQuality = 100;
  TJxlGraphic back;
  LoadJxl(SaveJxl(jxl), back);
  EXPECT_EQ(Psnr(png, back), std::numeric_limits<double>::infinity());
}

TEST(JxlGraphic, TwoSavesGiveTheSameBytes) {
  // Big enough for the encoder's threads to share the work.
  TJxlGraphic photo;
  LoadPhoto(photo);
  TJxlGraphic big;
  // Nearest-neighbour upscale of the photo: pixel (x, y) takes photo (x * w / 600, y * h / 400).
  big.NewImage(600, 400, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < big.GetHeight(); ++y)
    for (int x = 0; x < big.GetWidth(); ++x)
      big.SetRGB(x, y, photo.GetRGB(x * photo.GetWidth() / big.GetWidth(), y * photo.GetHeight() / big.GetHeight()));
  // With XMP set, the metadata box is covered by the same-bytes check too.
  big.SaveMetadata.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  // Both a lossy save (quality 0) and the lossless one (100) are checked.
  for (const int quality : {0, 100}) {
    big.SaveQuality = quality;
    EXPECT_EQ(SaveJxl(big), SaveJxl(big)) << quality;
  }
}

TEST(JxlGraphic, EmptyPictureIsNotSaved) {
  TJxlGraphic empty;
  TMemoryStream stream;
  try {
    empty.SaveToStream(stream);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Graphic is empty");
  }
  // The raise comes before any byte is written.
  EXPECT_EQ(stream.Size(), 0);
}

// --- hostile input -------------------------------------------------------------------------

// A codestream header alone, bits packed from the lowest: a size header and all-default
// image metadata.
std::vector<std::uint8_t> HeaderClaiming(std::uint32_t Width, std::uint32_t Height) {
  std::vector<std::uint8_t> out{0xFF, 0x0A};
  int count = 0;
  const auto put = [&](std::uint64_t Value, int Bits) {
    for (int i = 0; i < Bits; ++i, ++count) {
      // Bits go in from the lowest and a zero byte is added every eight. After the signature,
      // put(0, 1) then put(3, 2) leaves the first header byte at 0x06.
      if (count % 8 == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((Value >> i) & 1) << (count % 8));
    }
  };
  put(0, 1);           // not a multiple of 8
  put(3, 2);           // height - 1 in 30 bits
  put(Height - 1, 30);
  put(0, 3);           // no fixed aspect ratio
  put(3, 2);           // width - 1 in 30 bits
  put(Width - 1, 30);
  put(1, 1);           // image metadata: all default
  for (int i = 0; i < 4; ++i) out.push_back(0);
  return out;
}

TEST(JxlGraphic, HugeDeclaredSizeIsRefusedBeforeDecoding) {
  TJxlGraphic jxl;
  // 10^6 x 10^6 is 10^12 pixels, beyond the limit; IsEmpty shows the picture is left as it was.
  EXPECT_THROW(LoadJxl(HeaderClaiming(1000000, 1000000), jxl), EOutOfResources);
  EXPECT_TRUE(jxl.IsEmpty());
  // The same header with a plausible size only lacks its frame.
  EXPECT_THROW(LoadJxl(HeaderClaiming(100, 100), jxl), EInvalidGraphic);
}

TEST(JxlGraphic, DamagedFilesFailCleanlyAndKeepThePicture) {
  const std::vector<std::uint8_t> lossy = FileBytes("read/lossy.jxl");
  const std::vector<std::uint8_t> container = FileBytes("read/from-jpeg.jxl");
  std::vector<std::vector<std::uint8_t>> damaged = {
      {0xFF, 0x0A},
      {lossy.begin(), lossy.begin() + 20},
      {lossy.begin(), lossy.begin() + lossy.size() / 2},
      {lossy.begin(), lossy.end() - 1},
      {container.begin(), container.begin() + 100},
      {container.begin(), container.end() - 1000},
  };
  std::vector<std::uint8_t> garbage = lossy;
  // Every seventh byte from offset 40 is flipped, so the signature and opening header survive
  // while the data after them is corrupted.
  for (std::size_t i = 40; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  damaged.push_back(garbage);
  std::vector<std::uint8_t> noise{0xFF, 0x0A};
  // Repeatable pseudo-noise after a codestream signature: each byte is the low eight bits of i *
  // 7919 >> 3.
  for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
  damaged.push_back(noise);

  TJxlGraphic jxl;
  // The grey fixture is 96 wide, so a width of 96 after each failure shows the earlier picture was
  // kept.
  LoadJxl(FileBytes("read/grey.jxl"), jxl);
  for (const std::vector<std::uint8_t>& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    try {
      LoadJxl(bytes, jxl);
      FAIL();
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Unable to load with class TJxlGraphic");
    }
    EXPECT_EQ(jxl.GetWidth(), 96);
  }
}

}  // namespace
}  // namespace tav
