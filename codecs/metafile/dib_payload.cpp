/*
 * Turns the bitmap payloads of metafile records into RGB32 QImages, returning a null image for
 * anything it cannot or will not decode. DecodeDib and DecodePackedDib first screen the dimensions
 * with PlausibleHeader, then pass the bytes to TDibGraphic and convert them through DibToQImage,
 * turning any Exception into a null image. DecodeBitmap16 parses old device-dependent bitmaps
 * itself and maps a too-short record to a null image.
 */
#include "codecs/metafile/dib_payload.h"

#include "codecs/metafile/record_reader.h"
#include "codecs/qt_picture.h"
#include "imaging/dib_graphic.h"
#include "platform/exceptions.h"

namespace tav::metafile {

namespace {

// One record's bitmap never needs to be larger than this; a few bytes of run-length data
// could otherwise claim a gigabyte.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 25;

// Reads width and height after the 4-byte header size. A negative height marks top-down rows and
// counts by its magnitude. For example, 8192 x 4096 = 2^25 passes, while 8193 x 4096 fails.
bool PlausibleHeader(std::span<const std::uint8_t> Info) {
  // Twelve bytes hold the size field, width and height, which are all the check reads.
  if (Info.size() < 12) return false;
  TRecordReader reader(Info, 4);
  const std::int64_t width = reader.I32();
  std::int64_t height = reader.I32();
  if (height < 0) height = -height;
  return width > 0 && height > 0 && width * height <= kMaxBitmapPixels;
}

}  // namespace

QImage DecodeDib(std::span<const std::uint8_t> Info, std::span<const std::uint8_t> Bits) {
  if (!PlausibleHeader(Info)) return {};
  try {
    TDibGraphic dib;
    dib.AssignFromDIB(Info, Bits);
    return DibToQImage(dib);
  } catch (const Exception&) {
    return {};
  }
}

QImage DecodePackedDib(std::span<const std::uint8_t> Dib) {
  if (!PlausibleHeader(Dib)) return {};
  try {
    TDibGraphic dib;
    dib.AssignFromDIBHandle(Dib);
    return DibToQImage(dib);
  } catch (const Exception&) {
    return {};
  }
}

QImage DecodeBitmap16(std::span<const std::uint8_t> Bitmap) {
  try {
    TRecordReader reader(Bitmap);
    reader.Skip(2);  // type, always 0 in practice
    const int width = reader.I16();
    const int height = reader.I16();
    const int widthBytes = reader.I16();
    const int planes = reader.U8();
    const int bitsPixel = reader.U8();
    if (width <= 0 || height <= 0 || planes != 1 || std::int64_t{width} * height > kMaxBitmapPixels)
      return {};
    if (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32) return {};
    // Rows must cover every pixel: a width of 10 at 1 bit needs widthBytes of at least 2.
    if (std::int64_t{widthBytes} * 8 < std::int64_t{width} * bitsPixel) return {};
    // Throws TShortRecord when the record holds fewer than height rows of widthBytes each.
    const std::span<const std::uint8_t> rows = reader.Bytes(static_cast<std::size_t>(widthBytes) * height);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * widthBytes;
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) {
        if (bitsPixel == 1) {
          // Pixels are packed from the high bit, so x = 10 reads bit 5 of byte 1. A set bit gives
          // white.
          out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        } else {
          // Each pixel stores blue, green, red in that order; a 32-bit pixel's fourth byte is
          // ignored.
          const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bitsPixel / 8);
          out[x] = qRgb(p[2], p[1], p[0]);
        }
      }
    }
    return image;
  } catch (const TShortRecord&) {
    return {};
  }
}

}  // namespace tav::metafile
