// caption --lossless on a 12-megapixel photo against the floor: libjpeg-turbo decoding
// and encoding the same photo at its own quality, in one process. The band is 110 rows
// of white with dark strokes, about what a two-line caption gives.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "bench/turbo_photo.h"
#include "app/lossless/lossless_jpeg.h"

namespace tav {
namespace {

constexpr int kPhotoQuality = 90;  // PhotoJpeg's
constexpr int kBandHeight = 110;

TRgbRows Band() {
  TRgbRows band{kPhotoWidth, kBandHeight, std::vector<std::uint8_t>(std::size_t{kPhotoWidth} * kBandHeight * 3, 0xFF)};
  for (int y = 20; y < 90; ++y)
    for (int x = 1000; x < 3000; ++x)
      if ((x / 3 + y) % 7 == 0) std::fill_n(&band.Pixels[(std::size_t(y) * kPhotoWidth + x) * 3], 3, std::uint8_t{30});
  return band;
}

// The photo cut to a height off the MCU grid, so the joining MCU row is re-encoded.
const std::vector<std::uint8_t>& OffGridPhoto() {
  static const std::vector<std::uint8_t> jpeg = [] {
    TTurboHandle decompressor(tjInitDecompress());
    TTurboHandle compressor(tjInitCompress());
    std::vector<std::uint8_t> bgr;
    Decompress(decompressor, bgr, 0);
    return Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight - 5, kPhotoQuality);
  }();
  return jpeg;
}

void SetCounters(benchmark::State& State) {
  State.SetItemsProcessed(State.iterations() * std::int64_t{kPhotoWidth} * kPhotoHeight);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  State.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Floor(benchmark::State& State) {
  TTurboHandle decompressor(tjInitDecompress());
  TTurboHandle compressor(tjInitCompress());
  for (auto _ : State) {
    std::vector<std::uint8_t> bgr;
    Decompress(decompressor, bgr, 0);
    benchmark::DoNotOptimize(Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, kPhotoQuality).data());
  }
  SetCounters(State);
}

// Arg 0: bottom on the MCU grid; 1: bottom off the grid; 2: top.
void BM_Lossless(benchmark::State& State) {
  const TRgbRows band = Band();
  const std::vector<std::uint8_t>& photo = State.range(0) == 1 ? OffGridPhoto() : PhotoJpeg();
  const bool bottom = State.range(0) != 2;
  for (auto _ : State)
    benchmark::DoNotOptimize(JoinBandLosslessly(photo.data(), photo.size(), band, bottom).data());
  SetCounters(State);
}

// The floor runs first, so the lossless runs' peak includes it: compare with care, or run
// them alone with --benchmark_filter.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lossless)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav

BENCHMARK_MAIN();
