#include "imaging/bmp_file.h"

#include <algorithm>

#include "imaging/dib_graphic.h"
#include "imaging/dib_layout.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

}  // namespace

void LoadBmpFile(TDibGraphic& Graphic, std::span<const std::uint8_t> File,
                 const TEmbeddedPictureDecoder& Embedded) {
  if (File.size() < kFileHeaderSize)
    throw EInvalidGraphic("Invalid bitmap: the data is shorter than a bitmap header");
  if (File[0] != 'B' || File[1] != 'M')
    throw EInvalidGraphic("Invalid bitmap: the file does not start with BM");
  const std::span<const std::uint8_t> dib = File.subspan(kFileHeaderSize);
  TDibLayout layout = ReadDibLayout(dib);

  const std::int64_t offBits = Get32(File.data() + 10);
  const std::int64_t pixelStart = offBits - static_cast<std::int64_t>(kFileHeaderSize);
  if (pixelStart < layout.TableOffset) {
    // No usable offset: the pixels follow the declared table, as in a packed DIB.
    if (layout.PixelOffset > static_cast<std::int64_t>(dib.size()))
      throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
    const auto split = static_cast<std::size_t>(layout.PixelOffset);
    DecodeDib(Graphic, layout, dib.first(split), dib.subspan(split), Embedded);
    return;
  }
  if (pixelStart > static_cast<std::int64_t>(dib.size()))
    throw EInvalidGraphic("Invalid bitmap: the pixel data is incomplete");
  // The table ends where the pixels start: shorter than declared (OS/2 1.x files declare
  // none and mean what fits), or longer, with entries the depth never uses.
  layout.TableEntries =
      std::min(layout.TableEntries, (pixelStart - layout.TableOffset) / layout.TableEntrySize);
  const auto split = static_cast<std::size_t>(pixelStart);
  DecodeDib(Graphic, layout, dib.first(split), dib.subspan(split), Embedded);
}

}  // namespace tav
