#include "imaging/alpha_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/palettes.h"
#include "platform/exceptions.h"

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

// Rows added at either edge leave every old pixel where it shows; new rows are zero.
TEST(AddRows, GrowsAtEitherEdgeKeepingThePixels) {
  for (const bool atTop : {true, false}) {
    // Both a heap-held picture and a mapped one (2 MB and more).
    for (const int width : {5, 1000}) {
      TDibGraphic picture;
      picture.NewImage(width, 700, TImageFormat::ifColor16, nullptr, 150, 72);
      for (int y = 0; y < 700; ++y) picture.SetPaletteIndex(width - 1, y, static_cast<std::uint8_t>(1 + y % 15));
      picture.AddRows(3, atTop);
      ASSERT_EQ(picture.GetHeight(), 703);
      EXPECT_EQ(picture.GetWidth(), width);
      EXPECT_EQ(picture.ImageFormat(), TImageFormat::ifColor16);
      EXPECT_EQ(picture.XDotsPerInch(), 150);
      const int shift = atTop ? 3 : 0;
      for (int y = 0; y < 700; ++y) ASSERT_EQ(picture.GetPaletteIndex(width - 1, y + shift), 1 + y % 15) << y;
      const int first = atTop ? 0 : 700;
      for (int y = first; y < first + 3; ++y) ASSERT_EQ(picture.GetPaletteIndex(width - 1, y), 0) << y;
      picture.Canvas()->SetPixel(0, 702, RgbToColorRef(MakeRgb(255, 255, 255)));  // the canvas sees the new rows
      EXPECT_EQ(picture.GetRGB(0, 702), MakeRgb(255, 255, 255));
    }
  }
  TDibGraphic picture;
  picture.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  EXPECT_THROW(picture.AddRows(1 << 30, true), EOutOfResources);
  EXPECT_EQ(picture.GetHeight(), 2);
}

// Growth after growth, at both edges, over the room earlier bottom rows left in front of
// the picture and past it; a mapped picture also by more than a huge page at once.
TEST(AddRows, RepeatedGrowthKeepsEveryRow) {
  const struct {
    int Width;
    std::vector<std::pair<int, bool>> Steps;  // rows, at the top
  } cases[] = {
      {5, {{3, false}, {4, false}, {2, true}, {6, false}}},
      {1000, {{3, false}, {1, false}, {2, true}, {6, false}, {2, true}}},
      {1000, {{2500, false}, {7, false}, {900, true}, {3000, false}}},
  };
  for (const auto& [width, steps] : cases) {
    TDibGraphic picture;
    picture.NewImage(width, 700, TImageFormat::ifTrueColor, nullptr, 0, 0);
    // Each row names itself; added rows are zero and then get their own names.
    std::vector<int> names(700);
    for (int y = 0; y < 700; ++y) names[static_cast<std::size_t>(y)] = y + 1;
    const int lastColumn = width - 1;  // clang 14 cannot capture a structured binding
    const auto paint = [&] {
      for (int y = 0; y < picture.GetHeight(); ++y)
        if (names[static_cast<std::size_t>(y)] != 0) {
          picture.SetRGB(0, y, MakeRgb(static_cast<std::uint8_t>(names[static_cast<std::size_t>(y)] >> 8),
                                       static_cast<std::uint8_t>(names[static_cast<std::size_t>(y)]), 7));
          picture.SetRGB(lastColumn, y, MakeRgb(7, static_cast<std::uint8_t>(names[static_cast<std::size_t>(y)]), 7));
        }
    };
    paint();
    int next = 701;
    for (const auto& [count, atTop] : steps) {
      SCOPED_TRACE(testing::Message() << width << " " << count << (atTop ? " top" : " bottom"));
      picture.AddRows(count, atTop);
      names.insert(atTop ? names.begin() : names.end(), static_cast<std::size_t>(count), 0);
      ASSERT_EQ(picture.GetHeight(), static_cast<int>(names.size()));
      for (int y = 0; y < picture.GetHeight(); ++y) {
        const int name = names[static_cast<std::size_t>(y)];
        const TRgb left = name == 0 ? MakeRgb(0, 0, 0)
                                    : MakeRgb(static_cast<std::uint8_t>(name >> 8), static_cast<std::uint8_t>(name), 7);
        ASSERT_EQ(picture.GetRGB(0, y), left) << y;
        ASSERT_EQ(picture.GetRGB(width / 2, y), MakeRgb(0, 0, 0)) << y;
      }
      for (int& name : names)
        if (name == 0) name = next++;
      paint();
    }
  }
}

}  // namespace
}  // namespace tav
