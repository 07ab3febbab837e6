// The image view rebuilds its displayed picture on every redraw (each resize of the window)
// and only blits it when painting: one redraw of a 24-megapixel photo fitted into a
// 1280 x 800 view, by the canvas's stretching and by the resampler, and one paint. A zoom
// step by hand rebuilds the displayed picture whole, at its new size: one step between 100
// and 125 percent, and one between the highest step and the one below it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdint>

#include "caption/synthetic_bold.h"
#include "imaging/dib_graphic.h"
#include "view/image_scroll_box.h"

namespace tav {
namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

/// A photo-sized picture with detail in both directions.
const TDibGraphic& Photo() {
  static TDibGraphic photo;
  if (photo.IsEmpty()) {
    photo.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < kPhotoHeight; ++y) {
      std::uint8_t* row = photo.ScanLine(y);
      for (int i = 0; i < photo.ScanLineSize(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        row[i] = static_cast<std::uint8_t>(i / 11 + y / 7 + (state >> 29));
      }
    }
  }
  return photo;
}

/// A shown 1280 x 800 view fitting the photo to the page.
class TPhotoView {
 public:
  explicit TPhotoView(bool Interpolated) {
    FView.resize(1280, 800);
    FView.show();
    FView.SetZoomMode(TZoomMode::zmFitToPage);
    FView.ResizeTransform().Interpolated = Interpolated;
    FView.SetGraphic(Photo());
  }
  TImageScrollBox& View() { return FView; }

 private:
  TImageScrollBox FView;
};

void BM_Redraw(benchmark::State& state) {
  TPhotoView photo(state.range(0) != 0);
  for (auto _ : state) {
    photo.View().Redraw(false);
    benchmark::DoNotOptimize(photo.View().DisplayedGraphic().Bits());
  }
  state.counters["width"] = photo.View().DisplayedGraphic().GetWidth();
  state.counters["height"] = photo.View().DisplayedGraphic().GetHeight();
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(1)->ArgName("interpolated")->Unit(benchmark::kMillisecond);

void BM_ZoomStep(benchmark::State& state) {
  TPhotoView photo(false);
  TImageScrollBox& view = photo.View();
  view.ZoomAround(100.0f, view.ZoomAnchor());
  // At the top the next step in is the limit, so stepping out and in again alternates.
  int direction = 1;
  if (state.range(0) != 0) {
    view.ZoomSteps(100, view.ZoomAnchor());
    direction = -1;
  }
  state.counters["from_percent"] = view.ZoomPercent();
  for (auto _ : state) {
    view.ZoomSteps(direction, view.ZoomAnchor());
    direction = -direction;
  }
}
BENCHMARK(BM_ZoomStep)->Arg(0)->Arg(1)->ArgName("at_limit")->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state) {
  TPhotoView photo(false);
  QWidget* viewport = photo.View().viewport();
  // What the backing store receives: the whole client area painted once.
  QImage screen(viewport->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    viewport->render(&screen);
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tav::AllowSyntheticBoldAtEverySize();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
