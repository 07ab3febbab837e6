// Feeds arbitrary bytes through the imaging library's load path: the stream procedures of
// the bridge, the header probe, the decode and the conversion into a DIB image, under the
// JPEG, PNG, TIFF, Targa and PNM codecs. The first byte picks the codec (its value modulo
// 5) and how the picture is reached (the quotient's bits): behind a prefix, as the bridge
// reads a picture embedded in a larger stream, and after counting the pages, the second
// page of a TIFF that has one. Errors the code raises on purpose are fine; crashes,
// overreads, hangs, other exceptions, a picture whose rows or palette do not match its
// format and a stream left elsewhere than the codec promises are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ppm_graphic.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/jpeg_damage.h"
#include "freeimage/jpeg_graphic.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tga_graphic.h"
#include "freeimage/tiff_graphic.h"

namespace {

constexpr std::int64_t kPrefixSize = 5;

struct TCodec {
  std::unique_ptr<tav::TDibGraphic> (*Make)();
  bool (*CanRead)(tav::TStream&);
};

template <class T>
TCodec CodecOf() {
  return {[]() -> std::unique_ptr<tav::TDibGraphic> { return std::make_unique<T>(); }, &T::CanRead};
}

const TCodec& PickCodec(std::uint8_t Selector) {
  static const TCodec codecs[] = {CodecOf<tav::TJpegGraphic>(), CodecOf<tav::TPngGraphic>(),
                                  CodecOf<tav::TTiffGraphic>(), CodecOf<tav::TTgaGraphic>(),
                                  CodecOf<tav::TPpmGraphic>()};
  return codecs[Selector % 5];
}

/// What every loaded picture must hold: a size, one of the six formats, rows of the
/// DIB's size that are all readable (the sanitizer checks each byte), a palette no
/// longer than the depth allows.
void Check(const tav::TDibGraphic& Graphic) {
  if (Graphic.IsEmpty() || Graphic.GetWidth() <= 0 || Graphic.GetHeight() <= 0) std::abort();
  const int bitCount = tav::ImageFormatBitCount(Graphic.ImageFormat());
  if (Graphic.BitmapInfo().BmpHeader.biBitCount != bitCount) std::abort();
  if (Graphic.ScanLineSize() != tav::DibScanLineSize(Graphic.GetWidth(), bitCount)) std::abort();
  if (tav::HasPalette(Graphic.ImageFormat()) && Graphic.Palette().palNumEntries > (1 << bitCount)) std::abort();
  unsigned sum = 0;
  for (int y = 0; y < Graphic.GetHeight(); ++y) {
    const std::uint8_t* row = Graphic.ScanLine(y);
    sum += row[0] + row[Graphic.ScanLineSize() - 1];
  }
  // Keeps the reads.
  if (sum == 0xFFFFFFFFu) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool bound = [] {
    std::string error;
    if (!tav::BindFreeImage(error)) std::abort();
    return true;
  }();
  (void)bound;
  // An empty stream empties the picture without an error.
  if (Size < 2) return 0;

  const std::uint8_t selector = Data[0];
  const bool behindPrefix = (selector / 5) & 1;
  const bool secondPage = (selector / 5) & 2;
  const TCodec& codec = PickCodec(selector);

  std::vector<std::uint8_t> bytes(behindPrefix ? kPrefixSize : 0, 0xA5);
  bytes.insert(bytes.end(), Data + 1, Data + Size);
  const std::int64_t start = behindPrefix ? kPrefixSize : 0;
  tav::TMemoryStream stream(std::move(bytes));
  stream.SetPosition(start);

  (void)codec.CanRead(stream);
  if (stream.Position() != start) std::abort();

  std::unique_ptr<tav::TDibGraphic> graphic = codec.Make();
  // As a batch decodes: the damage warnings go to a watch on this thread.
  tav::TJpegDamageWatch watch;
  if (secondPage) {
    // Only the TIFF codec counts pages itself; the others answer 1 and load that.
    const int pages = graphic->GetImageCount(stream);
    if (pages < 0 || stream.Position() != start) std::abort();
    if (pages >= 2) graphic->ImageToLoad = 2;
  }
  try {
    graphic->LoadFromStream(stream);
  } catch (const tav::Exception&) {
    return 0;
  }
  Check(*graphic);
  // A picture read from inside a larger stream leaves the stream at its end.
  if (behindPrefix && stream.Position() != stream.Size()) std::abort();
  return 0;
}
