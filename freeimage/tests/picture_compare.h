#pragma once

// Comparisons of decoded pictures, shared by the codec tests.

#include <algorithm>
#include <cstdlib>

#include "freeimage/tests/image_magick.h"
#include "imaging/dib_graphic.h"

namespace tav::testing_support {

/// The largest difference of one colour component between the two pictures, or 256
/// when their sizes differ.
inline int MaxDifference(const TDibGraphic& Actual, const TRgbPicture& Expected) {
  if (Actual.GetWidth() != Expected.Width || Actual.GetHeight() != Expected.Height) return 256;
  int worst = 0;
  for (int y = 0; y < Expected.Height; ++y)
    for (int x = 0; x < Expected.Width; ++x) {
      const TRgb c = Actual.GetRGB(x, y);
      const std::uint8_t* e = Expected.At(x, y);
      worst = std::max({worst, std::abs(c.Red - e[0]), std::abs(c.Green - e[1]), std::abs(c.Blue - e[2])});
    }
  return worst;
}

/// The picture's colours as 8-bit RGB, top row first.
inline TRgbPicture AsRgbPicture(const TDibGraphic& Graphic) {
  TRgbPicture picture{Graphic.GetWidth(), Graphic.GetHeight(), {}};
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const TRgb c = Graphic.GetRGB(x, y);
      picture.Rgb.insert(picture.Rgb.end(), {c.Red, c.Green, c.Blue});
    }
  return picture;
}

}  // namespace tav::testing_support
