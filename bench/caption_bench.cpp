// Captioning a 12-megapixel photo with a three-line caption, outside and inside, and with a
// bold one sized to the picture, beside libjpeg-turbo decoding and encoding that photo: the
// composer (placeholders, layout, measuring, rendering, placement) should cost a small
// fraction of the codec's work.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "caption/caption_composer.h"
#include "caption/synthetic_bold.h"
#include "platform/stream.h"
#include "turbo_photo.h"

namespace tav {
namespace {

const char* const kCaption =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
    "{\\colortbl ;\\red153\\green51\\blue0;}"
    "\\pard\\qc\\f0\\fs72\\b Harbour at dawn\\b0\\par"
    "\\fs48\\cf1 %name, %date\\cf0\\par"
    "\\fs36\\i Printed %today\\i0\\par}";

// The same three lines bold throughout, designed for a picture 1000 pixels wide: on the
// 4000-pixel photo they come out at the plain caption's sizes.
const char* const kScaledBoldCaption =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
    "{\\colortbl ;\\red153\\green51\\blue0;}"
    "\\pard\\qc\\f0\\b\\fs18 Harbour at dawn\\par"
    "\\fs12\\cf1 %name, %date\\cf0\\par"
    "\\fs9\\i Printed %today\\i0\\par}";

// The photo as a true-colour picture, decoded once.
const TDibGraphic& Photo() {
  static const TDibGraphic* photo = [] {
    static TDibGraphic picture;
    std::vector<std::uint8_t> bgr;
    TTurboHandle decompressor(tjInitDecompress());
    Decompress(decompressor, bgr, 0);
    picture.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < kPhotoHeight; ++y)
      std::copy_n(bgr.data() + static_cast<std::size_t>(y) * kPhotoWidth * 3, kPhotoWidth * 3, picture.ScanLine(y));
    return &picture;
  }();
  return *photo;
}

TCaptionJob Job(const char* Place, const char* Caption = kCaption, int DesignWidth = 0) {
  TCaptionJob job;
  job.CaptionRtf = Caption;
  job.DesignWidth = DesignWidth;
  job.Place = Place;
  job.VPlace = "Bottom";
  job.HeightText = "0";
  job.Source.TheFilename = "/tmp/Harbour at dawn.jpg";
  job.TheWidth = kPhotoWidth;
  job.TheHeight = kPhotoHeight;
  return job;
}

void BM_CaptionOutside(benchmark::State& State) {
  TCaptionComposer composer;
  TDibGraphic picture;
  for (auto _ : State) {
    State.PauseTiming();
    picture.Assign(&Photo());  // the pristine copy a drawing pass starts from
    State.ResumeTiming();
    composer.ResetPlacement(kPhotoHeight);
    composer.DrawCaption(picture, Job("OutSide"), std::time(nullptr));
    benchmark::DoNotOptimize(picture.Bits());
  }
  State.counters["caption_rows"] = picture.GetHeight() - kPhotoHeight;
}
BENCHMARK(BM_CaptionOutside)->Unit(benchmark::kMillisecond);

void BM_CaptionOutsideScaledBold(benchmark::State& State) {
  TCaptionComposer composer;
  TDibGraphic picture;
  for (auto _ : State) {
    State.PauseTiming();
    picture.Assign(&Photo());
    State.ResumeTiming();
    composer.ResetPlacement(kPhotoHeight);
    composer.DrawCaption(picture, Job("OutSide", kScaledBoldCaption, 1000), std::time(nullptr));
    benchmark::DoNotOptimize(picture.Bits());
  }
  State.counters["caption_rows"] = picture.GetHeight() - kPhotoHeight;
}
BENCHMARK(BM_CaptionOutsideScaledBold)->Unit(benchmark::kMillisecond);

void BM_CaptionInside(benchmark::State& State) {
  TCaptionComposer composer;
  TDibGraphic picture;
  picture.Assign(&Photo());
  for (auto _ : State) {
    composer.ResetPlacement(kPhotoHeight);
    composer.DrawCaption(picture, Job("InSide"), std::time(nullptr));
    benchmark::DoNotOptimize(picture.Bits());
  }
}
BENCHMARK(BM_CaptionInside)->Unit(benchmark::kMillisecond);

// The yardstick: decoding and encoding the same photo with plain libjpeg-turbo.
void BM_TurboDecodeEncode(benchmark::State& State) {
  TTurboHandle decompressor(tjInitDecompress());
  TTurboHandle compressor(tjInitCompress());
  for (auto _ : State) {
    std::vector<std::uint8_t> bgr;
    Decompress(decompressor, bgr, 0);
    const auto jpeg = Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, kSaveQuality);
    benchmark::DoNotOptimize(jpeg.data());
  }
}
BENCHMARK(BM_TurboDecodeEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tav::AllowSyntheticBoldAtEverySize();
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
