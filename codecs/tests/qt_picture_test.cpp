/*
 * Checks the conversion between DIB pictures and Qt images. Each palette, grey and true-colour
 * format goes to a 32-bit RGB QImage and comes back as true colour with the same colours, and an
 * empty DIB gives a null image. New canvas images are filled with one colour and refused when a
 * side is zero or the area is too large.
 */
#include "codecs/qt_picture.h"

#include <gtest/gtest.h>

#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;

// Every format crosses to Qt and back with its colours.
TEST(QtPicture, EveryFormatCrossesToQtAndBack) {
  for (TImageFormat format : {TImageFormat::ifBlackWhite, TImageFormat::ifGray16, TImageFormat::ifGray256,
                              TImageFormat::ifColor16, TImageFormat::ifColor256, TImageFormat::ifTrueColor}) {
    TDibGraphic original;
    // The seed is the format's enum value plus one, so each format gets its own random pixels.
    MakeRandomPicture(original, format, 13, 7, static_cast<unsigned>(format) + 1);
    const QImage image = DibToQImage(original);
    ASSERT_EQ(image.size(), QSize(13, 7));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const TRgb topLeft = original.GetRGB(0, 0);
    // Checks pixel (0, 0) against the top-left colour, so rows stored bottom-up in the DIB must
    // come out top-down in Qt.
    EXPECT_EQ(image.pixel(0, 0), qRgb(topLeft.Red, topLeft.Green, topLeft.Blue)) << "rows run top down";
    TDibGraphic back;
    QImageToDib(image, back);
    EXPECT_EQ(back.ImageFormat(), TImageFormat::ifTrueColor);
    ExpectSameColours(original, back);
  }
  EXPECT_TRUE(DibToQImage(TDibGraphic()).isNull());
}

TEST(QtPicture, CanvasImagesRespectThePictureLimit) {
  const QImage image = NewCanvasImage(3, 2, MakeRgb(1, 2, 3));
  EXPECT_EQ(image.pixel(2, 1), qRgb(1, 2, 3));
  // A zero side and a 100000 x 100000 canvas are both refused with EOutOfResources rather than
  // returning an image.
  EXPECT_THROW(NewCanvasImage(0, 5, MakeRgb(0, 0, 0)), EOutOfResources);
  EXPECT_THROW(NewCanvasImage(100000, 100000, MakeRgb(0, 0, 0)), EOutOfResources);
}

}  // namespace
}  // namespace tav
