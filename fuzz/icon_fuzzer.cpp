// Feeds arbitrary bytes to the icon reader (Qt's icon handler behind our entry choice).
// Errors raised on purpose are fine; crashes, overreads, hangs, huge allocations, and a
// loaded picture that is empty or not true colour are not.

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/icon_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static int argc = 1;
  static char name[] = "icon_fuzzer";
  static char* argv[] = {name, nullptr};
  static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  (void)offscreen;

  tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
  tav::TIconGraphic icon;
  try {
    icon.SingleLoadFromStream(stream, 1);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (icon.IsEmpty() || icon.ImageFormat() != tav::TImageFormat::ifTrueColor) std::abort();
  return 0;
}
