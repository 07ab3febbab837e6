// Feeds arbitrary bytes to the BMP file reader, with a stand-in for the JPEG and PNG
// codecs. Errors the code raises on purpose are fine; crashes, overreads and a palette
// picture with pixels past its palette are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/bmp_file.h"
#include "imaging/dib_graphic.h"

namespace {

// Embedded pictures are the codecs' business: here they only have to be handed over.
void FakeEmbeddedDecoder(std::uint32_t, std::span<const std::uint8_t> File, tav::TDibGraphic& Graphic) {
  if (File.size() < 4) throw tav::EInvalidGraphic("too short");
  Graphic.NewImage(File[0] % 16 + 1, File[1] % 16 + 1, tav::TImageFormat::ifTrueColor, nullptr, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TDibGraphic dib;
  // Some inputs skip pixels: a background colour that no table has by chance.
  dib.BackgroundColor = tav::MakeRgb(1, 2, 3);
  try {
    tav::LoadBmpFile(dib, std::span(Data, Size), &FakeEmbeddedDecoder);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (dib.IsEmpty()) std::abort();  // success must leave a picture
  const int width = dib.GetWidth();
  const int height = dib.GetHeight();
  if (!tav::HasPalette(dib.ImageFormat()) || std::int64_t{width} * height > (1 << 20)) return 0;
  // Every pixel names an entry of the palette: entries past a short table were added.
  const int entries = dib.Palette().palNumEntries;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dib.GetPaletteIndex(x, y) >= entries) std::abort();
  return 0;
}
