#pragma once

// Comparisons of decoded pictures, shared by the codec tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>

#include "freeimage/tests/image_magick.h"
#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"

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

/// Peak signal-to-noise ratio of the two pictures' red, green and blue samples in dB;
/// infinity when they are equal. Different sizes are a test failure and give minus
/// infinity, so that no threshold and no comparison of two ratios passes by accident.
inline double Psnr(const TRgbPicture& Actual, const TRgbPicture& Expected) {
  if (Actual.Width != Expected.Width || Actual.Height != Expected.Height) {
    ADD_FAILURE() << "PSNR of a " << Actual.Width << "x" << Actual.Height << " picture against a "
                  << Expected.Width << "x" << Expected.Height << " one";
    return -std::numeric_limits<double>::infinity();
  }
  double squares = 0;
  for (std::size_t i = 0; i < Expected.Rgb.size(); ++i) {
    const double d = static_cast<double>(Actual.Rgb[i]) - Expected.Rgb[i];
    squares += d * d;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(Expected.Rgb.size())));
}

inline double Psnr(const TDibGraphic& Actual, const TRgbPicture& Expected) {
  return Psnr(AsRgbPicture(Actual), Expected);
}

inline double Psnr(const TDibGraphic& Actual, const TDibGraphic& Expected) {
  return Psnr(AsRgbPicture(Actual), AsRgbPicture(Expected));
}

/// The stored pixel (x, y) that the shown pixel (X, Y) comes from when a picture stored
/// StoredWidth x StoredHeight is shown under Exif orientation Orientation (5 to 8 swap
/// width and height; values outside 2 to 8 show it as stored).
inline std::pair<int, int> OrientedSource(int X, int Y, int StoredWidth, int StoredHeight, int Orientation) {
  const int w = StoredWidth, h = StoredHeight;
  switch (Orientation) {
    case 2: return {w - 1 - X, Y};
    case 3: return {w - 1 - X, h - 1 - Y};
    case 4: return {X, h - 1 - Y};
    case 5: return {Y, X};
    case 6: return {Y, h - 1 - X};
    case 7: return {w - 1 - Y, h - 1 - X};
    case 8: return {w - 1 - Y, X};
    default: return {X, Y};
  }
}

/// A picture of random pixels at 150 x 72 dpi; palette formats get a palette of random
/// colours unless they are grey.
inline void MakeRandomPicture(TDibGraphic& Graphic, TImageFormat Format, int Width, int Height, unsigned Seed) {
  std::mt19937 random(Seed);
  TMaxLogPalette palette{};
  const TMaxLogPalette* pPalette = nullptr;
  if (Format == TImageFormat::ifColor16 || Format == TImageFormat::ifColor256) {
    palette.palVersion = kPaletteVersion;
    palette.palNumEntries = Format == TImageFormat::ifColor16 ? 16 : 256;
    for (int i = 0; i < palette.palNumEntries; ++i)
      palette.palPalEntry[i] =
          TPaletteEntry{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random()), 0};
    pPalette = &palette;
  }
  Graphic.NewImage(Width, Height, Format, pPalette, 150, 72);
  const int colours = HasPalette(Format) ? 1 << ImageFormatBitCount(Format) : 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      if (colours > 0)
        Graphic.SetPaletteIndex(x, y, static_cast<std::uint8_t>(random() % colours));
      else
        Graphic.SetRGB(x, y, TRgb::FromValue(random() & 0xFFFFFF));
    }
}

/// Same size and the same colour at every pixel, whatever the two formats.
inline void ExpectSameColours(const TDibGraphic& Expected, const TDibGraphic& Actual) {
  ASSERT_EQ(Expected.GetWidth(), Actual.GetWidth());
  ASSERT_EQ(Expected.GetHeight(), Actual.GetHeight());
  EXPECT_EQ(MaxDifference(Actual, AsRgbPicture(Expected)), 0);
}

}  // namespace tav::testing_support
