#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "imaging/dib_graphic.h"
#include "imaging/pixel_memory.h"

namespace tav {
namespace {

// A photo-sized picture (over the size that is mapped) with every row filled with its
// own number.
void MakeNumberedPicture(TDibGraphic& Picture, int Width, int Height) {
  Picture.NewImage(Width, Height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < Height; ++y) std::fill_n(Picture.ScanLine(y), Width * 3, static_cast<std::uint8_t>(y % 251));
}

bool RowIs(const TDibGraphic& Picture, int Y, std::uint8_t Value) {
  const std::uint8_t* row = Picture.ScanLine(Y);
  return std::all_of(row, row + Picture.GetWidth() * 3, [Value](std::uint8_t B) { return B == Value; });
}

// Rows added below or above a large picture: the old rows keep their content and place,
// the new ones are zero; below, the picture grows into the room in front of it instead
// of being moved.
TEST(PixelMemory, RowsAddedToALargePictureKeepItsRows) {
  for (const bool atTop : {false, true}) {
    SCOPED_TRACE(atTop ? "at the top" : "at the bottom");
    TDibGraphic picture;
    MakeNumberedPicture(picture, 1500, 1000);
    const std::uint8_t* before = picture.Bits();
    picture.AddRows(90, atTop);
    ASSERT_EQ(picture.GetHeight(), 1090);
    const int first = atTop ? 90 : 0;
    for (int y = 0; y < 1000; ++y) ASSERT_TRUE(RowIs(picture, first + y, static_cast<std::uint8_t>(y % 251))) << y;
    for (int y = 0; y < 90; ++y) ASSERT_TRUE(RowIs(picture, atTop ? y : 1000 + y, 0)) << y;
    if (!atTop) EXPECT_EQ(picture.Bits() + std::size_t{1500} * 3 * 90, before);
    // More than the room in front: moved, still right.
    picture.AddRows(400, false);
    for (int y = 0; y < 1000; ++y) ASSERT_TRUE(RowIs(picture, first + y, static_cast<std::uint8_t>(y % 251))) << y;
    for (int y = 1090; y < 1490; ++y) ASSERT_TRUE(RowIs(picture, y, 0)) << y;
  }
}

// Kept for reuse, a freed picture's memory comes back for the next picture of about its
// size, cleared: a new picture is black, and rows added to it are zero, not the rows of
// the picture before.
TEST(PixelMemory, ReusedMemoryIsClearedLikeFreshMemory) {
  KeepPixelMemoryForReuse();
  for (int round = 0; round < 3; ++round) {
    TDibGraphic picture;
    picture.NewImage(1500, 1000, TImageFormat::ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 1000; ++y) ASSERT_TRUE(RowIs(picture, y, 0)) << round << " " << y;
    picture.AddRows(50, round % 2 == 0);
    picture.AddRows(50, round % 2 != 0);
    for (int y = 0; y < picture.GetHeight(); ++y) ASSERT_TRUE(RowIs(picture, y, 0)) << round << " " << y;
    // Leave the memory dirty for the next round.
    for (int y = 0; y < picture.GetHeight(); ++y) std::fill_n(picture.ScanLine(y), 1500 * 3, std::uint8_t{0xAB});
  }
  // A picture of another size takes fresh memory, also cleared.
  TDibGraphic larger;
  larger.NewImage(3000, 2000, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < 2000; y += 97) EXPECT_TRUE(RowIs(larger, y, 0)) << y;
}

}  // namespace
}  // namespace tav
