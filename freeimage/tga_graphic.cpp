#include "freeimage/tga_graphic.h"

#include <cstdint>

#include "freeimage/freeimage_bridge.h"

namespace tav {

void TTgaGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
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
  constexpr int kHeaderSize = 18;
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
