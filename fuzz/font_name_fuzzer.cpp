// Feeds arbitrary bytes to the renaming of font families (the bundled fonts are renamed
// before they are registered). An empty answer is fine; crashes and overreads are not.

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/font_family_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  (void)tav::WithFontFamilyName(std::span(Data, Size), u"Fuzzed Family");
  return 0;
}
