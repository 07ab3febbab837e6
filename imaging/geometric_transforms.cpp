#include "imaging/geometric_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "imaging/pixel_access.h"
#include "platform/format.h"
#include "platform/rounding.h"

namespace tav {

namespace {

template <int Bits>
using TBitsTag = std::integral_constant<int, Bits>;

/// Calls Fn with the picture's bit count as a compile-time constant, so that the pixel
/// loops inside are specialised per layout.
template <class TFn>
void WithBitCount(const TDibGraphic& Picture, TFn&& Fn) {
  switch (ImageFormatBitCount(Picture.ImageFormat())) {
    case 1: Fn(TBitsTag<1>{}); break;
    case 4: Fn(TBitsTag<4>{}); break;
    case 8: Fn(TBitsTag<8>{}); break;
    default: Fn(TBitsTag<24>{}); break;
  }
}

/// Dest becomes a Width x Height picture of Source's format, palette and resolution.
void NewImageLike(const TDibGraphic& Source, TDibGraphic& Dest, int Width, int Height) {
  Dest.NewImage(Width, Height, Source.ImageFormat(), &Source.Palette(), Source.XDotsPerInch(),
                Source.YDotsPerInch());
}

// Rotations by 90 and 270 degrees turn source rows into destination columns. Working on
// bands of source rows keeps the destination writes of one band close together.
constexpr int kRotateBand = 64;

}  // namespace

// --- flips -------------------------------------------------------------------------------

void TFlipHorizontalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  // Making Dest's new picture would free the pixels still to be read.
  if (&Source == &Dest) return Apply(Dest);
  BeginProgress();
  const int width = Source.GetWidth();
  const int height = Source.GetHeight();
  if (width <= 1) {
    Dest.Assign(&Source);
  } else {
    NewImageLike(Source, Dest, width, height);
    WithBitCount(Source, [&](auto bits) {
      constexpr int kBits = decltype(bits)::value;
      for (int y = 0; y < height; ++y) {
        Progress(y, height - 1);
        const std::uint8_t* src = Source.ScanLine(y);
        std::uint8_t* dst = Dest.ScanLine(y);
        for (int x = 0; x < width; ++x) WritePixel<kBits>(dst, width - 1 - x, ReadPixel<kBits>(src, x));
      }
    });
  }
  EndProgress();
}

void TFlipVerticalTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  // Making Dest's new picture would free the pixels still to be read.
  if (&Source == &Dest) return Apply(Dest);
  BeginProgress();
  const int width = Source.GetWidth();
  const int height = Source.GetHeight();
  if (height <= 1) {
    Dest.Assign(&Source);
  } else {
    NewImageLike(Source, Dest, width, height);
    // Progress counts columns. Bands of columns that start on a byte in every layout (8
    // pixels) are copied whole, row by row, and then counted.
    const int bitCount = ImageFormatBitCount(Source.ImageFormat());
    const int bandPixels = std::max(8, (width / 100 + 7) / 8 * 8);
    const std::size_t rowSize = static_cast<std::size_t>(Source.ScanLineSize());
    for (int x0 = 0; x0 < width; x0 += bandPixels) {
      const std::size_t first = static_cast<std::size_t>(x0) * bitCount / 8;
      // The last band takes the rest of the row, padding included.
      const std::size_t end =
          x0 + bandPixels >= width ? rowSize : static_cast<std::size_t>(x0 + bandPixels) * bitCount / 8;
      for (int y = 0; y < height; ++y)
        std::memcpy(Dest.ScanLine(height - 1 - y) + first, Source.ScanLine(y) + first, end - first);
      for (int x = x0; x < std::min(width, x0 + bandPixels); ++x) Progress(x, width - 1);
    }
  }
  EndProgress();
}

// --- rotation ------------------------------------------------------------------------------

namespace {

/// The angle as whole degrees 0..359 when it lies within 0.005 of a whole number (after
/// rounding to three decimals), else -1.
int RightAngle(double Angle) {
  const double rounded = RoundHalfEven(Angle * 1000) / 1000;
  const double whole = RoundHalfEven(rounded);
  if (!(std::fabs(rounded - whole) < 0.005)) return -1;
  double degrees = std::fmod(whole + 360, 360);
  while (degrees < 0) degrees = std::fmod(degrees + 360, 360);
  return static_cast<int>(degrees);
}

}  // namespace

void TRotateTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  // Making Dest's new picture would free the pixels still to be read.
  if (&Source == &Dest) return Apply(Dest);
  // sin and cos of infinity or NaN give NaN, and no picture size follows from that.
  if (!std::isfinite(Angle))
    throw EQuorrantError(Format("Invalid angle for %s: %g", ClassName(), Angle));
  BeginProgress();
  const int width = Source.GetWidth();
  const int height = Source.GetHeight();
  const int rightAngle = RightAngle(Angle);

  if (rightAngle == 0) {
    Dest.Assign(&Source);
  } else if (rightAngle == 90 || rightAngle == 270) {
    NewImageLike(Source, Dest, height, width);
    const bool clockwise = rightAngle == 90;
    WithBitCount(Source, [&](auto bits) {
      constexpr int kBits = decltype(bits)::value;
      const std::uint8_t* rows[kRotateBand];
      for (int y0 = 0; y0 < height; y0 += kRotateBand) {
        const int y1 = std::min(height, y0 + kRotateBand);
        for (int y = y0; y < y1; ++y) rows[y - y0] = Source.ScanLine(y);
        for (int x = 0; x < width; ++x) {
          // 90: Dest(height-1-Y, X) := Source(X, Y); 270: Dest(Y, width-1-X) := Source(X, Y).
          std::uint8_t* dst = Dest.ScanLine(clockwise ? x : width - 1 - x);
          for (int y = y0; y < y1; ++y)
            WritePixel<kBits>(dst, clockwise ? height - 1 - y : y, ReadPixel<kBits>(rows[y - y0], x));
        }
        for (int y = y0; y < y1; ++y) Progress(y, height - 1);
      }
    });
  } else if (rightAngle == 180) {
    NewImageLike(Source, Dest, width, height);
    WithBitCount(Source, [&](auto bits) {
      constexpr int kBits = decltype(bits)::value;
      for (int y = 0; y < height; ++y) {
        Progress(y, height - 1);
        const std::uint8_t* src = Source.ScanLine(y);
        std::uint8_t* dst = Dest.ScanLine(height - 1 - y);
        for (int x = 0; x < width; ++x) WritePixel<kBits>(dst, width - 1 - x, ReadPixel<kBits>(src, x));
      }
    });
  } else {
    const double theta = Angle * std::numbers::pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const int cx = width / 2;
    const int cy = height / 2;
    // The rotated corners give the new size.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const int corners[4][2] = {{0, 0}, {0, height - 1}, {width - 1, height - 1}, {width - 1, 0}};
    for (int k = 0; k < 4; ++k) {
      const double dx = corners[k][0] - cx;
      const double dy = corners[k][1] - cy;
      const double x = RoundHalfEven(dx * c - dy * s + cx);
      const double y = RoundHalfEven(dx * s + dy * c + cy);
      if (k == 0 || x < minX) minX = x;
      if (k == 0 || x > maxX) maxX = x;
      if (k == 0 || y < minY) minY = y;
      if (k == 0 || y > maxY) maxY = y;
    }
    const double newW = maxX - minX + 1;
    const double newH = maxY - minY + 1;
    // Refused here already, so that the casts below stay defined for any angle.
    CheckPictureLimits(static_cast<std::int64_t>(newW), static_cast<std::int64_t>(newH),
                       ImageFormatBitCount(Source.ImageFormat()));
    const int dstW = static_cast<int>(newW);
    const int dstH = static_cast<int>(newH);
    NewImageLike(Source, Dest, dstW, dstH);
    const int ncx = dstW / 2;
    const int ncy = dstH / 2;
    const std::uint32_t background = HasPalette(Dest.ImageFormat())
                                         ? Dest.RgbToPaletteConverter()->GetIndex(BackgroundColor)
                                         : BackgroundColor.Value();
    WithBitCount(Source, [&](auto bits) {
      constexpr int kBits = decltype(bits)::value;
      for (int row = 0; row < dstH; ++row) {
        Progress(row, dstH - 1);
        std::uint8_t* dst = Dest.ScanLine(row);
        const double dy = row - ncy;
        for (int i = 0; i < dstW; ++i) {
          const double dx = i - ncx;
          // Rounded per pixel, not stepped: sums of steps would round differently.
          double sx = RoundHalfEven(dx * c + dy * s + cx);
          double sy = RoundHalfEven(-dx * s + dy * c + cy);
          if (sx == width) sx = width - 1;
          if (sy == height) sy = height - 1;
          if (sx < 0 || sy < 0 || sx >= width || sy >= height)
            WritePixel<kBits>(dst, i, background);
          else
            WritePixel<kBits>(dst, i, ReadPixel<kBits>(Source.ScanLine(static_cast<int>(sy)), static_cast<int>(sx)));
        }
      }
    });
  }
  EndProgress();
}

// --- crop ------------------------------------------------------------------------------------

void TCropTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  // Making Dest's new picture would free the pixels still to be read.
  if (&Source == &Dest) return Apply(Dest);
  const int width = Source.GetWidth();
  const int height = Source.GetHeight();
  BeginProgress();
  std::int64_t left = Left, top = Top, right = Right, bottom = Bottom;
  if (CropMode == TCropMode::cmRemoveBorders) {
    right = std::int64_t{width} - Right;
    bottom = std::int64_t{height} - Bottom;
  }
  if (top >= bottom || left >= right) throw EQuorrantError("Invalid crop parameters");
  // A rectangle that starts before the picture or leaves no pixel of it would read
  // outside the source.
  if (Left < 0 || Left >= width)
    throw EQuorrantError(Format("Invalid crop parameters for %s: Left %d lies outside a picture %d pixels wide",
                                ClassName(), Left, width));
  if (Top < 0 || Top >= height)
    throw EQuorrantError(Format("Invalid crop parameters for %s: Top %d lies outside a picture %d pixels high",
                                ClassName(), Top, height));

  const int newWidth = static_cast<int>(std::min(right - left, std::int64_t{width} - left));
  const int newHeight = static_cast<int>(std::min(bottom - top, std::int64_t{height} - top));
  NewImageLike(Source, Dest, newWidth, newHeight);
  WithBitCount(Source, [&](auto bits) {
    constexpr int kBits = decltype(bits)::value;
    for (int y = 0; y < newHeight; ++y) {
      Progress(y, newHeight - 1);
      const std::uint8_t* src = Source.ScanLine(y + Top);
      std::uint8_t* dst = Dest.ScanLine(y);
      if constexpr (kBits >= 8) {
        std::memcpy(dst, src + static_cast<std::size_t>(Left) * (kBits / 8),
                    static_cast<std::size_t>(newWidth) * (kBits / 8));
      } else {
        for (int x = 0; x < newWidth; ++x) WritePixel<kBits>(dst, x, ReadPixel<kBits>(src, x + Left));
      }
    }
  });
  EndProgress();
}

void ApplyOrientation(TDibGraphic& Graphic, int Orientation) {
  // Rotate clockwise by Angle, then mirror.
  struct TStep {
    double Angle;
    bool FlipHorizontally;
    bool FlipVertically;
  };
  constexpr TStep kSteps[9] = {{0, false, false},   {0, false, false}, {0, true, false},
                               {180, false, false}, {0, false, true},  {-90, false, true},
                               {90, false, false},  {90, false, true}, {270, false, false}};
  const TStep& step = kSteps[Orientation >= 0 && Orientation <= 8 ? Orientation : 0];
  if (step.Angle != 0) {
    TRotateTransform rotate;
    rotate.Angle = step.Angle;
    rotate.Apply(Graphic);
  }
  if (step.FlipHorizontally) TFlipHorizontalTransform().Apply(Graphic);
  if (step.FlipVertically) TFlipVerticalTransform().Apply(Graphic);
}

}  // namespace tav
