/*
 * Loads BMP pictures for TBmpGraphic and recognises them from their first bytes.
 * SingleLoadFromStream refuses oversized input, takes the remaining bytes without copying when the
 * stream is a TMemoryStream, and passes them to LoadBmpFile. It also passes DecodeEmbeddedPicture,
 * which LoadBmpFile calls for JPEG or PNG data held inside the bitmap.
 */
#include "codecs/bmp_graphic.h"

#include <array>
#include <optional>
#include <vector>

#include "freeimage/jpeg_graphic.h"
#include "freeimage/png_graphic.h"
#include "imaging/bmp_file.h"
#include "imaging/image_format.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

namespace {

// A BMP file with a JPEG or PNG inside hands those bytes to our codec for that format.
void DecodeEmbeddedPicture(std::uint32_t Compression, std::span<const std::uint8_t> File,
                           TDibGraphic& Graphic) {
  // Any compression other than BI_JPEG is decoded as PNG.
  std::unique_ptr<TDibGraphic> codec;
  if (Compression == BI_JPEG)
    codec = std::make_unique<TJpegGraphic>();
  else
    codec = std::make_unique<TPngGraphic>();
  // The inner codec gets the same background settings, so an embedded picture is filled the same
  // way as a plain bitmap.
  codec->BackgroundColor = Graphic.BackgroundColor;
  codec->OverwriteFileBackground = Graphic.OverwriteFileBackground;
  TMemoryStream stream(std::vector<std::uint8_t>(File.begin(), File.end()));
  codec->LoadFromStream(stream);
  // An embedded picture that decodes to nothing is reported as incomplete pixel data instead of
  // leaving an empty graphic.
  if (codec->IsEmpty()) throw EInvalidGraphic("Invalid bitmap: the pixel data is incomplete");
  Graphic.Assign(codec.get());
}

}  // namespace

void TBmpGraphic::SingleLoadFromStream(TStream& Stream, int) {
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  const std::int64_t remaining = Stream.Size() - Stream.Position();
  // The largest picture allowed, with room for the headers and a colour table.
  if (remaining > kMaxPictureBytes + (std::int64_t{1} << 20))
    throw EOutOfResources(
        Format("The picture file is too large: it has more than %d MiB", kMaxPictureBytes >> 20));
  // The workflow hands over the file's bytes in memory: decode them where they are.
  std::span<const std::uint8_t> file;
  std::vector<std::uint8_t> copy;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    file = std::span(memory->Memory() + memory->Position(),
                     static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0)));
    // Moving to the end leaves the stream consumed, just as the copying branch leaves it after
    // Read.
    memory->Seek(0, TSeekOrigin::soEnd);
  } else {
    copy.resize(static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0)));
    // Shrinking to the count actually read means a short read yields a smaller span and never
    // stale zero bytes.
    copy.resize(static_cast<std::size_t>(Stream.Read(copy.data(), static_cast<std::int64_t>(copy.size()))));
    file = copy;
  }
  percent = ReportProgress(this, 25, 0, percent, 100, OnReadWriteProgress);
  LoadBmpFile(*this, file, &DecodeEmbeddedPicture);
  percent = ReportProgress(this, 90, 0, percent, 100, OnReadWriteProgress);
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

bool TBmpGraphic::CanRead(TStream& Stream) {
  const std::int64_t start = Stream.Position();
  std::array<std::uint8_t, 18> head{};
  const std::int64_t got = Stream.Read(head.data(), static_cast<std::int64_t>(head.size()));
  // The position is restored whether or not the bytes match, so the next format check reads from
  // the same start.
  Stream.SetPosition(start);
  // The 18 bytes are the 14-byte file header plus the 4-byte size of the header that follows it at
  // offset 14.
  if (got != static_cast<std::int64_t>(head.size()) || head[0] != 'B' || head[1] != 'M') return false;
  const std::uint32_t headerSize = Get32(head.data() + 14);
  // A size of 12 is the core header; any other size from 16 to 4096 is accepted.
  return headerSize == 12 || (headerSize >= 16 && headerSize <= 4096);
}

}  // namespace tav
