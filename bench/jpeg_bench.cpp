// A photo through the JPEG codec (load into a DIB image, save at quality 80) beside plain
// libjpeg-turbo doing the same work, so the cost of our conversions shows as the gap.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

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

namespace tav {
namespace {

constexpr int kPhotoWidth = 4000;  // 12 megapixels
constexpr int kPhotoHeight = 3000;
constexpr int kSaveQuality = 80;

struct TTurboHandle {
  explicit TTurboHandle(tjhandle Handle) : FHandle(Handle) {
    if (FHandle == nullptr) throw std::runtime_error(tjGetErrorStr2(nullptr));
  }
  ~TTurboHandle() { tjDestroy(FHandle); }
  TTurboHandle(const TTurboHandle&) = delete;
  TTurboHandle& operator=(const TTurboHandle&) = delete;
  operator tjhandle() const { return FHandle; }

 private:
  tjhandle FHandle;
};

void Check(int Result, tjhandle Handle) {
  if (Result != 0) throw std::runtime_error(tjGetErrorStr2(Handle));
}

/// Compresses rows of blue-green-red pixels, top row first, into a JPEG.
std::vector<std::uint8_t> Compress(tjhandle Handle, const std::uint8_t* Bgr, int Width, int Height, int Quality) {
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  Check(tjCompress2(Handle, Bgr, Width, 0, Height, TJPF_BGR, &jpeg, &size, TJSAMP_420, Quality, 0), Handle);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  return bytes;
}

/// A photo-like 12-megapixel JPEG at quality 90: smooth gradients with sensor-like noise,
/// so that the entropy coder has about as much to do as with a camera picture. Made once.
const std::vector<std::uint8_t>& PhotoJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> noise(-12, 12);
    std::uint8_t* p = bgr.data();
    for (int y = 0; y < kPhotoHeight; ++y)
      for (int x = 0; x < kPhotoWidth; ++x) {
        const int base[3] = {x * 255 / kPhotoWidth, y * 255 / kPhotoHeight, ((x + y) / 16) % 256};
        for (int c = 0; c < 3; ++c) *p++ = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
      }
    TTurboHandle compressor(tjInitCompress());
    return Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, 90);
  }();
  return jpeg;
}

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

/// Decompresses the photo into rows of blue-green-red pixels; Flags as tjDecompress2's.
void Decompress(tjhandle Handle, std::vector<std::uint8_t>& Bgr, int Flags) {
  const auto& jpeg = PhotoJpeg();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  Check(tjDecompressHeader3(Handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace), Handle);
  Bgr.resize(static_cast<std::size_t>(width) * height * 3);
  Check(tjDecompress2(Handle, jpeg.data(), jpeg.size(), Bgr.data(), width, 0, height, TJPF_BGR, Flags), Handle);
}

// Flags 0 is libjpeg-turbo's accurate decode; the library our codec goes through decodes
// with the fast integer transform and without smoothing the colour planes, which is the
// second variant.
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
