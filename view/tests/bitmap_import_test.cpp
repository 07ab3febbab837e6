/*
 * Tests bitmap import and export and the clipboard functions. Hand-built QImages go through
 * ImportBitmap to check the chosen image format, palette, transparency, resolution and null
 * handling. Random pictures make a round trip through BitmapFromGraphic and AssignFromBitmap. The
 * clipboard tests use the application's real clipboard and skip when the platform has none.
 */
#include "view/bitmap_import.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>

#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"
#include "view/image_scroll_box_picture.h"
#include "view/picture_clipboard.h"

namespace tav {
namespace {

using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;

// A 5 by 3 indexed image with all pixels at index 0 except (1,0) at 1 and (4,2) at LargestIndex.
// Entry i of the table is (i*7 mod 256, 255-i, i), so entry 11 is (77, 244, 11).
QImage IndexedImage(int Colours, int LargestIndex) {
  QImage image(5, 3, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < Colours; ++i) table.push_back(qRgb(i * 7 % 256, 255 - i, i));
  image.setColorTable(table);
  image.fill(0);
  // Written directly: setPixel refuses indices past the table, which files may hold.
  image.scanLine(2)[4] = static_cast<uchar>(LargestIndex);
  image.scanLine(0)[1] = 1;
  return image;
}

// One import case: a label for SCOPED_TRACE, the source image and the image format ImportBitmap
// must choose.
struct TFormatCase {
  const char* Name;
  QImage Image;
  TImageFormat Expected;
};

// Indexed pictures take their format from the palette's size, never a grey format;
// every direct-colour format becomes true colour.
TEST(BitmapImport, FormatFollowsThePaletteSizeOrBecomesTrueColour) {
  QImage mono(9, 2, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(1);
  // Two steps: a 256-entry image is first built with the helper's colours, then its table is
  // replaced by an exact grey ramp. This shows that a grey palette still becomes ifColor256, not a
  // grey format.
  QImage grey = IndexedImage(256, 255);
  QList<QRgb> ramp;
  for (int i = 0; i < 256; ++i) ramp.push_back(qRgb(i, i, i));
  grey.setColorTable(ramp);
  QImage rgb16(4, 4, QImage::Format_RGB16);
  rgb16.fill(Qt::red);
  QImage grey8(4, 4, QImage::Format_Grayscale8);
  grey8.fill(77);
  // The 2-colour entry with index 200 shows that an index beyond the table chooses the format: a
  // 2-entry table would give black and white, but index 200 needs ifColor256.
  const TFormatCase cases[] = {
      {"mono", mono, TImageFormat::ifBlackWhite},
      {"2 colours", IndexedImage(2, 1), TImageFormat::ifBlackWhite},
      {"12 colours", IndexedImage(12, 11), TImageFormat::ifColor16},
      {"16 colours", IndexedImage(16, 15), TImageFormat::ifColor16},
      {"17 colours", IndexedImage(17, 16), TImageFormat::ifColor256},
      // An index past a short table widens the format instead of being cut off.
      {"2 colours, index 200", IndexedImage(2, 200), TImageFormat::ifColor256},
      {"grey palette", grey, TImageFormat::ifColor256},
      {"grayscale8", grey8, TImageFormat::ifColor256},
      {"rgb16", rgb16, TImageFormat::ifTrueColor},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDibGraphic graphic;
    ImportBitmap(graphic, c.Image);
    EXPECT_EQ(graphic.ImageFormat(), c.Expected);
    ASSERT_EQ(graphic.GetWidth(), c.Image.width());
    for (int y = 0; y < c.Image.height(); ++y)
      for (int x = 0; x < c.Image.width(); ++x) {
        // The expected colour for an index beyond the table is black, so the (4,2) pixel of the
        // index-200 case must read 0. Direct-colour images have no table (colorCount 0) and always
        // compare their own pixel.
        const QRgb expected = c.Image.colorCount() == 0 || c.Image.pixelIndex(x, y) < c.Image.colorCount()
                                  ? c.Image.pixel(x, y)
                                  : qRgb(0, 0, 0);
        // Alpha is masked off, because GetRGB carries only the 24 colour bits.
        EXPECT_EQ(graphic.GetRGB(x, y).Value(), expected & 0xFFFFFF) << x << "," << y;
      }
  }
}

TEST(BitmapImport, PaletteEntriesAndIndicesAreKept) {
  TDibGraphic graphic;
  ImportBitmap(graphic, IndexedImage(12, 11));
  ASSERT_EQ(graphic.Palette().palNumEntries, 12);
  // Entry 11's red, 11*7 = 77, proves that entries keep their order; the two index checks prove
  // that indices are not remapped.
  EXPECT_EQ(graphic.Palette().palPalEntry[11].peRed, 77);
  EXPECT_EQ(graphic.GetPaletteIndex(4, 2), 11);
  EXPECT_EQ(graphic.GetPaletteIndex(1, 0), 1);
}

TEST(BitmapImport, TransparencyIsCompositedOverTheBackgroundColour) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(255, 255, 255, 0));
  argb.setPixel(1, 0, qRgba(0, 0, 200, 128));
  QImage indexed = IndexedImage(2, 1);
  indexed.setColor(1, qRgba(0, 0, 0, 0));
  TDibGraphic graphic;
  graphic.BackgroundColor = MakeRgb(10, 20, 30);
  ImportBitmap(graphic, argb);
  EXPECT_EQ(graphic.GetRGB(0, 0), MakeRgb(10, 20, 30));
  // Alpha 128 of 255 blends about half and half: red and green fall to about 10*127/255 = 5 and
  // 20*127/255 = 10, and blue is 200*128/255 + 30*127/255, about 115.
  EXPECT_EQ(graphic.GetRGB(1, 0), MakeRgb(5, 10, 115));
  ImportBitmap(graphic, indexed);
  EXPECT_EQ(graphic.ImageFormat(), TImageFormat::ifBlackWhite);
  // Index 1 became fully transparent, so pixel (1,0) shows the background, and the 2-entry table
  // still gives black and white.
  EXPECT_EQ(graphic.GetRGB(1, 0), MakeRgb(10, 20, 30));
}

TEST(BitmapImport, ResolutionIsTakenWhenTheBitmapHasOne) {
  QImage image(3, 3, QImage::Format_RGB32);
  image.fill(Qt::blue);
  image.setDotsPerMeterX(2834);
  image.setDotsPerMeterY(11811);
  TDibGraphic graphic;
  ImportBitmap(graphic, image);
  // Qt stores dots per metre: 2834 is about 72 per inch (2834 / 39.37) and 11811 about 300.
  EXPECT_EQ(graphic.XDotsPerInch(), 72);
  EXPECT_EQ(graphic.YDotsPerInch(), 300);
  // Beyond what a picture can hold: the default instead.
  image.setDotsPerMeterX(3000000);
  ImportBitmap(graphic, image);
  // 3000000 dots per metre is about 76200 per inch; such a value gives 96, not a clipped number.
  EXPECT_EQ(graphic.XDotsPerInch(), 96);
}

TEST(BitmapImport, ANullBitmapIsRefusedAndTheOldPictureStays) {
  TDibGraphic graphic;
  graphic.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  try {
    // ImportBitmap must check for a null image before touching the picture, which the width check
    // after the catch confirms.
    ImportBitmap(graphic, QImage());
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Invalid bitmap");
  }
  EXPECT_EQ(graphic.GetWidth(), 2);
}

TEST(BitmapImport, AssignmentToABitmapAndBackKeepsColoursAndPaletteFormats) {
  // The grey formats come back as palette formats of the same size, because import never chooses a
  // grey format.
  const std::pair<TImageFormat, TImageFormat> formats[] = {
      {TImageFormat::ifBlackWhite, TImageFormat::ifBlackWhite},
      {TImageFormat::ifColor16, TImageFormat::ifColor16},
      {TImageFormat::ifColor256, TImageFormat::ifColor256},
      {TImageFormat::ifTrueColor, TImageFormat::ifTrueColor},
      {TImageFormat::ifGray16, TImageFormat::ifColor16},
      {TImageFormat::ifGray256, TImageFormat::ifColor256}};
  for (const auto& [format, back] : formats) {
    SCOPED_TRACE(ImageFormatName(format));
    TDibGraphic source;
    MakeRandomPicture(source, format, 37, 11, 5);
    const QImage bitmap = BitmapFromGraphic(source);
    TDibGraphic copy;
    // The frame added here must be gone after the assignment, proving that AssignFromBitmap leaves
    // a single picture.
    copy.AddFrame(std::make_unique<TDibGraphic>());
    AssignFromBitmap(copy, bitmap);
    EXPECT_EQ(copy.FrameCount(), 0);
    EXPECT_EQ(copy.ImageFormat(), back);
    EXPECT_EQ(copy.XDotsPerInch(), 150);
    EXPECT_EQ(copy.YDotsPerInch(), 72);
    ExpectSameColours(source, copy);
  }
  // An empty picture has no bitmap, which is the failure SaveToClipboardFormat turns into its
  // "CreateBitmap failed" error.
  EXPECT_TRUE(BitmapFromGraphic(TDibGraphic()).isNull());
}

TEST(PictureClipboard, OnlyTheBitmapFormatLoads) {
  TDibGraphic graphic;
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(Qt::green);
  // A wrong format with a valid image and the right format with a null image must both be refused,
  // each message carrying its own number.
  for (const auto& [format, data] : {std::pair{8, image}, std::pair{CF_BITMAP, QImage()}}) {
    try {
      LoadFromClipboardFormat(graphic, format, data);
      ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Unknown clipboard format, " + std::to_string(format));
    }
  }
  int format = 0;
  try {
    SaveToClipboardFormat(graphic, format);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_EQ(e.Message(), "CopyBitmap: CreateBitmap failed");
  }
  graphic.NewImage(3, 3, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  // A black and white picture is exported as a 1-bit Qt image, and Format is set to CF_BITMAP
  // whatever it held before.
  EXPECT_EQ(SaveToClipboardFormat(graphic, format).format(), QImage::Format_Mono);
  EXPECT_EQ(format, CF_BITMAP);
}

TEST(PictureClipboard, CopyAndPasteThroughTheApplicationsClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_NE(clipboard, nullptr);
  TDibGraphic source;
  MakeRandomPicture(source, TImageFormat::ifColor256, 20, 9, 3);
  CopyToClipboard(source, *clipboard);
  // The check comes after the copy, because only a failed copy shows that the platform has no
  // clipboard to test.
  if (!ClipboardHasBitmap(*clipboard)) GTEST_SKIP() << "this platform has no clipboard";

  TImageScrollBoxPicture view;
  int newGraphics = 0;
  view.OnNewGraphic = [&](TDibGraphic&) { ++newGraphics; };
  // The view's own paste succeeds, fires OnNewGraphic once and clears the file name, since a
  // pasted picture has none.
  ASSERT_TRUE(view.AssignFromClipboard());
  EXPECT_EQ(newGraphics, 1);
  EXPECT_TRUE(view.FileName().empty());
  ExpectSameColours(source, view.Graphic());

  clipboard->setText("no picture");
  TDibGraphic& before = view.Graphic();
  // With only text on the clipboard the view answers false and keeps its object, while the free
  // function raises with the bitmap format's number, 2.
  EXPECT_FALSE(view.AssignFromClipboard());
  EXPECT_EQ(&view.Graphic(), &before);
  try {
    AssignFromClipboard(before, *clipboard);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown clipboard format, 2");
  }
}

}  // namespace
}  // namespace tav
