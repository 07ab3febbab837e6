#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "freeimage/freeimage_bridge.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/tests/image_magick.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

using testing_support::DecodeWithImageMagick;

const std::string kData = std::string(TAVLUME_TEST_DATA) + "/bridge/";

class Bridge : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
  }
  void TearDown() override { SetFallbackDecoder(nullptr); }

  static std::vector<std::uint8_t> Bytes(const std::string& Name) {
    TMemoryStream s;
    s.LoadFromFile(kData + Name);
    return s.Bytes();
  }
};

// Decoders differ a little (gamma curves, chroma upsampling at edges): the mean difference
// must be small and no pixel far off.
void ExpectSamePixels(const TDibGraphic& Dib, const testing_support::TRgbPicture& Expected, double MeanTolerance,
                      int MaxTolerance) {
  ASSERT_EQ(Dib.GetWidth(), Expected.Width);
  ASSERT_EQ(Dib.GetHeight(), Expected.Height);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < Expected.Height; ++y)
    for (int x = 0; x < Expected.Width; ++x) {
      const TRgb c = Dib.GetRGB(x, y);
      const std::uint8_t* e = Expected.At(x, y);
      for (const int d : {c.Red - e[0], c.Green - e[1], c.Blue - e[2]}) {
        total += std::abs(d);
        worst = std::max(worst, std::abs(d));
      }
    }
  EXPECT_LE(total / (3.0 * Expected.Width * Expected.Height), MeanTolerance);
  EXPECT_LE(worst, MaxTolerance);
}

TEST_F(Bridge, PngVariantsMatchAnIndependentDecoder) {
  struct Case {
    const char* File;
    TImageFormat Format;
    double Mean;
    int Max;
  };
  // 8-bit files, declared gamma 1: both decoders correct for it along slightly different
  // curves. Alpha is flattened onto the background colour; a palette keeps its colours.
  for (const Case c : {Case{"ibasn6a08.png", TImageFormat::ifTrueColor, 4, 12},
                       Case{"basn3p04.png", TImageFormat::ifColor16, 0, 0}}) {
    SCOPED_TRACE(c.File);
    TMemoryStream s(Bytes(c.File));
    TDibGraphic dib;
    dib.BackgroundColor = MakeRgb(10, 200, 30);
    LoadWithFreeImage(s, FIF_PNG, 1, 0, dib, nullptr);
    EXPECT_EQ(dib.ImageFormat(), c.Format);
    const auto expected = DecodeWithImageMagick(kData + c.File, "-background 'rgb(10,200,30)' -flatten");
    if (!expected) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ExpectSamePixels(dib, *expected, c.Mean, c.Max);
  }
}

TEST_F(Bridge, SixteenBitPngsLoadAsEightBits) {
  // 16-bit grey is stretched linearly between its darkest and lightest values: the order
  // of the grey levels is kept.
  TMemoryStream grey(Bytes("basn0g16.png"));
  TDibGraphic dib;
  LoadWithFreeImage(grey, FIF_PNG, 1, 0, dib, nullptr);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifGray256);
  const auto levels = DecodeWithImageMagick(kData + "basn0g16.png");
  if (levels) {
    std::vector<std::pair<int, int>> pairs;  // (other decoder, ours)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) pairs.emplace_back(levels->At(x, y)[0], dib.GetPaletteIndex(x, y));
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i) ASSERT_LE(pairs[i - 1].second, pairs[i].second);
    EXPECT_EQ(pairs.front().second, 0);
  }
  // 16-bit RGBA cannot be composited as it is: it is brought to 8 bits first, and fully
  // transparent pixels show exactly the background colour.
  TMemoryStream rgba(Bytes("basn6a16.png"));
  dib.BackgroundColor = MakeRgb(10, 200, 30);
  LoadWithFreeImage(rgba, FIF_PNG, 1, 0, dib, nullptr);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(10, 200, 30));
}

TEST_F(Bridge, PictureAtAnOffsetReadsAsAtTheStart) {
  const auto jpeg = Bytes("video-001.progressive.jpeg");
  TMemoryStream plain(jpeg);
  TDibGraphic first;
  LoadWithFreeImage(plain, FIF_JPEG, 1, 0, first, nullptr);

  std::vector<std::uint8_t> padded(37, 0xAB);
  padded.insert(padded.end(), jpeg.begin(), jpeg.end());
  TMemoryStream embedded(padded);
  embedded.SetPosition(37);
  TDibGraphic second;
  LoadWithFreeImage(embedded, FIF_JPEG, 1, 0, second, nullptr);
  EXPECT_EQ(embedded.Position(), embedded.Size());
  ASSERT_EQ(second.GetWidth(), 150);
  EXPECT_EQ(second.AsDibHandle(), first.AsDibHandle());
  const auto expected = DecodeWithImageMagick(kData + "video-001.progressive.jpeg");
  if (expected) ExpectSamePixels(first, *expected, 2, 48);

  // A later page of an embedded file leaves the stream where the first page does.
  const auto tiff = Bytes("multipage.tiff");
  TMemoryStream tiffPlain(tiff);
  TDibGraphic page2;
  LoadWithFreeImage(tiffPlain, FIF_TIFF, 2, 0, page2, nullptr);
  padded.assign(37, 0xAB);
  padded.insert(padded.end(), tiff.begin(), tiff.end());
  TMemoryStream tiffEmbedded(padded);
  tiffEmbedded.SetPosition(37);
  TDibGraphic embeddedPage2;
  LoadWithFreeImage(tiffEmbedded, FIF_TIFF, 2, 0, embeddedPage2, nullptr);
  EXPECT_EQ(tiffEmbedded.Position(), tiffEmbedded.Size());
  ASSERT_FALSE(embeddedPage2.IsEmpty());
  EXPECT_EQ(embeddedPage2.AsDibHandle(), page2.AsDibHandle());
}

TEST_F(Bridge, FailedDecodesRaiseAndFallBackOnlyForSomeFormats) {
  const std::vector<std::uint8_t> junk(300, 0x42);
  {
    // No fallback for Targa: the picture is kept, the load raises.
    TMemoryStream s(junk);
    TDibGraphic dib;
    dib.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
    try {
      LoadWithFreeImage(s, FIF_TARGA, 1, 0, dib, nullptr);
      FAIL();
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Unable to load with class TDibGraphic");
    }
    EXPECT_FALSE(dib.IsEmpty());
  }
  {
    // JPEG without a fallback installed: a failed fallback leaves the picture empty.
    TMemoryStream s(junk);
    TDibGraphic dib;
    dib.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
    EXPECT_THROW(LoadWithFreeImage(s, FIF_JPEG, 1, 0, dib, nullptr), EInvalidGraphic);
    EXPECT_TRUE(dib.IsEmpty());
  }
  {
    // An installed fallback sees the stream from the picture's start and may succeed.
    std::vector<std::uint8_t> padded(5, 0);
    padded.insert(padded.end(), junk.begin(), junk.end());
    TMemoryStream s(padded);
    s.SetPosition(5);
    std::int64_t seenAt = -1;
    SetFallbackDecoder([&](TStream& stream, TDibGraphic& graphic) {
      seenAt = stream.Position();
      graphic.NewImage(3, 1, TImageFormat::ifGray16, nullptr, 0, 0);
      return true;
    });
    TDibGraphic dib;
    LoadWithFreeImage(s, FIF_PNG, 1, 0, dib, nullptr);
    EXPECT_EQ(seenAt, 5);
    EXPECT_EQ(dib.GetWidth(), 3);
  }
}

TEST_F(Bridge, HeaderClaimingAHugePictureIsRefusedBeforeDecoding) {
  // A PNG header of 200000 x 200000 pixels, RGB, with no data behind it.
  auto png = Bytes("basn0g16.png");
  png.resize(33);
  const std::uint8_t size[8] = {0, 3, 0x0D, 0x40, 0, 3, 0x0D, 0x40};
  std::copy(size, size + 8, png.begin() + 16);
  png[24] = 8;  // bit depth
  png[25] = 2;  // RGB
  // The chunk's CRC over its type and data, so the header itself is valid.
  std::uint32_t crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  // An empty IDAT chunk ends the header part.
  const std::uint8_t idat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  png.insert(png.end(), idat, idat + 12);
  TMemoryStream s(png);
  TDibGraphic dib;
  EXPECT_THROW(LoadWithFreeImage(s, FIF_PNG, 1, 0, dib, nullptr), EOutOfResources);
}

TEST_F(Bridge, PagesCountsAndAppendsOnStreamsAndFiles) {
  TMemoryStream s(Bytes("multipage.tiff"));
  s.SetPosition(0);
  EXPECT_EQ(GetFreeImagePageCount(s, FIF_TIFF), 3);
  EXPECT_EQ(s.Position(), 0);

  TDibGraphic page;
  LoadWithFreeImage(s, FIF_TIFF, 3, 0, page, nullptr);
  EXPECT_EQ(page.GetWidth(), 20);
  for (int bad : {0, 4}) {
    try {
      LoadWithFreeImage(s, FIF_TIFF, bad, 0, page, nullptr);
      FAIL() << bad;
    } catch (const EQuorrantError&) {
      FAIL() << "wrong class";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unable to convert to internal bitmap format");
    }
  }

  TDibGraphic extra;
  extra.NewImage(7, 5, TImageFormat::ifGray256, nullptr, 0, 0);
  extra.Fill(MakeRgb(90, 90, 90));
  std::vector<int> progress;
  AppendStreamWithFreeImage(extra, s, FIF_TIFF, 0, [&](TObject*, std::uint8_t p) { progress.push_back(p); });
  EXPECT_EQ(progress, (std::vector<int>{0, 10, 0, 5, 100, 90, 100}));
  s.SetPosition(0);
  EXPECT_EQ(GetFreeImagePageCount(s, FIF_TIFF), 4);
  LoadWithFreeImage(s, FIF_TIFF, 4, 0, page, nullptr);
  EXPECT_EQ(page.GetWidth(), 7);
  EXPECT_EQ(page.GetRGB(6, 4), MakeRgb(90, 90, 90));

  try {
    AppendFileWithFreeImage(extra, "/nonexistent-folder/pages.tif", FIF_TIFF, 0, nullptr);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Unable to save with class TDibGraphic");
  }
}

TEST_F(Bridge, SavingConvertsWhatTheEncoderDoesNotTakeAndKeepsPalettes) {
  // A 16-colour picture with red and blue distinct in every entry: saved as PNG (which
  // takes palettes) it must come back with the same colours, not red and blue swapped.
  TMaxLogPalette pal{};
  pal.palVersion = kPaletteVersion;
  pal.palNumEntries = 16;
  for (int i = 0; i < 16; ++i)
    pal.palPalEntry[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(100 + i),
                          static_cast<std::uint8_t>(250 - i * 10), 0};
  TDibGraphic picture;
  picture.NewImage(9, 4, TImageFormat::ifColor16, &pal, 300, 300);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) picture.SetPaletteIndex(x, y, static_cast<std::uint8_t>((x + y) % 16));

  TMemoryStream png;
  SaveWithFreeImage(picture, png, FIF_PNG, 0, nullptr, TImageFormats::All(), TImageFormat::ifTrueColor);
  png.SetPosition(0);
  TDibGraphic back;
  LoadWithFreeImage(png, FIF_PNG, 1, 0, back, nullptr);
  EXPECT_EQ(back.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(back.XDotsPerInch(), 300);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(back.GetRGB(x, y), picture.GetRGB(x, y)) << x << "," << y;

  // JPEG takes grey and true colour only: the 16-colour picture is converted first.
  TMemoryStream jpeg;
  std::vector<int> progress;
  SaveWithFreeImage(picture, jpeg, FIF_JPEG, 95, [&](TObject*, std::uint8_t p) { progress.push_back(p); },
                    {TImageFormat::ifGray256, TImageFormat::ifTrueColor}, TImageFormat::ifTrueColor);
  EXPECT_EQ(progress, (std::vector<int>{0, 5, 10, 100}));
  jpeg.SetPosition(0);
  LoadWithFreeImage(jpeg, FIF_JPEG, 1, 0, back, nullptr);
  EXPECT_EQ(back.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(picture.ImageFormat(), TImageFormat::ifColor16) << "the caller's picture is not changed";

  TDibGraphic empty;
  EXPECT_THROW(SaveWithFreeImage(empty, jpeg, FIF_JPEG, 0, nullptr, TImageFormats::All(), TImageFormat::ifTrueColor),
               EQuorrantError);
}

TEST_F(Bridge, JpegEncodesFromThePicturesOwnRowsWithoutChangingThem) {
  for (const TImageFormat format : {TImageFormat::ifTrueColor, TImageFormat::ifGray256}) {
    TDibGraphic picture;
    picture.NewImage(37, 21, format, nullptr, 150, 150);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) picture.SetRGB(x, y, MakeRgb(x * 7, y * 12, (x * y) % 256));
    const std::vector<std::uint8_t> before = picture.AsDibHandle();
    TMemoryStream direct;
    SaveWithFreeImage(picture, direct, FIF_JPEG, 90, nullptr, {TImageFormat::ifGray256, TImageFormat::ifTrueColor},
                      TImageFormat::ifTrueColor);
    EXPECT_EQ(picture.AsDibHandle(), before);
    // The same bytes as encoding a copy.
    TMemoryStream copied;
    TFreeImageBitmap copy(DibGraphicToFreeImage(picture, false));
    SaveBitmapWithFreeImage(copy.get(), copied, FIF_JPEG, 90, picture);
    EXPECT_EQ(direct.Bytes(), copied.Bytes());
  }
}

TEST_F(Bridge, TiffBlackAndWhiteGoesOverInvertedWithEntriesExchanged) {
  TDibGraphic bw;
  bw.NewImage(8, 1, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  bw.SetPaletteIndex(0, 0, 1);
  const auto dib = bw.AsDibHandle();
  TFreeImageBitmap plain(DibHandleToFreeImage(dib, false));
  TFreeImageBitmap tiff(DibHandleToFreeImage(dib, true));
  const TFreeImageApi& fi = FreeImage();
  EXPECT_EQ(fi.FreeImage_GetBits(plain.get())[0], 0x80);
  EXPECT_EQ(fi.FreeImage_GetBits(tiff.get())[0], 0x7F);
  EXPECT_EQ(fi.FreeImage_GetPalette(tiff.get())[0].rgbRed, 255);
  EXPECT_EQ(fi.FreeImage_GetPalette(plain.get())[0].rgbRed, 0);
}

}  // namespace
}  // namespace tav
