// Feeds arbitrary bytes to the JPEG XL reader and to its metadata reader. Errors the code
// raises on purpose are fine; crashes, overreads, hangs, a success without a picture and
// metadata the bytes cannot hold are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TEmbeddedMetadata meta;
  const bool isJxl = tav::TJxlGraphic::ReadEmbeddedMetadata(Data, Size, meta);
  if (!isJxl && !meta.IsEmpty()) std::abort();

  tav::TJxlGraphic jxl;
  jxl.BackgroundColor = tav::MakeRgb(1, 2, 3);
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    jxl.LoadFromStream(stream);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (Size > 0 && jxl.IsEmpty()) std::abort();  // success must leave a picture
  if (Size > 0 && !isJxl) std::abort();          // only files that start as JPEG XL decode
  return 0;
}
