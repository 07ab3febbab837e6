#include "freeimage/png_graphic.h"

#include <array>
#include <cstring>

#include "freeimage/freeimage_bridge.h"
#include "freeimage/freeimage_library.h"

namespace tav {

namespace {

int DeflateLevel(TPngCompressionLevel Level) {
  switch (Level) {
    case TPngCompressionLevel::pcLow: return PNG_Z_BEST_SPEED;
    case TPngCompressionLevel::pcMedium: return PNG_Z_DEFAULT_COMPRESSION;
    case TPngCompressionLevel::pcHigh: return PNG_Z_BEST_COMPRESSION;
  }
  throw EQuorrantError("Internal error: unknown PNG compression level");
}

/// A 32-bit copy of a 24-bit bitmap, opaque except where a pixel equals Color. The
/// library writes the alpha channel only when some pixel is not opaque.
FIBITMAP* WithAlphaFor(FIBITMAP* Bitmap, TRgb Color) {
  const TFreeImageApi& fi = FreeImage();
  FIBITMAP* result = fi.FreeImage_ConvertTo32Bits(Bitmap);
  if (result == nullptr) return nullptr;
  const unsigned width = fi.FreeImage_GetWidth(result);
  const unsigned height = fi.FreeImage_GetHeight(result);
  const unsigned pitch = fi.FreeImage_GetPitch(result);
  std::uint8_t* bits = fi.FreeImage_GetBits(result);
  for (unsigned y = 0; y < height; ++y) {
    std::uint8_t* pixel = bits + std::size_t{pitch} * y;
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      if (pixel[FI_RGBA_BLUE] == Color.Blue && pixel[FI_RGBA_GREEN] == Color.Green &&
          pixel[FI_RGBA_RED] == Color.Red)
        pixel[FI_RGBA_ALPHA] = 0;
    }
  }
  return result;
}

/// Marks every palette entry equal to Color transparent; a palette without that colour
/// gets no transparency at all.
void MarkTransparentEntries(FIBITMAP* Bitmap, TRgb Color) {
  const TFreeImageApi& fi = FreeImage();
  const RGBQUAD* palette = fi.FreeImage_GetPalette(Bitmap);
  const unsigned colors = fi.FreeImage_GetColorsUsed(Bitmap);
  std::array<BYTE, 256> alpha;
  alpha.fill(0xFF);
  int count = 0;  // entries after the last transparent one stay opaque without being written
  for (unsigned i = 0; i < colors && i < alpha.size(); ++i) {
    if (palette[i].rgbBlue == Color.Blue && palette[i].rgbGreen == Color.Green && palette[i].rgbRed == Color.Red) {
      alpha[i] = 0;
      count = static_cast<int>(i) + 1;
    }
  }
  if (count > 0) fi.FreeImage_SetTransparencyTable(Bitmap, alpha.data(), count);
}

}  // namespace

void TPngGraphic::Assign(const TPersistent* Source) {
  if (const auto* png = dynamic_cast<const TPngGraphic*>(Source)) {
    CompressionLevel = png->CompressionLevel;
    SaveProgressive = png->SaveProgressive;
    TransparentSaveColor = png->TransparentSaveColor;
    SaveTransparent = png->SaveTransparent;
  }
  TDibGraphic::Assign(Source);
}

void TPngGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  // Samples as stored, as libpng and other viewers give them: the library would correct
  // them for a gAMA chunk. The chunk travels into saved PNGs with the other colour chunks.
  LoadWithFreeImage(Stream, FIF_PNG, ImageToLoad, PNG_IGNOREGAMMA, *this, OnReadWriteProgress);
}

int TPngGraphic::SaveFlags() const {
  return DeflateLevel(CompressionLevel) | (SaveProgressive ? PNG_INTERLACED : 0);
}

void TPngGraphic::SaveToStream(TStream& Stream) {
  const int flags = SaveFlags();
  TFreeImageBitmap bitmap(DibGraphicToFreeImage(*this, false));
  if (bitmap && SaveTransparent) {
    if (ImageFormat() == TImageFormat::ifTrueColor)
      bitmap.reset(WithAlphaFor(bitmap.get(), TransparentSaveColor));
    else
      MarkTransparentEntries(bitmap.get(), TransparentSaveColor);
  }
  SaveBitmapWithFreeImage(bitmap.get(), Stream, FIF_PNG, flags, *this);
}

bool TPngGraphic::CanRead(TStream& Stream) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::uint8_t head[sizeof kSignature];
  return PeekBuffer(Stream, head, sizeof head) == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

}  // namespace tav
