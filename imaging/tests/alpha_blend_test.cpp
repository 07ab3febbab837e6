#include "imaging/alpha_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/palettes.h"

namespace tav {
namespace {

// A premultiplied 32-bit picture held in a vector.
struct TPremultiplied {
  int Width, Height;
  std::vector<std::uint32_t> Pixels;
  TPremultiplied(int W, int H, std::uint32_t Fill) : Width(W), Height(H), Pixels(static_cast<std::size_t>(W) * H, Fill) {}
  std::uint32_t& At(int X, int Y) { return Pixels[static_cast<std::size_t>(Y) * Width + X]; }
  TBitmap32View View() const {
    return {reinterpret_cast<const std::uint8_t*>(Pixels.data()), Width, Height, static_cast<std::ptrdiff_t>(Width) * 4};
  }
};

constexpr TRgb kKey = MakeRgb(120, 52, 66);

TEST(AlphaBlend, CoverageBlendsKeyAndClearPixelsLeaveThePicture) {
  TDibGraphic picture;
  picture.NewImage(4, 1, TImageFormat::ifTrueColor, nullptr, 0, 0);
  picture.Fill(MakeRgb(0, 0, 255));
  TPremultiplied caption(4, 1, 0);
  caption.At(0, 0) = 0x80800000;                  // half-covered red
  caption.At(1, 0) = 0xFF000000 | kKey.Value();   // the key colour, opaque
  caption.At(2, 0) = 0xFF102030;                  // opaque
  // caption.At(3, 0) stays fully transparent
  BlendPremultipliedBits32(picture, 0, 0, caption.View(), kKey);
  EXPECT_EQ(picture.GetRGB(0, 0), MakeRgb(128, 0, 127));
  EXPECT_EQ(picture.GetRGB(1, 0), MakeRgb(0, 0, 255));
  EXPECT_EQ(picture.GetRGB(2, 0), MakeRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(picture.GetRGB(3, 0), MakeRgb(0, 0, 255));

  // Without a key colour, the key colour is a colour like any other.
  BlendPremultipliedBits32(picture, 0, 0, caption.View(), std::nullopt);
  EXPECT_EQ(picture.GetRGB(1, 0), kKey);
}

TEST(AlphaBlend, ClipsToThePicture) {
  TDibGraphic picture;
  picture.NewImage(3, 3, TImageFormat::ifTrueColor, nullptr, 0, 0);
  picture.Fill(MakeRgb(0, 0, 0));
  TPremultiplied caption(3, 3, 0xFFFFFFFF);
  caption.At(2, 2) = 0xFFFF0000;
  BlendPremultipliedBits32(picture, -2, -2, caption.View(), std::nullopt);  // only its last pixel lands
  EXPECT_EQ(picture.GetRGB(0, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(picture.GetRGB(1, 0), MakeRgb(0, 0, 0));
  EXPECT_EQ(picture.GetRGB(0, 1), MakeRgb(0, 0, 0));
  BlendPremultipliedBits32(picture, 2, 2, caption.View(), std::nullopt);
  EXPECT_EQ(picture.GetRGB(2, 2), MakeRgb(255, 255, 255));
  EXPECT_EQ(picture.GetRGB(1, 2), MakeRgb(0, 0, 0));
  BlendPremultipliedBits32(picture, 3, 0, caption.View(), std::nullopt);  // wholly outside
  BlendPremultipliedBits32(picture, 0, -3, caption.View(), std::nullopt);
  EXPECT_EQ(picture.GetRGB(2, 0), MakeRgb(0, 0, 0));
}

TEST(AlphaBlend, PalettePicturesTakeTheNearestEntry) {
  for (TImageFormat format : {TImageFormat::ifBlackWhite, TImageFormat::ifGray16, TImageFormat::ifColor16,
                              TImageFormat::ifColor256}) {
    TDibGraphic picture;
    picture.NewImage(3, 1, format, nullptr, 0, 0);
    picture.Fill(MakeRgb(255, 255, 255));
    TPremultiplied caption(3, 1, 0);
    caption.At(0, 0) = 0xFF000000;  // opaque black
    caption.At(1, 0) = 0x40000000;  // a quarter of black over white: grey 191
    BlendPremultipliedBits32(picture, 0, 0, caption.View(), kKey);
    const TPaletteEntry nearestGrey =
        picture.Palette().palPalEntry[picture.RgbToPaletteConverter()->GetIndex(MakeRgb(191, 191, 191))];
    EXPECT_EQ(picture.GetRGB(0, 0), MakeRgb(0, 0, 0)) << static_cast<int>(format);
    EXPECT_EQ(picture.GetRGB(1, 0), MakeRgb(nearestGrey.peRed, nearestGrey.peGreen, nearestGrey.peBlue))
        << static_cast<int>(format);
    EXPECT_EQ(picture.GetRGB(2, 0), MakeRgb(255, 255, 255)) << static_cast<int>(format);
  }
}

TEST(ExchangePicture, SwapsPicturesAndKeepsEachUsable) {
  TDibGraphic palette, trueColor;
  palette.NewImage(5, 2, TImageFormat::ifColor16, nullptr, 150, 150);
  trueColor.NewImage(7, 3, TImageFormat::ifTrueColor, nullptr, 72, 72);
  trueColor.SetRGB(6, 2, MakeRgb(1, 2, 3));
  palette.ExchangePicture(trueColor);

  EXPECT_EQ(palette.GetWidth(), 7);
  EXPECT_EQ(palette.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(palette.XDotsPerInch(), 72);
  EXPECT_EQ(palette.GetRGB(6, 2), MakeRgb(1, 2, 3));
  EXPECT_EQ(palette.RgbToPaletteConverter(), nullptr);
  ASSERT_NE(palette.Canvas(), nullptr);

  EXPECT_EQ(trueColor.GetWidth(), 5);
  EXPECT_EQ(trueColor.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(trueColor.XDotsPerInch(), 150);
  ASSERT_NE(trueColor.RgbToPaletteConverter(), nullptr);
  trueColor.Canvas()->SetPixel(4, 1, RgbToColorRef(MakeRgb(250, 250, 250)));  // maps through its own palette
  EXPECT_EQ(trueColor.GetRGB(4, 1), MakeRgb(255, 255, 255));

  TDibGraphic empty;
  empty.ExchangePicture(trueColor);
  EXPECT_TRUE(trueColor.IsEmpty());
  EXPECT_EQ(trueColor.Canvas(), nullptr);
  EXPECT_EQ(empty.GetWidth(), 5);
}

}  // namespace
}  // namespace tav
