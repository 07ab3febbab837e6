/*
 * Checks the flip, rotate and crop transforms on TDibGraphic pictures in all six image formats.
 * Random pictures are written through the format's pixel setter and read back as raw stored values
 * through PixelValue, so each check compares exact indices or packed colours, not displayed
 * colours. Right-angle rotations and flips are checked against a table that gives the expected
 * target of every source pixel. Separate tests cover the general rotation, crop bounds and
 * messages, in-place use, progress callbacks and the base class.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "imaging/geometric_transforms.h"
#include "imaging/palettes.h"

namespace tav {
namespace {

const TImageFormat kFormats[] = {TImageFormat::ifBlackWhite, TImageFormat::ifGray16,  TImageFormat::ifGray256,
                                 TImageFormat::ifColor16,    TImageFormat::ifColor256, TImageFormat::ifTrueColor};

// Reads the raw value through the format's getter on row Y: a palette index for palette formats
// and a packed colour for true colour.
int PixelValue(const TDibGraphic& Dib, int X, int Y) { return Dib.GetPixelFunc()(Dib.ScanLine(Y), X); }

/// A picture of random pixel values (indices or colours), odd sizes so rows are padded.
void MakeRandomPicture(TDibGraphic& Dib, TImageFormat Format, int Width, int Height, unsigned Seed = 1) {
  // The two resolutions differ so that a transform that swapped them would fail.
  Dib.NewImage(Width, Height, Format, nullptr, 300, 150);
  // A fixed seed gives the same picture on every run.
  std::mt19937 rng(Seed);
  const int bits = ImageFormatBitCount(Format);
  // Keeps each value inside the format's range: 1 bit gives 1, 4 bits 15, 8 bits 255 and 24 bits
  // 0xFFFFFF.
  const std::uint32_t mask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) Dib.SetPixelProc()(Dib.ScanLine(y), x, static_cast<int>(rng() & mask));
}

// One exact mapping: Make builds a fresh transform, SwapsSides says width and height trade places.
struct MappingCase {
  const char* Name;
  std::function<std::unique_ptr<TImageTransform>()> Make;
  bool SwapsSides;
  // Where source pixel (X, Y) of a W x H picture lands.
  std::function<std::pair<int, int>(int X, int Y, int W, int H)> Target;
};

std::unique_ptr<TImageTransform> Rotation(double Angle) {
  auto r = std::make_unique<TRotateTransform>();
  r->Angle = Angle;
  return r;
}

// For a 13x7 picture, (0,0) lands at (6,0): the top-left corner goes to the top-right.
const std::pair<int, int> Rot90(int X, int Y, int W, int H) { return {H - 1 - Y, X}; }
const std::pair<int, int> Rot180(int X, int Y, int W, int H) { return {W - 1 - X, H - 1 - Y}; }
// For a 13x7 picture, (0,0) lands at (0,12): the top-left corner goes to the bottom-left.
const std::pair<int, int> Rot270(int X, int Y, int W, int H) { return {Y, W - 1 - X}; }
const std::pair<int, int> Same(int X, int Y, int, int) { return {X, Y}; }

// Angles beyond one turn, negative angles and angles very close to a right angle must take the
// exact paths: 450 and -630 reduce to 90, -90 to 270, 90.004 to 90, and 360 and 0.001 to a plain
// copy.
const MappingCase kMappings[] = {
    {"FlipHorizontal", [] { return std::make_unique<TFlipHorizontalTransform>(); }, false,
     [](int X, int Y, int W, int) { return std::pair{W - 1 - X, Y}; }},
    {"FlipVertical", [] { return std::make_unique<TFlipVerticalTransform>(); }, false,
     [](int X, int Y, int, int H) { return std::pair{X, H - 1 - Y}; }},
    {"Rotate90", [] { return Rotation(90); }, true, Rot90},
    {"Rotate180", [] { return Rotation(180); }, false, Rot180},
    {"Rotate270", [] { return Rotation(270); }, true, Rot270},
    {"Rotate450Is90", [] { return Rotation(450); }, true, Rot90},
    {"RotateMinus90Is270", [] { return Rotation(-90); }, true, Rot270},
    {"Rotate90.004Is90", [] { return Rotation(90.004); }, true, Rot90},
    {"RotateMinus630Is90", [] { return Rotation(-630); }, true, Rot90},
    {"Rotate360IsACopy", [] { return Rotation(360); }, false, Same},
    {"Rotate0.001IsACopy", [] { return Rotation(0.001); }, false, Same},
};

// Every exact mapping, in every format, on sizes that cross byte and band boundaries.
TEST(GeometricTransforms, ExactMappingsMoveEveryPixelInEveryFormat) {
  for (const MappingCase& m : kMappings) {
    for (TImageFormat format : kFormats) {
      for (const auto& [w, h] : {std::pair{13, 7}, std::pair{2, 37}, std::pair{70, 3}}) {
        TDibGraphic source;
        MakeRandomPicture(source, format, w, h);
        TDibGraphic dest;
        // Make() builds a new transform for every run, so no state carries over between cases.
        m.Make()->ApplyOnDest(source, dest);
        SCOPED_TRACE(std::string(m.Name) + " " + ImageFormatName(format) + " " + std::to_string(w) + "x" +
                     std::to_string(h));
        ASSERT_EQ(dest.GetWidth(), m.SwapsSides ? h : w);
        ASSERT_EQ(dest.GetHeight(), m.SwapsSides ? w : h);
        EXPECT_EQ(dest.ImageFormat(), format);
        EXPECT_EQ(dest.XDotsPerInch(), 300) << "resolutions are not swapped";
        EXPECT_EQ(dest.YDotsPerInch(), 150);
        // The palette is copied unchanged along with the pixels.
        EXPECT_TRUE(SamePaletteColors(dest.Palette(), source.Palette()));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // The table gives the expected position of source pixel (x, y) in the result.
            const auto [tx, ty] = m.Target(x, y, w, h);
            ASSERT_EQ(PixelValue(dest, tx, ty), PixelValue(source, x, y)) << x << "," << y;
          }
      }
    }
  }
}

TEST(GeometricTransforms, FlipsOfOnePixelWideOrHighPicturesAreCopies) {
  TDibGraphic source;
  // A horizontal flip of a single column changes no pixel; the result must still be a full copy,
  // attributes included.
  MakeRandomPicture(source, TImageFormat::ifColor256, 1, 9);
  source.BackgroundColor = MakeRgb(1, 2, 3);
  TDibGraphic dest;
  TFlipHorizontalTransform().ApplyOnDest(source, dest);
  EXPECT_EQ(dest.BackgroundColor, MakeRgb(1, 2, 3)) << "copied with Assign";
  for (int y = 0; y < 9; ++y) EXPECT_EQ(PixelValue(dest, 0, y), PixelValue(source, 0, y));
  // Dest is reused, so the vertical flip must replace the earlier result entirely.
  MakeRandomPicture(source, TImageFormat::ifColor256, 9, 1);
  TFlipVerticalTransform().ApplyOnDest(source, dest);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelValue(dest, x, 0), PixelValue(source, x, 0));
}

TEST(GeometricTransforms, ApplyReplacesThePictureInPlace) {
  TDibGraphic picture;
  MakeRandomPicture(picture, TImageFormat::ifTrueColor, 5, 3);
  // (0,2) is the bottom-left corner of the 5x3 picture; the default rotation maps it like Rotate90
  // to (0,0).
  const int corner = PixelValue(picture, 0, 2);
  picture.AddFrame(std::make_unique<TDibGraphic>());
  // Apply puts the result back into the picture and drops its frames.
  TRotateTransform().Apply(picture);
  EXPECT_EQ(picture.GetWidth(), 3);
  EXPECT_EQ(PixelValue(picture, 0, 0), corner);
  EXPECT_EQ(picture.FrameCount(), 0);
}

TEST(GeometricTransforms, SourceAndDestMayBeTheSamePicture) {
  TDibGraphic picture;
  MakeRandomPicture(picture, TImageFormat::ifColor16, 5, 3);
  const int corner = PixelValue(picture, 0, 2);
  TRotateTransform rotate;
  // Source and dest are the same object; the result must still be built from the original pixels.
  rotate.ApplyOnDest(picture, picture);
  EXPECT_EQ(picture.GetWidth(), 3);
  EXPECT_EQ(PixelValue(picture, 0, 0), corner);
}

TEST(GeneralRotation, TinyAngleMapsEveryPixelOntoItself) {
  // 0.01 degrees is not a right angle, but every pixel still rounds to its own place.
  for (TImageFormat format : kFormats) {
    TDibGraphic source;
    MakeRandomPicture(source, format, 11, 6);
    TDibGraphic dest;
    auto r = Rotation(0.01);
    r->ApplyOnDest(source, dest);
    // The rotated bounds round back to 11x6, so no border is added.
    ASSERT_EQ(dest.GetWidth(), 11);
    ASSERT_EQ(dest.GetHeight(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(PixelValue(dest, x, y), PixelValue(source, x, y));
  }
}

TEST(GeneralRotation, FortyFiveDegreesGrowsThePictureAndFillsCorners) {
  TDibGraphic source;
  source.NewImage(11, 11, TImageFormat::ifTrueColor, nullptr, 0, 0);
  source.Fill(MakeRgb(0, 0, 255));
  source.SetRGB(5, 5, MakeRgb(255, 0, 0));
  TRotateTransform r;
  r.Angle = 45;
  r.BackgroundColor = MakeRgb(0, 255, 0);
  TDibGraphic dest;
  r.ApplyOnDest(source, dest);
  // Corners of the 11 x 11 picture land 7.07 pixels from the centre: -2 .. 12.
  ASSERT_EQ(dest.GetWidth(), 15);
  ASSERT_EQ(dest.GetHeight(), 15);
  // Corners of the larger result lie outside the rotated source and take the transform's
  // BackgroundColor.
  EXPECT_EQ(dest.GetRGB(0, 0), MakeRgb(0, 255, 0));
  EXPECT_EQ(dest.GetRGB(14, 14), MakeRgb(0, 255, 0));
  // Source (5,5) is the centre of 11x11 and lands on the centre (7,7) of 15x15.
  EXPECT_EQ(dest.GetRGB(7, 7), MakeRgb(255, 0, 0)) << "the centres meet";
  // (7,1) lies inside the rotated square, just below its top corner, so it shows the source's
  // blue.
  EXPECT_EQ(dest.GetRGB(7, 1), MakeRgb(0, 0, 255));
}

TEST(GeneralRotation, SlightlyOffRightAngleSamplesAndFillsWithTheNearestPaletteColour) {
  TDibGraphic source;
  MakeRandomPicture(source, TImageFormat::ifColor16, 20, 10);
  TRotateTransform r;
  r.Angle = 90.01;
  r.BackgroundColor = MakeRgb(250, 250, 250);  // nearest VGA colour: white, index 15
  TDibGraphic dest;
  r.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifColor16);
  // The sides swap and the small tilt can only widen the bounds, hence at least 10x20.
  EXPECT_GE(dest.GetWidth(), 10);
  EXPECT_GE(dest.GetHeight(), 20);
  int background = 0;
  for (int y = 0; y < dest.GetHeight(); ++y)
    for (int x = 0; x < dest.GetWidth(); ++x) background += dest.GetPaletteIndex(x, y) == 15;
  // Some uncovered pixels must be filled with index 15.
  EXPECT_GT(background, 0);
}

TEST(GeneralRotation, NonFiniteAngleIsRefused) {
  TDibGraphic source;
  MakeRandomPicture(source, TImageFormat::ifTrueColor, 4, 4);
  TDibGraphic dest;
  TRotateTransform r;
  // Neither NaN nor infinity can be reduced to an angle, and both raise EQuorrantError.
  r.Angle = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(r.ApplyOnDest(source, dest), EQuorrantError);
  r.Angle = std::numeric_limits<double>::infinity();
  EXPECT_THROW(r.ApplyOnDest(source, dest), EQuorrantError);
}

TEST(Crop, RectanglesAndBorders) {
  for (TImageFormat format : kFormats) {
    TDibGraphic source;
    MakeRandomPicture(source, format, 100, 100);
    struct Case {
      TCropMode Mode;
      int L, T, R, B;
      int W, H;
    };
    // cmRemoveBorders cuts the four values from the edges: 100-3-7 = 90 wide, 100-5-11 = 84 high,
    // and a negative border counts as zero, so 100-1 = 99. cmExtractRect keeps Left..Right and
    // Top..Bottom, right and bottom excluded: 13..14 is 1 pixel, and 5000 clips to 100, so 10..100
    // gives 90.
    const Case cases[] = {
        {TCropMode::cmRemoveBorders, 0, 0, 0, 0, 100, 100},
        {TCropMode::cmRemoveBorders, 3, 5, 7, 11, 90, 84},
        {TCropMode::cmExtractRect, 10, 10, 5000, 5000, 90, 90},  // clipped to the picture
        {TCropMode::cmExtractRect, 13, 1, 14, 2, 1, 1},
        {TCropMode::cmRemoveBorders, 1, 1, -50, -50, 99, 99},    // negative borders clip too
    };
    for (const Case& c : cases) {
      TCropTransform crop;
      crop.CropMode = c.Mode;
      crop.Left = c.L;
      crop.Top = c.T;
      crop.Right = c.R;
      crop.Bottom = c.B;
      TDibGraphic dest;
      crop.ApplyOnDest(source, dest);
      ASSERT_EQ(dest.GetWidth(), c.W) << ImageFormatName(format);
      ASSERT_EQ(dest.GetHeight(), c.H);
      for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) ASSERT_EQ(PixelValue(dest, x, y), PixelValue(source, x + c.L, y + c.T));
    }
  }
}

TEST(Crop, EmptyInvertedOrOutsideRectanglesAreRefusedAndDestKept) {
  TDibGraphic source;
  MakeRandomPicture(source, TImageFormat::ifGray256, 100, 100);
  struct Case {
    TCropMode Mode;
    int L, T, R, B;
    const char* Message;
  };
  // Refused cases are borders that remove the whole width (100 of 100) or height (60 + 40), an
  // empty rectangle (Left equal to Right), and rectangles whose Left or Top lies outside the
  // picture; only the last kind gets the detailed message.
  const Case cases[] = {
      {TCropMode::cmRemoveBorders, 100, 0, 0, 0, "Invalid crop parameters"},
      {TCropMode::cmRemoveBorders, 0, 60, 0, 40, "Invalid crop parameters"},
      {TCropMode::cmExtractRect, 5, 5, 5, 50, "Invalid crop parameters"},
      {TCropMode::cmExtractRect, -1, 0, 50, 50,
       "Invalid crop parameters for TCropTransform: Left -1 lies outside a picture 100 pixels wide"},
      {TCropMode::cmExtractRect, 0, -20, 50, 50,
       "Invalid crop parameters for TCropTransform: Top -20 lies outside a picture 100 pixels high"},
      {TCropMode::cmExtractRect, 100, 0, 5000, 50,
       "Invalid crop parameters for TCropTransform: Left 100 lies outside a picture 100 pixels wide"},
      {TCropMode::cmExtractRect, 0, 150, 50, 5000,
       "Invalid crop parameters for TCropTransform: Top 150 lies outside a picture 100 pixels high"},
  };
  for (const Case& c : cases) {
    TCropTransform crop;
    crop.CropMode = c.Mode;
    crop.Left = c.L;
    crop.Top = c.T;
    crop.Right = c.R;
    crop.Bottom = c.B;
    TDibGraphic dest;
    // Dest holds a 3x3 picture beforehand, to show that a refused crop leaves it as it was.
    dest.NewImage(3, 3, TImageFormat::ifTrueColor, nullptr, 0, 0);
    try {
      crop.ApplyOnDest(source, dest);
      FAIL() << c.Message;
    } catch (const EQuorrantError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(dest.GetWidth(), 3) << "Dest unchanged";
  }
}

TEST(GeometricTransforms, ProgressRunsFromZeroToHundred) {
  TDibGraphic source;
  MakeRandomPicture(source, TImageFormat::ifTrueColor, 150, 120);
  std::vector<std::unique_ptr<TImageTransform>> transforms;
  transforms.push_back(std::make_unique<TFlipHorizontalTransform>());
  transforms.push_back(std::make_unique<TFlipVerticalTransform>());
  transforms.push_back(Rotation(90));
  transforms.push_back(Rotation(180));
  transforms.push_back(Rotation(33));
  // Rotation(33) takes the general path; the crop runs with its default settings.
  transforms.push_back(std::make_unique<TCropTransform>());
  for (auto& t : transforms) {
    std::vector<int> seen;
    // The sender must be the transform itself; the percentages are collected in the order
    // reported.
    t->OnProgress = [&](TObject* sender, std::uint8_t p) {
      EXPECT_EQ(sender, t.get());
      seen.push_back(p);
    };
    TDibGraphic dest;
    t->ApplyOnDest(source, dest);
    ASSERT_GE(seen.size(), 2u) << t->ClassName();
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << t->ClassName();
    // The pictures are over 100 pixels in the counted direction: every percentage shows.
    EXPECT_EQ(seen.size(), 101u) << t->ClassName();
  }
}

TEST(ImageTransform, BaseClassHasNoApplyOnDest) {
  // The base class's ApplyOnDest only raises, so every transform must supply its own.
  TImageTransform t;
  TDibGraphic a, b;
  try {
    t.ApplyOnDest(a, b);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TImageTransform class");
  }
}

}  // namespace
}  // namespace tav
