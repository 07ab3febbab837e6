/*
 * Writes decoded rows in blue-green-red byte order, three bytes a pixel, moving the source and
 * destination pointers together. The alpha and 16-bit variants lay each pixel over Background
 * through Over.
 */
#include "imaging/sample_rows.h"

namespace tav {

namespace {

// Straight-alpha blend rounded to nearest: 127 is added before dividing by 255. Alpha 255 gives
// Value, alpha 0 gives Background, and 200 at alpha 128 over 0 gives 25727 / 255 = 100.
constexpr std::uint8_t Over(unsigned Value, unsigned Alpha, unsigned Background) {
  return static_cast<std::uint8_t>((Value * Alpha + Background * (255 - Alpha) + 127) / 255);
}

}  // namespace

void RgbRowToBgr(const std::uint8_t* Rgb, std::uint8_t* Bgr, int Width) {
  for (int x = 0; x < Width; ++x, Rgb += 3, Bgr += 3) {
    Bgr[0] = Rgb[2];
    Bgr[1] = Rgb[1];
    Bgr[2] = Rgb[0];
  }
}

void RgbaRowToBgr(const std::uint8_t* Rgba, std::uint8_t* Bgr, int Width, TRgb Background) {
  for (int x = 0; x < Width; ++x, Rgba += 4, Bgr += 3) {
    const unsigned alpha = Rgba[3];
    Bgr[0] = Over(Rgba[2], alpha, Background.Blue);
    Bgr[1] = Over(Rgba[1], alpha, Background.Green);
    Bgr[2] = Over(Rgba[0], alpha, Background.Red);
  }
}

void Rgb16RowToBgr(const std::uint16_t* Samples, int Channels, std::uint8_t* Bgr, int Width, TRgb Background) {
  for (int x = 0; x < Width; ++x, Samples += Channels, Bgr += 3) {
    const unsigned alpha = Channels == 4 ? Sample16To8(Samples[3]) : 255u;
    Bgr[0] = Over(Sample16To8(Samples[2]), alpha, Background.Blue);
    Bgr[1] = Over(Sample16To8(Samples[1]), alpha, Background.Green);
    Bgr[2] = Over(Sample16To8(Samples[0]), alpha, Background.Red);
  }
}

}  // namespace tav
