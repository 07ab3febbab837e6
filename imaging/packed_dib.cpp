// Packed DIBs: a bitmap header, the colour table, then the pixel rows, all in one block
// as the clipboard and drag-and-drop hand them over, and the way back to such a block and
// to a BMP file image. Decoding is DecodeDib's, which checks every size in the header.

#include <cstring>
#include <type_traits>

#include "imaging/dib_decoder.h"
#include "imaging/dib_graphic.h"
#include "imaging/dib_layout.h"
#include "platform/checked_math.h"

namespace tav {

namespace {

constexpr std::int64_t kInfoHeaderSize = sizeof(TBitmapInfoHeader);
constexpr std::int64_t kFileHeaderSize = 14;

template <class T>
void StoreLittleEndian(std::uint8_t* P, T Value) {
  auto v = static_cast<std::make_unsigned_t<T>>(Value);
  for (std::size_t i = 0; i < sizeof(T); ++i) P[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Visits the header fields in their on-disk order.
template <class THeader, class TVisit>
void ForEachHeaderField(THeader& H, TVisit&& Visit) {
  Visit(H.biSize);
  Visit(H.biWidth);
  Visit(H.biHeight);
  Visit(H.biPlanes);
  Visit(H.biBitCount);
  Visit(H.biCompression);
  Visit(H.biSizeImage);
  Visit(H.biXPelsPerMeter);
  Visit(H.biYPelsPerMeter);
  Visit(H.biClrUsed);
  Visit(H.biClrImportant);
}

void StoreHeader(std::uint8_t* P, const TBitmapInfoHeader& H) {
  ForEachHeaderField(H, [&P](const auto& Field) {
    StoreLittleEndian(P, Field);
    P += sizeof(Field);
  });
}

}  // namespace

void TDibGraphic::AssignFromDIBHandle(std::span<const std::uint8_t> Dib) {
  const TDibLayout layout = ReadDibLayout(Dib);
  if (layout.PixelOffset > static_cast<std::int64_t>(Dib.size()))
    throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
  const auto split = static_cast<std::size_t>(layout.PixelOffset);
  DecodeDib(*this, layout, Dib.first(split), Dib.subspan(split));
}

void TDibGraphic::AssignFromDIB(std::span<const std::uint8_t> Dib, std::span<const std::uint8_t> Pixels) {
  DecodeDib(*this, ReadDibLayout(Dib), Dib, Pixels);
}

std::vector<std::uint8_t> TDibGraphic::AsDibHandle() const {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  TBitmapInfoHeader header = FBitmapInfo.BmpHeader;
  const int entries = HasPalette(FImageFormat) ? FPalette.palNumEntries : 0;
  header.biClrUsed = static_cast<std::uint32_t>(entries);

  std::vector<std::uint8_t> dib(static_cast<std::size_t>(kInfoHeaderSize) +
                                4 * static_cast<std::size_t>(entries) + header.biSizeImage);
  std::uint8_t* p = dib.data();
  StoreHeader(p, header);
  p += kInfoHeaderSize;
  for (int k = 0; k < entries; ++k, p += 4) {
    const TPaletteEntry& e = FPalette.palPalEntry[k];
    p[0] = e.peBlue;
    p[1] = e.peGreen;
    p[2] = e.peRed;
    p[3] = 0;
  }
  std::memcpy(p, FBits, header.biSizeImage);
  return dib;
}

void DibToBmpStream(std::vector<std::uint8_t>& Dib, TStream& Stream) {
  const TDibLayout layout = ReadDibLayout(Dib);
  std::uint32_t sizeImage = layout.SizeImage;
  if (layout.Compression == BI_RGB) {
    // Writers may leave biSizeImage 0 for uncompressed rows; the file gets the true size.
    const auto size = CheckedMul(DibScanLineSize(layout.Width, layout.BitCount), layout.Height);
    if (layout.Width <= 0 || !size || *size > UINT32_MAX)
      throw EInvalidGraphic("Invalid bitmap: the width or height is wrong");
    sizeImage = static_cast<std::uint32_t>(*size);
  } else if (sizeImage == 0) {
    throw EQuorrantError("Unsupported HDIB in DibToBmpStream: biSizeImage not set with non RGB bitmap");
  }

  // The pixels follow the header, any masks and the colour table; for the usual 40-byte
  // header that is 54 + 4 x colours from the start of the file.
  const std::int64_t offBits = kFileHeaderSize + layout.PixelOffset;
  const std::int64_t fileSize = offBits + sizeImage;
  if (fileSize > UINT32_MAX) throw EInvalidGraphic("Invalid bitmap: the bitmap is too large for a BMP file");
  if (fileSize - kFileHeaderSize > static_cast<std::int64_t>(Dib.size()))
    throw EInvalidGraphic("Invalid bitmap: the data is shorter than its header says");

  // biSizeImage, where the header has one (not the core header or the shortest OS/2 ones).
  if (layout.HeaderSize >= 24) StoreLittleEndian(Dib.data() + 20, sizeImage);
  std::uint8_t fileHeader[kFileHeaderSize];
  StoreLittleEndian<std::uint16_t>(fileHeader, 0x4D42);  // "BM"
  StoreLittleEndian(fileHeader + 2, static_cast<std::uint32_t>(fileSize));
  StoreLittleEndian<std::uint32_t>(fileHeader + 6, 0);  // two reserved words
  StoreLittleEndian(fileHeader + 10, static_cast<std::uint32_t>(offBits));

  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) memory->SetSize(fileSize);
  Stream.WriteBuffer(fileHeader, kFileHeaderSize);
  Stream.WriteBuffer(Dib.data(), fileSize - kFileHeaderSize);
}

}  // namespace tav
