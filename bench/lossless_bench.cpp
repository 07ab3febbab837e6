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

// The photo cut to Height rows.
std::vector<std::uint8_t> CutPhoto(int Height) {
  TTurboHandle decompressor(tjInitDecompress());
  TTurboHandle compressor(tjInitCompress());
  std::vector<std::uint8_t> bgr;
  Decompress(decompressor, bgr, 0);
  return Compress(compressor, bgr.data(), kPhotoWidth, Height, kPhotoQuality);
}

// Off the 4:2:0 MCU grid by 11 rows, so the joining MCU row is re-encoded.
const std::vector<std::uint8_t>& OffGridPhoto() {
  static const std::vector<std::uint8_t> jpeg = CutPhoto(kPhotoHeight - 5);
  return jpeg;
}

// On the 4:2:0 MCU grid, so the photo's bytes are copied unread.
const std::vector<std::uint8_t>& OnGridPhoto() {
  static const std::vector<std::uint8_t> jpeg = CutPhoto(kPhotoHeight / 16 * 16);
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

// Arg 0: bottom, the photo as it is (3000 rows, 8 off the 4:2:0 grid); 1: bottom, 11 off
// the grid; 2: top; 3: bottom on the grid, the photo's bytes copied unread.
void BM_Lossless(benchmark::State& State) {
  const TRgbRows band = Band();
  const std::vector<std::uint8_t>& photo =
      State.range(0) == 1 ? OffGridPhoto() : State.range(0) == 3 ? OnGridPhoto() : PhotoJpeg();
  const bool bottom = State.range(0) != 2;
  const TJoinPath expected = State.range(0) == 3 ? TJoinPath::Unread : TJoinPath::Coefficients;
  for (auto _ : State) {
    TJoinPath path;
    benchmark::DoNotOptimize(JoinBandLosslessly(photo.data(), photo.size(), band, bottom, &path).Head.data());
    if (path != expected) State.SkipWithError("the join took another path");
  }
  SetCounters(State);
}

// What the unread path approaches: the file copied in memory.
void BM_CopyPhoto(benchmark::State& State) {
  const std::vector<std::uint8_t>& photo = OnGridPhoto();
  for (auto _ : State) {
    std::vector<std::uint8_t> copy(photo);
    benchmark::DoNotOptimize(copy.data());
  }
  SetCounters(State);
}

// The floor runs first, so the lossless runs' peak includes it: compare with care, or run
// them alone with --benchmark_filter.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lossless)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav

BENCHMARK_MAIN();
