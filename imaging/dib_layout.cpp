#include "imaging/dib_layout.h"

#include "platform/byte_order.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

constexpr std::int64_t kCoreHeaderSize = 12;
constexpr std::int64_t kInfoHeaderSize = 40;
// Windows headers from 52 bytes on carry the red, green and blue masks at offset 40, from
// 56 bytes on the alpha mask at 52.
constexpr std::int64_t kHeaderWithMasksSize = 52;
constexpr std::int64_t kHeaderWithAlphaMaskSize = 56;
constexpr std::int64_t kLargestOs2HeaderSize = 64;

// OS/2 2.x headers may stop after any field from the bit count on; 40, 52 and 56 bytes
// are the Windows sizes in that range.
bool IsOs2Header(std::int64_t Size) {
  return Size >= 16 && Size <= kLargestOs2HeaderSize && Size != kInfoHeaderSize &&
         Size != kHeaderWithMasksSize && Size != kHeaderWithAlphaMaskSize;
}

std::uint32_t Field32(std::span<const std::uint8_t> Header, std::int64_t At) {
  return At + 4 <= static_cast<std::int64_t>(Header.size()) ? Get32(Header.data() + At) : 0;
}

}  // namespace

TDibLayout ReadDibLayout(std::span<const std::uint8_t> Info) {
  const auto available = static_cast<std::int64_t>(Info.size());
  if (available < kCoreHeaderSize)
    throw EInvalidGraphic("Invalid bitmap: the data is shorter than a bitmap header");
  TDibLayout l;
  l.HeaderSize = Get32(Info.data());
  if (l.HeaderSize < kCoreHeaderSize || (l.HeaderSize > kCoreHeaderSize && l.HeaderSize < 16) ||
      l.HeaderSize > available)
    throw EInvalidGraphic("Invalid bitmap: the header size is wrong");
  const auto header = Info.first(static_cast<std::size_t>(l.HeaderSize));
  const std::uint8_t* p = header.data();

  if (l.IsCoreHeader()) {
    // 16-bit unsigned sides: never top-down.
    l.Width = Get16(p + 4);
    l.Height = Get16(p + 6);
    l.BitCount = Get16(p + 10);
    l.TableEntrySize = 3;
  } else {
    l.Width = static_cast<std::int32_t>(Get32(p + 4));
    const auto height = static_cast<std::int32_t>(Get32(p + 8));
    l.TopDown = height < 0;
    l.Height = l.TopDown ? -std::int64_t{height} : height;
    l.BitCount = Get16(p + 14);
    l.Compression = Field32(header, 16);
    l.SizeImage = Field32(header, 20);
    l.XPelsPerMeter = static_cast<std::int32_t>(Field32(header, 24));
    l.YPelsPerMeter = static_cast<std::int32_t>(Field32(header, 28));
  }
  // OS/2 2.x numbers 3 and 4 are Huffman 1D and RLE24, not bit fields and JPEG.
  if (IsOs2Header(l.HeaderSize) && l.Compression > BI_RLE4) l.Compression = kUnknownCompression;
  const std::uint32_t clrUsed = l.IsCoreHeader() ? 0 : Field32(header, 32);

  // Masks: inside a long Windows header, else right after a 40-byte one.
  const bool bitfields = l.Compression == BI_BITFIELDS || l.Compression == BI_ALPHABITFIELDS;
  std::int64_t maskBytes = 0;
  if (bitfields && l.HeaderSize < kHeaderWithMasksSize)
    maskBytes = l.Compression == BI_ALPHABITFIELDS ? 16 : 12;
  l.TableOffset = l.HeaderSize + maskBytes;
  if (bitfields) {
    if (l.TableOffset > available) throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
    const std::uint8_t* m = Info.data() + kInfoHeaderSize;
    const bool hasAlpha = l.HeaderSize >= kHeaderWithAlphaMaskSize || maskBytes == 16;
    l.Masks = {Get32(m), Get32(m + 4), Get32(m + 8), hasAlpha ? Get32(m + 12) : 0};
  } else if (l.BitCount == 16) {
    l.Masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else {
    l.Masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
  }

  // The table holds biClrUsed entries, or all 2^bits when that is 0 for a palette bitmap;
  // a true-colour bitmap may still carry a (display) table before its pixels, and an
  // embedded JPEG or PNG (bit count 0) has none.
  l.TableEntries = clrUsed;
  if (clrUsed == 0 && l.BitCount >= 1 && l.BitCount <= 8) l.TableEntries = std::int64_t{1} << l.BitCount;
  l.PixelOffset = l.TableOffset + l.TableEntrySize * l.TableEntries;
  return l;
}

}  // namespace tav
