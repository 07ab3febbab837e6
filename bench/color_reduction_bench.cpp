// Palette optimization and quantize+dither of a 24-megapixel photo.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/color_reduction.h"

namespace tav {
namespace {

/// Smooth gradients with deterministic noise of +-16 per component: many colours, like a
/// photograph, and the same picture on every run.
const TDibGraphic& Photo() {
  static TDibGraphic photo;
  if (photo.IsEmpty()) {
    constexpr int kWidth = 6000, kHeight = 4000;
    photo.NewImage(kWidth, kHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    std::uint32_t state = 2463534242u;
    const auto noise = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return static_cast<int>(state & 31) - 16;
    };
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* p = photo.ScanLine(y);
      for (int x = 0; x < kWidth; ++x, p += 3) {
        p[0] = clamp(64 + y * 160 / kHeight + noise());              // blue
        p[1] = clamp((x + y) * 255 / (kWidth + kHeight) + noise());  // green
        p[2] = clamp(x * 255 / kWidth + noise());                    // red
      }
    }
  }
  return photo;
}

void BM_BuildOptimizedPalette(benchmark::State& state) {
  const TDibGraphic& photo = Photo();
  for (auto _ : state) {
    TMaxLogPalette palette{};
    std::int8_t lastPercent = -1;
    BuildOptimizedPalette(photo, palette, 256, lastPercent, nullptr);
    benchmark::DoNotOptimize(palette);
  }
}
BENCHMARK(BM_BuildOptimizedPalette)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QuantizeAndDither256(benchmark::State& state) {
  const TDibGraphic& photo = Photo();
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifColor256;
  for (auto _ : state) {
    TDibGraphic dest;
    transform.ApplyOnDest(photo, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
}
BENCHMARK(BM_QuantizeAndDither256)->Unit(benchmark::kMillisecond)->Iterations(2);

// The diffusion alone: with two palette entries the nearest-entry search costs little.
void BM_DitherBlackWhite(benchmark::State& state) {
  const TDibGraphic& photo = Photo();
  TImageFormatTransform transform;
  transform.ImageFormat = TImageFormat::ifBlackWhite;
  for (auto _ : state) {
    TDibGraphic dest;
    transform.ApplyOnDest(photo, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
}
BENCHMARK(BM_DitherBlackWhite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tav
