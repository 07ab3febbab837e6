#include "freeimage/tga_graphic.h"

#include <cstdint>

#include "freeimage/freeimage_bridge.h"
#include "platform/format.h"

namespace tav {

namespace {

constexpr int kHeaderSize = 18;

/// Whether the image ID and the colour map that follow the header end inside the stream.
/// Where they do not, the library asks for a buffer of nearly 2^64 bytes and, when that
/// fails, hands back a broken bitmap that crashes the first call made on it.
bool PixelDataStartsInStream(TStream& Stream) {
  std::uint8_t header[kHeaderSize];
  // A stream too short for a header is left to the library, which refuses it.
  if (PeekBuffer(Stream, header, kHeaderSize) < kHeaderSize) return true;
  const std::int64_t idLength = header[0];
  const std::int64_t mapLength = header[5] | (header[6] << 8);
  const std::int64_t mapBytes = header[1] != 0 ? mapLength * ((header[7] + 7) / 8) : 0;
  return kHeaderSize + idLength + mapBytes <= Stream.Size() - Stream.Position();
}

}  // namespace

void TTgaGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  if (!PixelDataStartsInStream(Stream)) throw EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  // 16- and 32-bit files arrive as 24 bits, the only true colour a DIB image holds.
  LoadWithFreeImage(Stream, FIF_TARGA, ImageToLoad, TARGA_LOAD_RGB888, *this, OnReadWriteProgress);
}

void TTgaGraphic::SaveToStream(TStream& Stream) {
  SaveWithFreeImage(*this, Stream, FIF_TARGA, TARGA_SAVE_RLE, OnReadWriteProgress,
                    {TImageFormat::ifGray256, TImageFormat::ifColor256, TImageFormat::ifTrueColor},
                    TImageFormat::ifColor256);
}

bool TTgaGraphic::CanRead(TStream& Stream) {
  // Targa has no signature: only header combinations the decoder handles are accepted.
  std::uint8_t header[kHeaderSize];
  if (PeekBuffer(Stream, header, kHeaderSize) < kHeaderSize) return false;
  const std::uint8_t imageType = header[2];
  const std::uint8_t colorMapEntrySize = header[7];
  const std::uint8_t pixelDepth = header[16];
  switch (imageType) {
    case 1:  // colour-mapped
    case 9:  // run-length colour-mapped
      return pixelDepth == 8 && colorMapEntrySize == 24;
    case 2:   // true colour
    case 10:  // run-length true colour
      return pixelDepth == 16 || pixelDepth == 24 || pixelDepth == 32;
    case 3:   // grey
    case 11:  // run-length grey
      return pixelDepth == 8;
    default: return false;
  }
}

}  // namespace tav
