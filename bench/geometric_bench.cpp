// Rotations and flips of a 24-megapixel photo.
#include <benchmark/benchmark.h>

#include "imaging/geometric_transforms.h"

namespace tav {
namespace {

const TDibGraphic& Photo(TImageFormat Format) {
  // One photo per format, indexed by the enum's integer value, made on first request and kept for
  // the rest of the run.
  static TDibGraphic photos[6];
  TDibGraphic& photo = photos[static_cast<int>(Format)];
  if (photo.IsEmpty()) {
    photo.NewImage(6000, 4000, Format, nullptr, 0, 0);
    for (int y = 0; y < photo.GetHeight(); ++y) {
      std::uint8_t* row = photo.ScanLine(y);
      // A byte pattern from column and row that wraps to 0-255: i 20 and y 1 give 267, stored as
      // 11.
      for (int i = 0; i < photo.ScanLineSize(); ++i) row[i] = static_cast<std::uint8_t>(i * 13 + y * 7);
    }
  }
  return photo;
}

void BM_Rotate(benchmark::State& state) {
  // range(0) is the angle in degrees and range(1) the format, as in the Args pairs below.
  const auto format = static_cast<TImageFormat>(state.range(1));
  const TDibGraphic& photo = Photo(format);
  TRotateTransform rotate;
  rotate.Angle = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // A fresh destination on each iteration, so allocating it is part of the timing.
    TDibGraphic dest;
    rotate.ApplyOnDest(photo, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
  state.SetLabel(ImageFormatName(format));
}
// Three right angles in true colour and one in black and white.
BENCHMARK(BM_Rotate)
    ->Args({90, static_cast<int>(TImageFormat::ifTrueColor)})
    ->Args({270, static_cast<int>(TImageFormat::ifTrueColor)})
    ->Args({180, static_cast<int>(TImageFormat::ifTrueColor)})
    ->Args({90, static_cast<int>(TImageFormat::ifBlackWhite)})
    ->Unit(benchmark::kMillisecond);

void BM_FlipVertical(benchmark::State& state) {
  const TDibGraphic& photo = Photo(TImageFormat::ifTrueColor);
  TFlipVerticalTransform flip;
  for (auto _ : state) {
    TDibGraphic dest;
    flip.ApplyOnDest(photo, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
}
BENCHMARK(BM_FlipVertical)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav
