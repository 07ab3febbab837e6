// Feeds arbitrary bytes to the metafile player through TMetaFileGraphic. Errors it raises
// on purpose are fine; crashes, overreads, hangs and huge allocations are not.

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/metafile/metafile_header.h"
#include "codecs/metafile_graphic.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Text records need fonts, so a GUI application on the offscreen platform, made once.
  static int argc = 1;
  static char name[] = "metafile_fuzzer";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;

  // Pictures up to the shared limit are allowed and cost a gigabyte or two; that size says
  // nothing about the player, so large ones are left out to keep runs fast.
  try {
    const auto header = tav::metafile::ReadMetafileHeader(std::span(Data, Size));
    if (std::int64_t{header.Width} * header.Height > (std::int64_t{1} << 22)) return 0;
  } catch (const tav::Exception&) {
  }

  tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
  tav::TMetaFileGraphic graphic;
  try {
    graphic.SingleLoadFromStream(stream, 1);
  } catch (const tav::Exception&) {
  }
  return 0;
}
