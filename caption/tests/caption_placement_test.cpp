/*
 * Tests PlaceCaption, which puts a rendered 32-bit caption into a picture. An outside caption adds
 * rows above or below the photo; an inside one overwrites a band of the photo. The parameterised
 * table runs eight placements over six image formats. It checks the picture's height, format,
 * palette and every pixel, mapping expected colours through the palette. Further tests show that
 * TCaptionOffsets is shared between calls, so inside captions stack from each edge. They also
 * cover caption rows that were never rendered, key-coloured pixels, a negative height and an empty
 * picture.
 */
#include "caption/caption_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "caption/caption_renderer.h"
#include "imaging/rgb_to_palette_converter.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;

// A caption of Width x Rows: opaque black everywhere except a clear first column.
struct TCaption {
  int Width, Rows;
  std::vector<std::uint32_t> Pixels;
  // Every pixel starts as 0xFF000000.
  TCaption(int W, int R) : Width(W), Rows(R), Pixels(static_cast<std::size_t>(W) * R, 0xFF000000) {
    // The first pixel of each row is cleared to 0. That clear column is what tells the band's
    // background apart from caption ink.
    for (int y = 0; y < R; ++y) Pixels[static_cast<std::size_t>(y) * W] = 0;
  }
  TBitmap32View View() const {
    // Rows are packed with no padding, so the stride is Width × 4 bytes.
    return {reinterpret_cast<const std::uint8_t*>(Pixels.data()), Width, Rows, static_cast<std::ptrdiff_t>(Width) * 4};
  }
};

// The colour a picture can show for Colour: itself, or its palette's nearest entry.
TRgb Nearest(TDibGraphic& Picture, TRgb Colour) {
  // True colour can show any colour. Palette formats show the entry the picture's own converter
  // picks.
  if (Picture.ImageFormat() == TImageFormat::ifTrueColor) return Colour;
  const TPaletteEntry& e = Picture.Palette().palPalEntry[Picture.RgbToPaletteConverter()->GetIndex(Colour)];
  return MakeRgb(e.peRed, e.peGreen, e.peBlue);
}

constexpr int kWidth = 6;
constexpr int kHeight = 10;

struct TPlacementCase {
  const char* Place;
  const char* VPlace;
  // The height handed to PlaceCaption. The rendered view is made with the same number of rows.
  int Caption;        // H
  int NewHeight;      // the picture's height after
  int PhotoTop;       // where the old rows landed
  int CaptionTop;     // where the caption landed
};

class Placement : public testing::TestWithParam<std::tuple<TPlacementCase, TImageFormat>> {};

// The table of the four placements (and the texts that pick them) over every format:
// old rows where they belong, caption rows black (nearest black), the band white where
// the caption is clear, format, palette and resolution kept.
TEST_P(Placement, PutsPhotoAndCaptionWhereTheTableSays) {
  const auto& [c, format] = GetParam();
  TDibGraphic photo, picture;
  MakeRandomPicture(photo, format, kWidth, kHeight, 7);
  picture.Assign(&photo);
  TCaption caption(kWidth, c.Caption);
  // The offsets start at the photo's top and bottom rows, 0 and kHeight.
  TCaptionOffsets offsets{0, kHeight};
  PlaceCaption(picture, caption.View(), c.Caption, c.Place, c.VPlace, offsets);

  ASSERT_EQ(picture.GetWidth(), kWidth);
  ASSERT_EQ(picture.GetHeight(), c.NewHeight);
  EXPECT_EQ(picture.ImageFormat(), format);
  EXPECT_EQ(picture.XDotsPerInch(), 150);
  EXPECT_EQ(picture.YDotsPerInch(), 72);
  // The palette is compared over the photo's entry count, so adding rows must not change a single
  // entry.
  for (int i = 0; i < photo.Palette().palNumEntries; ++i)
    ASSERT_EQ(picture.Palette().palPalEntry[i], photo.Palette().palPalEntry[i]);

  const bool inside = std::string(c.Place) == "InSide";
  const TRgb white = MakeRgb(255, 255, 255);
  for (int y = 0; y < c.NewHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inCaption = y >= c.CaptionTop && y < c.CaptionTop + c.Caption;
      const bool inPhoto = y >= c.PhotoTop && y < c.PhotoTop + kHeight;
      TRgb expected;
      // Caption rows are black except in column 0. There the clear pixel shows whatever lies below
      // it.
      if (inCaption && x > 0)
        expected = MakeRgb(0, 0, 0);
      else if (inPhoto)
        expected = photo.GetRGB(x, y - c.PhotoTop);
      else
        expected = white;
      // Outside, the clear column shows a new white band. Inside, it shows the photo underneath.
      // For example, "InSide"/"Bottom" rows 7..9 keep the photo's column 0.
      if (inCaption && x == 0 && !inside) expected = white;
      ASSERT_EQ(picture.GetRGB(x, y), Nearest(photo, expected)) << "at " << x << "," << y;
    }
}

// Outside captions add their height: 10 + 3 = 13. A top caption pushes the photo down to row 3.
// Inside captions keep the height at 10. Only the exact words "InSide" and "Bottom" select inside
// and bottom. The 14-row inside caption starts at 10 − 14 = −4, so only its last 10 rows land.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Combine(testing::Values(TPlacementCase{"OutSide", "Bottom", 3, 13, 0, 10},
                                     TPlacementCase{"OutSide", "Top", 3, 13, 3, 0},
                                     TPlacementCase{"InSide", "Bottom", 3, 10, 0, 7},
                                     TPlacementCase{"InSide", "Top", 3, 10, 0, 0},
                                     TPlacementCase{"inside", "Bottom", 2, 12, 0, 10},  // not "InSide": outside
                                     TPlacementCase{"", "bottom", 2, 12, 2, 0},          // not "Bottom": top
                                     TPlacementCase{"InSide", "Bottom", 14, 10, 0, -4},  // taller than the picture
                                     TPlacementCase{"OutSide", "Top", 0, 10, 0, 0}),
                     testing::Values(TImageFormat::ifBlackWhite, TImageFormat::ifGray16, TImageFormat::ifGray256,
                                     TImageFormat::ifColor16, TImageFormat::ifColor256,
                                     TImageFormat::ifTrueColor)));

TEST(Placement, HeightZeroOutsideGivesThePictureBack) {
  TDibGraphic photo, picture;
  MakeRandomPicture(photo, TImageFormat::ifColor256, 9, 4, 3);
  picture.Assign(&photo);
  TCaptionOffsets offsets{0, 4};
  // The rendered view has 5 rows, but a height of 0 must add nothing. The bytes must come back
  // identical, not just the colours.
  PlaceCaption(picture, TCaption(9, 5).View(), 0, "OutSide", "Bottom", offsets);
  ExpectSameColours(photo, picture);
  EXPECT_EQ(0, std::memcmp(photo.Bits(), picture.Bits(), static_cast<std::size_t>(photo.ScanLineSize()) * 4));
}

TEST(Placement, InsideCaptionsStackFromEitherEdge) {
  TDibGraphic picture;
  picture.NewImage(2, 100, TImageFormat::ifTrueColor, nullptr, 0, 0);
  TCaptionOffsets offsets{0, 100};
  const TCaption caption(2, 30);
  // Only the height argument moves the offset, not the view's 30 rows. Top grows 0 → 10 → 30.
  PlaceCaption(picture, caption.View(), 10, "InSide", "Top", offsets);
  PlaceCaption(picture, caption.View(), 20, "InSide", "Top", offsets);
  EXPECT_EQ(offsets.DestYTop, 30);
  PlaceCaption(picture, caption.View(), 10, "InSide", "Bottom", offsets);
  // Bottom shrinks 100 → 90 → 70 without touching DestYTop.
  PlaceCaption(picture, caption.View(), 20, "InSide", "Bottom", offsets);
  EXPECT_EQ(offsets.DestYBottom, 70);
  EXPECT_EQ(offsets.DestYTop, 30) << "each side keeps its own offset";
}

TEST(Placement, RowsNotRenderedAndKeyColouredPixelsStayClear) {
  TDibGraphic picture;
  picture.NewImage(3, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  picture.Fill(MakeRgb(10, 20, 30));
  TCaption caption(3, 1);  // one rendered row for a caption of three
  // An opaque pixel in exactly the key colour, in column 1 of the only rendered row.
  caption.Pixels[1] = 0xFF000000 | ColorRefToRgb(kCaptionKeyColor).Value();
  TCaptionOffsets offsets{0, 2};
  // The height is 3 but only one row was rendered. The picture grows to 2 + 3 = 5, with the photo
  // in rows 3..4.
  PlaceCaption(picture, caption.View(), 3, "OutSide", "Top", offsets);
  ASSERT_EQ(picture.GetHeight(), 5);
  EXPECT_EQ(picture.GetRGB(1, 0), MakeRgb(255, 255, 255)) << "key colour leaves the band white";
  EXPECT_EQ(picture.GetRGB(2, 0), MakeRgb(0, 0, 0));
  EXPECT_EQ(picture.GetRGB(2, 1), MakeRgb(255, 255, 255)) << "rows the caption did not render are clear";
  EXPECT_EQ(picture.GetRGB(2, 3), MakeRgb(10, 20, 30));
}

TEST(Placement, RefusesANegativeHeightAndLeavesEmptyPicturesAlone) {
  TDibGraphic picture;
  picture.NewImage(3, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  TCaptionOffsets offsets{0, 2};
  // A height of −1 is refused with EConvertError before DestYBottom changes.
  EXPECT_THROW(PlaceCaption(picture, TCaption(3, 1).View(), -1, "InSide", "Bottom", offsets), EConvertError);
  EXPECT_EQ(offsets.DestYBottom, 2);
  TDibGraphic empty;
  // An empty picture gets no band even for a valid outside caption.
  PlaceCaption(empty, TCaption(3, 1).View(), 1, "OutSide", "Top", offsets);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace tav
