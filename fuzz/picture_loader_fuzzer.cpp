// Feeds arbitrary bytes to the platform picture loader under several extensions: Qt's
// image readers behind our format choice, then the bitmap import. Errors raised on
// purpose are fine; crashes, overreads, hangs and huge allocations are not, nor a
// picture that loads with a size or format the import cannot give.

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "view/platform_picture_loader.h"

namespace {

void Check(const tav::TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) std::abort();
  if (Graphic.GetWidth() <= 0 || Graphic.GetHeight() <= 0) std::abort();
  if (Graphic.ImageFormat() == tav::TImageFormat::ifGray16 ||
      Graphic.ImageFormat() == tav::TImageFormat::ifGray256)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static int argc = 1;
  static char name[] = "picture_loader_fuzzer";
  static char* argv[] = {name, nullptr};
  static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  (void)offscreen;

  const std::vector<std::uint8_t> bytes(Data, Data + Size);
  // Multi-loading formats read every frame in one pass; the others one picture.
  for (const char* extension : {".bmp", ".gif", ".png", ".jpg", ".tga", ".tif", ".webp", ".ppm", ".xpm"}) {
    tav::TMemoryStream stream(bytes);
    tav::TPlatformPictureGraphic graphic(extension);
    graphic.MultiLoad = true;
    try {
      graphic.LoadFromStream(stream);
    } catch (const tav::Exception&) {
      continue;
    }
    if (Size == 0) continue;
    Check(graphic);
    for (int frame = 1; frame <= graphic.FrameCount(); ++frame) Check(graphic.GetFrame(frame));
  }
  return 0;
}
