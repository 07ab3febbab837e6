// Costs of the DIB image operations every captioned photo goes through.
#include <benchmark/benchmark.h>

#include <cstring>

#include "imaging/bitmap32.h"
#include "imaging/dib_graphic.h"

namespace tav {
namespace {

// Sizes shared by the benchmarks below; in true colour each row is 18000 bytes.
constexpr int kPhotoWidth = 6000;   // a 24-megapixel photo
constexpr int kPhotoHeight = 4000;
// Rows added below the photo for an outside caption.
constexpr int kCaptionHeight = 200;
// Fills the caption's background and is set as its transparent colour in MakeCaption.
constexpr TColorRef kKeyColor = 0x423478;

void FillGradient(TDibGraphic& Dib) {
  for (int y = 0; y < Dib.GetHeight(); ++y) {
    std::uint8_t* row = Dib.ScanLine(y);
    // Every byte, palette index or colour component alike, comes from its column and row and wraps
    // to 0-255: i 40 and y 3 give 283, stored as 27.
    for (int i = 0; i < Dib.ScanLineSize(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y);
  }
}

// A caption bitmap: key colour with a few text-like dark strokes.
TBitmap32 MakeCaption(int Width, int Height) {
  TBitmap32 caption(Width, Height);
  caption.Fill(kKeyColor);
  // Strokes on every third row from 20 to Height-21 and every fifth column, leaving 20 rows of key
  // colour above and below.
  for (int y = 20; y < Height - 20; y += 3)
    for (int x = 0; x < Width; x += 5) caption.ScanLine(y)[x] = 0xFF202020;
  caption.SetTransparent(true);
  caption.TransparentColor = kKeyColor;
  return caption;
}

void BM_NewImageTrueColor(benchmark::State& state) {
  for (auto _ : state) {
    TDibGraphic dib;
    dib.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    benchmark::DoNotOptimize(dib.Bits());
  }
}
BENCHMARK(BM_NewImageTrueColor)->Unit(benchmark::kMillisecond);

void BM_FillPalette(benchmark::State& state) {
  TDibGraphic dib;
  dib.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifColor256, nullptr, 0, 0);
  // The picture is made once outside the loop, so only Fill on a 256-colour picture is timed.
  for (auto _ : state) dib.Fill(MakeRgb(200, 100, 50));
}
BENCHMARK(BM_FillPalette)->Unit(benchmark::kMillisecond);

// The outside placement: copy the photo 1:1 into a taller picture, then draw the caption.
void BM_OutsidePlacement(benchmark::State& state) {
  // The format is the benchmark argument, so the same body runs once in true colour and once in
  // 256 colours.
  const auto format = static_cast<TImageFormat>(state.range(0));
  TDibGraphic photo;
  photo.NewImage(kPhotoWidth, kPhotoHeight, format, nullptr, 0, 0);
  FillGradient(photo);
  const TBitmap32 caption = MakeCaption(kPhotoWidth, kCaptionHeight);
  for (auto _ : state) {
    TDibGraphic picture;
    picture.NewImage(kPhotoWidth, kPhotoHeight + kCaptionHeight, format, &photo.Palette(), 0, 0);
    TCanvas& canvas = *picture.Canvas();
    canvas.Pen.Color = clWhite;
    canvas.Brush.Color = clWhite;
    // Whole picture white first: the photo then covers the top rows, and the white shows wherever
    // the caption's key colour is transparent.
    canvas.Rectangle(0, 0, kPhotoWidth, kPhotoHeight + kCaptionHeight);
    // Source and destination are both 6000 x 4000, so this stretch copies without scaling.
    canvas.StretchDIBits(0, 0, kPhotoWidth, kPhotoHeight, 0, 0, kPhotoWidth, kPhotoHeight, photo.Bits(),
                         photo.BitmapInfo());
    // The caption goes into the added rows, starting just below the photo.
    canvas.Draw(0, kPhotoHeight, caption);
    benchmark::DoNotOptimize(picture.Bits());
  }
  state.SetLabel(ImageFormatName(format));
}
BENCHMARK(BM_OutsidePlacement)
    ->Arg(static_cast<int>(TImageFormat::ifTrueColor))
    ->Arg(static_cast<int>(TImageFormat::ifColor256))
    ->Unit(benchmark::kMillisecond);

// A decoded photo made taller at its bottom for an outside caption, as the batch does.
void BM_AddRowsAtBottom(benchmark::State& state) {
  for (auto _ : state) {
    TDibGraphic picture;
    picture.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
    // Every byte of the pixel buffer is written, as a decoder would, before AddRows adds the
    // caption's 200 rows.
    std::memset(picture.Bits(), 0x80, picture.BitmapInfo().BmpHeader.biSizeImage);  // the decoder's rows
    picture.AddRows(kCaptionHeight, false);
    benchmark::DoNotOptimize(picture.Bits());
  }
}
BENCHMARK(BM_AddRowsAtBottom)->Unit(benchmark::kMillisecond);

// For comparison: the least any full-picture pass can cost, one memcpy of the photo.
void BM_MemcpyPhoto(benchmark::State& state) {
  TDibGraphic photo;
  photo.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
  TDibGraphic copy;
  copy.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (auto _ : state) {
    // The whole pixel buffer as sized by biSizeImage, with no per-row work.
    std::memcpy(copy.Bits(), photo.Bits(), photo.BitmapInfo().BmpHeader.biSizeImage);
    benchmark::DoNotOptimize(copy.Bits());
  }
}
BENCHMARK(BM_MemcpyPhoto)->Unit(benchmark::kMillisecond);

void BM_StretchHalftoneToScreen(benchmark::State& state) {
  TDibGraphic photo;
  photo.NewImage(kPhotoWidth, kPhotoHeight, TImageFormat::ifTrueColor, nullptr, 0, 0);
  FillGradient(photo);
  TDibGraphic view;
  view.NewImage(1500, 1000, TImageFormat::ifTrueColor, nullptr, 0, 0);
  // The photo shrinks by 4 in both directions here (6000 to 1500, 4000 to 1000).
  view.Canvas()->StretchMode = TStretchMode::smHalftone;
  for (auto _ : state)
    view.Canvas()->StretchDIBits(0, 0, 1500, 1000, 0, 0, kPhotoWidth, kPhotoHeight, photo.Bits(),
                                 photo.BitmapInfo());
}
BENCHMARK(BM_StretchHalftoneToScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tav
