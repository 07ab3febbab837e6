// The image view rebuilds its zoomed display with these on every redraw: a 24-megapixel
// photo reduced to 1000 pixels wide, by the canvas's stretching and by the resampler, and a
// scanned black-and-white page reduced to greys.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/dib_graphic.h"
#include "imaging/resize_transform.h"

namespace tav {
namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 667;

/// Pixels that change along both axes and between neighbours, like a photo's detail.
void FillPhoto(TDibGraphic& Dib) {
  std::uint32_t state = 12345;
  for (int y = 0; y < Dib.GetHeight(); ++y) {
    std::uint8_t* row = Dib.ScanLine(y);
    for (int i = 0; i < Dib.ScanLineSize(); ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<std::uint8_t>(i / 7 + y / 5 + (state >> 28));
    }
  }
}

const TDibGraphic& Photo(TImageFormat Format) {
  static TDibGraphic photos[2];
  TDibGraphic& photo = photos[Format == TImageFormat::ifTrueColor ? 0 : 1];
  if (photo.IsEmpty()) {
    photo.NewImage(kPhotoWidth, kPhotoHeight, Format, nullptr, 0, 0);
    FillPhoto(photo);
  }
  return photo;
}

void BM_ResizeStretchHalftone(benchmark::State& state) {
  const TDibGraphic& photo = Photo(TImageFormat::ifTrueColor);
  TResizeTransform transform;
  transform.Width = kViewWidth;
  transform.Height = kViewHeight;
  TDibGraphic view;
  for (auto _ : state) {
    transform.ApplyOnDest(photo, view);
    benchmark::DoNotOptimize(view.Bits());
  }
}
BENCHMARK(BM_ResizeStretchHalftone)->Unit(benchmark::kMillisecond);

void BM_ResizeInterpolated(benchmark::State& state) {
  const TDibGraphic& photo = Photo(TImageFormat::ifTrueColor);
  TResizeTransform transform;
  transform.Width = kViewWidth;
  transform.Height = kViewHeight;
  transform.Interpolated = true;
  transform.Filter = static_cast<TInterpolationFilter>(state.range(0));
  TDibGraphic view;
  for (auto _ : state) {
    transform.ApplyOnDest(photo, view);
    benchmark::DoNotOptimize(view.Bits());
  }
}
BENCHMARK(BM_ResizeInterpolated)
    ->Arg(static_cast<int>(TInterpolationFilter::ifTriangle))
    ->Arg(static_cast<int>(TInterpolationFilter::ifLanczos3))
    ->ArgName("filter")
    ->Unit(benchmark::kMillisecond);

void BM_ResizeAntiAlias(benchmark::State& state) {
  const TDibGraphic& page = Photo(TImageFormat::ifBlackWhite);
  TAntiAliasTransform transform;
  transform.Width = kViewWidth;
  transform.Height = kViewHeight;
  TDibGraphic view;
  for (auto _ : state) {
    transform.ApplyOnDest(page, view);
    benchmark::DoNotOptimize(view.Bits());
  }
}
BENCHMARK(BM_ResizeAntiAlias)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav
