#include "freeimage/jpeg_graphic.h"

#include <algorithm>
#include <cstring>

#include "freeimage/freeimage_bridge.h"
#include "freeimage/jpeg_precision.h"
#include "freeimage/jpeg_row_decoder.h"
#include "platform/unsupported_picture.h"

namespace tav {

void TJpegGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  const std::int64_t start = Stream.Position();
  try {
    // The library's default is the fast integer transform without smoothing the colour
    // planes; JPEG_ACCURATE decodes as libjpeg-turbo does by default, so a captioned photo
    // is not saved with the fast decoder's error encoded into it. The Exif orientation
    // is left to the caller. Colour photos, nearly every JPEG, skip the library's bitmap.
    if (ImageToLoad == 1 && DecodeJpegRows(Stream, *this, OnReadWriteProgress)) return;
    LoadWithFreeImage(Stream, FIF_JPEG, ImageToLoad, JPEG_ACCURATE, *this, OnReadWriteProgress);
  } catch (const EInvalidGraphic&) {
    // Looked at only after a failure, so readable files pay nothing for it.
    Stream.SetPosition(start);
    if (JpegSamplePrecision(Stream) == 12) throw EUnsupportedPicture("12-bit JPEG pictures are not supported");
    throw;
  }
}

int TJpegGraphic::SaveFlags() const {
  // The library reads the quality from the low seven bits; a larger value would spill
  // into its other flags, and 0 would mean its own default.
  int flags = std::clamp<int>(SaveQuality, 1, 100);
  if (SaveProgressive) flags |= JPEG_PROGRESSIVE;
  if (OptimizedHuffmanCodes) flags |= JPEG_OPTIMIZE;
  switch (SaveSubsampling) {
    case TJpegSubsampling::jsDefault: break;
    case TJpegSubsampling::js411: flags |= JPEG_SUBSAMPLING_411; break;
    case TJpegSubsampling::js420: flags |= JPEG_SUBSAMPLING_420; break;
    case TJpegSubsampling::js422: flags |= JPEG_SUBSAMPLING_422; break;
    case TJpegSubsampling::js444: flags |= JPEG_SUBSAMPLING_444; break;
  }
  return flags;
}

void TJpegGraphic::SaveToStream(TStream& Stream) {
  SaveWithFreeImage(*this, Stream, FIF_JPEG, SaveFlags(), OnReadWriteProgress,
                    {TImageFormat::ifGray256, TImageFormat::ifTrueColor}, TImageFormat::ifTrueColor);
}

bool TJpegGraphic::CanRead(TStream& Stream) {
  std::uint8_t head[20] = {};
  // Start of image, then an APP0 "JFIF" or APP1 "Exif" segment right after it.
  constexpr int kSignatureSize = 11;
  if (PeekBuffer(Stream, head, sizeof head) < kSignatureSize) return false;
  if (head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return false;
  if (head[3] == 0xE0) return std::memcmp(head + 6, "JFIF", 5) == 0;
  if (head[3] == 0xE1) return std::memcmp(head + 6, "Exif", 5) == 0;
  return false;
}

}  // namespace tav
