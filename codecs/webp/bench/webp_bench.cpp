// A 12-megapixel photo through the WebP codec: loading into a DIB image, saving at the
// codec's quality and method, and the encoder's methods 0..6 side by side (time and
// size), which is how the codec's method was chosen. With "--write FILE" the program
// only writes the photo as the codec saves it, for timing the reference decoder on it.
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/turbo_photo.h"
#include "codecs/webp/webp_graphic.h"
#include "platform/stream.h"

namespace tav {
namespace {

// The benchmarks' photo as a picture.
const TWebpGraphic& Photo() {
  static const std::unique_ptr<TWebpGraphic> photo = [] {
    TTurboHandle handle(tjInitDecompress());
    std::vector<std::uint8_t> bgr;
    Decompress(handle, bgr, 0);
    auto graphic = std::make_unique<TWebpGraphic>();
    graphic->NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < kPhotoHeight; ++y)
      std::memcpy(graphic->ScanLine(y), bgr.data() + static_cast<std::size_t>(y) * kPhotoWidth * 3,
                  kPhotoWidth * 3);
    return graphic;
  }();
  return *photo;
}

const std::vector<std::uint8_t>& PhotoWebp() {
  static const std::vector<std::uint8_t> file = [] {
    TWebpGraphic copy;
    copy.Assign(&Photo());
    TMemoryStream out;
    copy.SaveToStream(out);
    return out.TakeBytes();
  }();
  return file;
}

void SetPixels(benchmark::State& State) {
  State.SetItemsProcessed(State.iterations() * kPhotoWidth * kPhotoHeight);
}

void BM_Load(benchmark::State& State) {
  TMemoryStream file(PhotoWebp());
  TWebpGraphic graphic;
  for (auto _ : State) {
    file.SetPosition(0);
    graphic.LoadFromStream(file);
  }
  SetPixels(State);
  State.counters["MB_webp"] = static_cast<double>(PhotoWebp().size()) / 1e6;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Save(benchmark::State& State) {
  TWebpGraphic graphic;
  graphic.Assign(&Photo());
  std::size_t size = 0;
  for (auto _ : State) {
    TMemoryStream out;
    graphic.SaveToStream(out);
    size = static_cast<std::size_t>(out.Size());
  }
  SetPixels(State);
  State.counters["MB_webp"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The encoder at each method, configured as the codec configures it otherwise.
void BM_EncodeMethod(benchmark::State& State) {
  const TWebpGraphic& photo = Photo();
  std::size_t size = 0;
  for (auto _ : State) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = TWebpGraphic::kDefaultQuality;
    config.method = static_cast<int>(State.range(0));
    config.thread_level = 1;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = kPhotoWidth;
    picture.height = kPhotoHeight;
    WebPPictureImportBGR(&picture, photo.ScanLine(0), -photo.ScanLineSize());
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) State.SkipWithError("encoding failed");
    size = writer.size;
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
  }
  SetPixels(State);
  State.counters["MB_webp"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_EncodeMethod)
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    const std::vector<std::uint8_t>& file = tav::PhotoWebp();
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
