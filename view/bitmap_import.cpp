/*
 * Converts between QImage and TDibGraphic. ImportBitmap checks the size, derives the resolution
 * and picks a path by pixel format. Palette pictures go through ImportIndexed, grey ones are read
 * as indices into a grey ramp, pictures with alpha are flattened onto the graphic's
 * BackgroundColor as 24-bit colour, and the rest go to QImageToDib. BitmapFromGraphic goes the
 * other way, rebuilding a colour table for palette formats.
 */
#include "view/bitmap_import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/qt_picture.h"
#include "imaging/image_format.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

// The bitmap's resolution in dots per inch; 0 (the default resolution) when it gives
// none or one that does not fit.
std::uint16_t DotsPerInch(int DotsPerMeter) {
  if (DotsPerMeter <= 0) return 0;
  const std::int64_t dpi = PelsPerMeterToDpi(DotsPerMeter);
  // A value above 65535 would not fit the 16-bit result, so it also counts as none.
  return dpi > 0xFFFF ? 0 : static_cast<std::uint16_t>(dpi);
}

std::uint8_t Blend(int Source, int Background, int Alpha) {
  // Rounded alpha blend: Source 255, Background 0 and Alpha 128 give (32640 + 127) / 255 = 128.
  // Alpha 255 returns Source exactly and Alpha 0 returns Background.
  return static_cast<std::uint8_t>((Source * Alpha + Background * (255 - Alpha) + 127) / 255);
}

// A non-premultiplied colour seen over the background.
TPaletteEntry OverBackground(QRgb Color, TRgb Background) {
  const int a = qAlpha(Color);
  return TPaletteEntry{Blend(qRed(Color), Background.Red, a), Blend(qGreen(Color), Background.Green, a),
                       Blend(qBlue(Color), Background.Blue, a), 0};
}

// Indexed8 pixels: the palette and format follow the colour table, but a table shorter
// than the pixels' largest index is padded with black so that every index stays valid.
void ImportIndexed(TDibGraphic& Graphic, const QImage& Image, std::uint16_t XDpi, std::uint16_t YDpi) {
  const int width = Image.width();
  const int height = Image.height();
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = Image.constScanLine(y);
    largest = std::max<int>(largest, *std::max_element(row, row + width));
  }
  const QList<QRgb> table = Image.colorTable();
  // The palette must cover both the table and every index used. A 2-entry table with a pixel of
  // index 5 gives 6 entries, and entries past the table stay black because the palette starts
  // zeroed.
  const int count = std::max<int>(static_cast<int>(table.size()), largest + 1);

  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = static_cast<std::uint16_t>(count);
  for (int i = 0; i < static_cast<int>(table.size()) && i < 256; ++i)
    palette.palPalEntry[i] = OverBackground(table[i], Graphic.BackgroundColor);
  // The entry count picks the depth: up to 2 gives 1 bit, up to 16 gives 4 bits, more gives 8, so
  // 6 entries make a 4-bit picture.
  const TImageFormat format = count <= 2    ? TImageFormat::ifBlackWhite
                              : count <= 16 ? TImageFormat::ifColor16
                                            : TImageFormat::ifColor256;
  Graphic.NewImage(width, height, format, &palette, XDpi, YDpi);

  // The rows are zeroed by NewImage, so packing only sets bits.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = Image.constScanLine(y);
    std::uint8_t* dest = Graphic.ScanLine(y);
    switch (format) {
      case TImageFormat::ifBlackWhite:
        // Pixel x sets bit 7 - (x mod 8) of byte x / 8, so x = 9 sets bit 6 of byte 1. The indices
        // here are at most 1, since the count is at most 2, so the shift cannot spill into other
        // bits.
        for (int x = 0; x < width; ++x) dest[x >> 3] |= static_cast<std::uint8_t>(source[x] << (7 - (x & 7)));
        break;
      case TImageFormat::ifColor16:
        for (int x = 0; x < width; ++x)
          dest[x >> 1] |= static_cast<std::uint8_t>(source[x] << ((x & 1) ? 0 : 4));
        break;
      default: std::memcpy(dest, source, static_cast<std::size_t>(width)); break;
    }
  }
}

void ImportGray(TDibGraphic& Graphic, const QImage& Image, std::uint16_t XDpi, std::uint16_t YDpi) {
  QImage ramp =
      Image.format() == QImage::Format_Grayscale8 ? Image : Image.convertToFormat(QImage::Format_Grayscale8);
  QList<QRgb> table(256);
  // Entry i is grey i, so a grey value used as an index keeps its colour. With 256 table entries
  // the result is always an 8-bit palette picture.
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
  // Shares the pixels: reinterpreting the grey bytes as indices into a ramp copies nothing.
  QImage indexed(ramp.constBits(), ramp.width(), ramp.height(), ramp.bytesPerLine(), QImage::Format_Indexed8);
  indexed.setColorTable(table);
  // ramp owns the bytes that indexed points into and lives until this function returns, after
  // ImportIndexed has copied them.
  ImportIndexed(Graphic, indexed, XDpi, YDpi);
}

void ImportWithAlpha(TDibGraphic& Graphic, const QImage& Image, std::uint16_t XDpi, std::uint16_t YDpi) {
  const QImage argb =
      Image.format() == QImage::Format_ARGB32 ? Image : Image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) throw EOutOfResources("Out of resources");
  const TRgb background = Graphic.BackgroundColor;
  Graphic.NewImage(argb.width(), argb.height(), TImageFormat::ifTrueColor, nullptr, XDpi, YDpi);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    std::uint8_t* dest = Graphic.ScanLine(y);
    // Each pixel becomes three bytes in blue, green, red order, blended over the background so
    // that transparent pixels take its colour.
    for (int x = 0; x < argb.width(); ++x, dest += 3) {
      const int a = qAlpha(source[x]);
      dest[0] = Blend(qBlue(source[x]), background.Blue, a);
      dest[1] = Blend(qGreen(source[x]), background.Green, a);
      dest[2] = Blend(qRed(source[x]), background.Red, a);
    }
  }
}

}  // namespace

void ImportBitmap(TDibGraphic& Graphic, const QImage& Bitmap) {
  if (Bitmap.isNull()) throw EInvalidGraphic("Invalid bitmap");
  CheckPictureLimits(Bitmap.width(), Bitmap.height(), 24);
  const std::uint16_t xDpi = DotsPerInch(Bitmap.dotsPerMeterX());
  const std::uint16_t yDpi = DotsPerInch(Bitmap.dotsPerMeterY());
  switch (Bitmap.format()) {
    case QImage::Format_Indexed8: ImportIndexed(Graphic, Bitmap, xDpi, yDpi); return;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      // Unpacked to one byte a pixel, colour table unchanged.
      const QImage indexed = Bitmap.convertToFormat(QImage::Format_Indexed8);
      if (indexed.isNull()) throw EOutOfResources("Out of resources");
      ImportIndexed(Graphic, indexed, xDpi, yDpi);
      return;
    }
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16: ImportGray(Graphic, Bitmap, xDpi, yDpi); return;
    default: break;
  }
  if (Bitmap.hasAlphaChannel()) {
    ImportWithAlpha(Graphic, Bitmap, xDpi, yDpi);
    return;
  }
  QImageToDib(Bitmap, Graphic);
  // QImageToDib takes no resolution, so it is set afterwards, falling back to kDefaultDotsPerInch
  // when the bitmap gave none.
  Graphic.SetXDotsPerInch(xDpi > 0 ? xDpi : kDefaultDotsPerInch);
  Graphic.SetYDotsPerInch(yDpi > 0 ? yDpi : kDefaultDotsPerInch);
}

// Mono and grey sources also end up indexed inside ImportBitmap, but the palette-handle test reads
// the source's own format, so only an Indexed8 source sets it.
void AssignFromBitmap(TDibGraphic& Graphic, const QImage& Bitmap) {
  Graphic.ClearFrames();
  ImportBitmap(Graphic, Bitmap);
  // Only 4- and 8-bit bitmaps bring a palette of their own.
  if (Bitmap.format() == QImage::Format_Indexed8) Graphic.SetPaletteHandle(&Graphic.Palette());
}

QImage BitmapFromGraphic(const TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return {};
  QImage image;
  const TImageFormat format = Graphic.ImageFormat();
  if (format == TImageFormat::ifTrueColor) {
    image = DibToQImage(Graphic);
  } else {
    const int width = Graphic.GetWidth();
    const int height = Graphic.GetHeight();
    const bool mono = format == TImageFormat::ifBlackWhite;
    image = QImage(width, height, mono ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (image.isNull()) throw EOutOfResources("Out of resources");
    const TMaxLogPalette& palette = Graphic.Palette();
    // A 4-bit picture with 3 palette entries gets a 16-entry table; the slots past the palette are
    // filled with black so that every possible pixel value has a colour.
    QList<QRgb> table(mono ? 2 : std::max<int>(palette.palNumEntries, 1 << ImageFormatBitCount(format)));
    for (int i = 0; i < palette.palNumEntries && i < table.size(); ++i)
      table[i] =
          qRgb(palette.palPalEntry[i].peRed, palette.palPalEntry[i].peGreen, palette.palPalEntry[i].peBlue);
    for (qsizetype i = palette.palNumEntries; i < table.size(); ++i) table[i] = qRgb(0, 0, 0);
    image.setColorTable(table);
    const TGetPixelFunc getPixel = Graphic.GetPixelFunc();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* source = Graphic.ScanLine(y);
      std::uint8_t* dest = image.scanLine(y);
      if (mono) {
        // Same bit order as the DIB's rows: most significant bit first.
        std::memcpy(dest, source, static_cast<std::size_t>((width + 7) / 8));
      } else {
        // 4- and 8-bit rows are read one index at a time through the graphic's pixel function and
        // stored one byte a pixel in the Indexed8 image.
        for (int x = 0; x < width; ++x) dest[x] = static_cast<std::uint8_t>(getPixel(source, x));
      }
    }
  }
  // The resolution goes back as the header's pixels per metre, the unit QImage keeps.
  image.setDotsPerMeterX(Graphic.BitmapInfo().BmpHeader.biXPelsPerMeter);
  image.setDotsPerMeterY(Graphic.BitmapInfo().BmpHeader.biYPelsPerMeter);
  return image;
}

}  // namespace tav
