// A photo through the JPEG codec (load into a DIB image, save at quality 80) beside plain
// libjpeg-turbo doing the same work, so the cost of our conversions shows as the gap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "freeimage/freeimage_bridge.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/jpeg_graphic.h"
#include "platform/stream.h"
#include "turbo_photo.h"

namespace tav {
namespace {

void BindLibrary() {
  static const bool bound = [] {
    std::string error;
    if (!BindFreeImage(error)) throw std::runtime_error(error);
    return true;
  }();
  (void)bound;
}

void SetPixelsProcessed(benchmark::State& State) {
  State.SetItemsProcessed(State.iterations() * kPhotoWidth * kPhotoHeight);
  State.counters["MB_jpeg"] = static_cast<double>(PhotoJpeg().size()) / 1e6;
}

// --- through the codec ---------------------------------------------------------------------

void BM_CodecLoadAndSave(benchmark::State& State) {
  BindLibrary();
  TMemoryStream input(PhotoJpeg());
  for (auto _ : State) {
    input.SetPosition(0);
    TJpegGraphic jpeg;
    jpeg.LoadFromStream(input);
    jpeg.SaveQuality = kSaveQuality;
    TMemoryStream output;
    jpeg.SaveToStream(output);
    benchmark::DoNotOptimize(output.Memory());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_CodecLoadAndSave)->Unit(benchmark::kMillisecond);

void BM_CodecLoad(benchmark::State& State) {
  BindLibrary();
  TMemoryStream input(PhotoJpeg());
  for (auto _ : State) {
    input.SetPosition(0);
    TJpegGraphic jpeg;
    jpeg.LoadFromStream(input);
    benchmark::DoNotOptimize(jpeg.Bits());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_CodecLoad)->Unit(benchmark::kMillisecond);

// The decode alone, with the library's default (fast integer transform, colour planes
// enlarged without smoothing) and with JPEG_ACCURATE, which the codec uses: the gap is
// what accurate pixels cost.
void BM_LibraryLoad(benchmark::State& State) {
  BindLibrary();
  const int flags = static_cast<int>(State.range(0));
  TMemoryStream input(PhotoJpeg());
  for (auto _ : State) {
    input.SetPosition(0);
    TJpegGraphic jpeg;
    LoadWithFreeImage(input, FIF_JPEG, 1, flags, jpeg, {});
    benchmark::DoNotOptimize(jpeg.Bits());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_LibraryLoad)->Arg(JPEG_DEFAULT)->Arg(JPEG_ACCURATE)->Unit(benchmark::kMillisecond);

void BM_CodecSave(benchmark::State& State) {
  BindLibrary();
  TMemoryStream input(PhotoJpeg());
  TJpegGraphic jpeg;
  jpeg.LoadFromStream(input);
  jpeg.SaveQuality = kSaveQuality;
  for (auto _ : State) {
    TMemoryStream output;
    jpeg.SaveToStream(output);
    benchmark::DoNotOptimize(output.Memory());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_CodecSave)->Unit(benchmark::kMillisecond);

// The copy of the DIB image into the library's bitmap that the encoder is given.
void BM_DibIntoBitmap(benchmark::State& State) {
  BindLibrary();
  TMemoryStream input(PhotoJpeg());
  TJpegGraphic photo;
  photo.LoadFromStream(input);
  for (auto _ : State) {
    const TFreeImageBitmap bitmap(DibGraphicToFreeImage(photo, false));
    benchmark::DoNotOptimize(bitmap.get());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_DibIntoBitmap)->Unit(benchmark::kMillisecond);

// --- plain libjpeg-turbo -------------------------------------------------------------------

// Flags 0 is libjpeg-turbo's accurate decode, which our codec asks its library for; the
// second variant is the fast integer transform without smoothing the colour planes.
void BM_TurboLoadAndSave(benchmark::State& State) {
  const int flags = static_cast<int>(State.range(0));
  TTurboHandle decompressor(tjInitDecompress());
  TTurboHandle compressor(tjInitCompress());
  for (auto _ : State) {
    std::vector<std::uint8_t> bgr;
    Decompress(decompressor, bgr, flags);
    const auto jpeg = Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, kSaveQuality);
    TMemoryStream output;
    output.WriteBuffer(jpeg.data(), static_cast<std::int64_t>(jpeg.size()));
    benchmark::DoNotOptimize(output.Memory());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_TurboLoadAndSave)
    ->Arg(0)
    ->Arg(TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
    ->Unit(benchmark::kMillisecond)
    ;

void BM_TurboLoad(benchmark::State& State) {
  const int flags = static_cast<int>(State.range(0));
  TTurboHandle decompressor(tjInitDecompress());
  for (auto _ : State) {
    std::vector<std::uint8_t> bgr;
    Decompress(decompressor, bgr, flags);
    benchmark::DoNotOptimize(bgr.data());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_TurboLoad)
    ->Arg(0)
    ->Arg(TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE)
    ->Unit(benchmark::kMillisecond)
    ;

void BM_TurboSave(benchmark::State& State) {
  TTurboHandle decompressor(tjInitDecompress());
  TTurboHandle compressor(tjInitCompress());
  std::vector<std::uint8_t> bgr;
  Decompress(decompressor, bgr, 0);
  for (auto _ : State) {
    const auto jpeg = Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, kSaveQuality);
    benchmark::DoNotOptimize(jpeg.data());
  }
  SetPixelsProcessed(State);
}
BENCHMARK(BM_TurboSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav
