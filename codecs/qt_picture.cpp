/*
 * Converts between the program's DIB graphics and Qt RGB32 images, and makes blank Qt canvases.
 * Every conversion walks the picture row by row through ScanLine; true-colour rows are blue,
 * green, red bytes and palette pixels go through a 256-entry lookup.
 */
#include "codecs/qt_picture.h"

#include <cstdint>
#include <cstring>

#include "imaging/image_format.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

// Sets the alpha byte to opaque over a 0xRRGGBB value.
constexpr QRgb ToQRgb(std::uint32_t Rgb) { return 0xFF000000u | Rgb; }

}  // namespace

QImage DibToQImage(const TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) return {};
  const int width = Graphic.GetWidth();
  const int height = Graphic.GetHeight();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw EOutOfResources("Out of resources");

  const bool trueColor = Graphic.ImageFormat() == TImageFormat::ifTrueColor;
  // Zeroed, so pixel values past the palette's entries come out black.
  QRgb palette[256] = {};
  if (!trueColor) {
    const TMaxLogPalette& pal = Graphic.Palette();
    for (int i = 0; i < pal.palNumEntries && i < 256; ++i) {
      const TPaletteEntry& e = pal.palPalEntry[i];
      palette[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }
  }
  const TGetPixelFunc getPixel = Graphic.GetPixelFunc();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = Graphic.ScanLine(y);
    auto* dest = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (trueColor) {
      // True-colour rows hold three bytes a pixel, in blue, green, red order.
      for (int x = 0; x < width; ++x, source += 3) dest[x] = qRgb(source[2], source[1], source[0]);
    } else {
      // The mask keeps every pixel value inside the 256-entry table.
      for (int x = 0; x < width; ++x) dest[x] = palette[getPixel(source, x) & 0xFF];
    }
  }
  return image;
}

void QImageToDib(const QImage& Image, TDibGraphic& Graphic) {
  // Both formats hold one 0xAARRGGBB word a pixel, so they are read as they are; any other format
  // is converted first, and alpha is then ignored below.
  const QImage rgb = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                         ? Image
                         : Image.convertToFormat(QImage::Format_RGB32);
  Graphic.NewImage(rgb.width(), rgb.height(), TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* dest = Graphic.ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x, dest += 3) {
      dest[0] = static_cast<std::uint8_t>(qBlue(source[x]));
      dest[1] = static_cast<std::uint8_t>(qGreen(source[x]));
      dest[2] = static_cast<std::uint8_t>(qRed(source[x]));
    }
  }
}

QImage NewCanvasImage(int Width, int Height, TRgb Color) {
  // Checked at 32 bits a pixel before Qt allocates, so an oversized request raises the shared
  // limit's error.
  CheckPictureLimits(Width, Height, 32);
  QImage image(Width, Height, QImage::Format_RGB32);
  if (image.isNull()) throw EOutOfResources("Out of resources");
  // Only the low 24 bits of the colour are kept, made opaque.
  image.fill(ToQRgb(Color.Value() & 0xFFFFFF));
  return image;
}

}  // namespace tav
