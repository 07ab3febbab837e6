// Packed DIBs: a BITMAPINFOHEADER, the colour table, then the pixel rows, all in one
// block as the clipboard and drag-and-drop hand them over. The block comes from other
// programs, so every size in its header is checked against the block before use.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"
#include "platform/checked_math.h"

namespace tav {

namespace {

constexpr std::int64_t kInfoHeaderSize = sizeof(TBitmapInfoHeader);
constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kMaskBytes = 12;
// Headers from 52 bytes on (V2 to V5) carry the channel masks at offset 40.
constexpr std::int64_t kHeaderWithMasksSize = 52;
// A 2-byte RLE run paints at most 255 pixels, but line ends and deltas skip pixels for
// free, so sparse pictures expand further. Eight times the run limit still ties the
// picture a block may claim to the block's size.
constexpr std::int64_t kRleMaxPixelsPerByte = 255 * 8;

template <class T>
T LoadLittleEndian(const std::uint8_t* P) {
  std::make_unsigned_t<T> v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(P[i]) << (8 * i);
  return static_cast<T>(v);
}

template <class T>
void StoreLittleEndian(std::uint8_t* P, T Value) {
  auto v = static_cast<std::make_unsigned_t<T>>(Value);
  for (std::size_t i = 0; i < sizeof(T); ++i) P[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Visits the header fields in their on-disk order, so reading and writing share one list.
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

TBitmapInfoHeader LoadHeader(const std::uint8_t* P) {
  TBitmapInfoHeader h;
  ForEachHeaderField(h, [&P](auto& Field) {
    Field = LoadLittleEndian<std::remove_reference_t<decltype(Field)>>(P);
    P += sizeof(Field);
  });
  return h;
}

void StoreHeader(std::uint8_t* P, const TBitmapInfoHeader& H) {
  ForEachHeaderField(H, [&P](const auto& Field) {
    StoreLittleEndian(P, Field);
    P += sizeof(Field);
  });
}

/// Where the parts of a packed DIB lie, in bytes from its start. Only the header is known
/// to lie inside the block; the offsets after it are unchecked.
struct TDibLayout {
  TBitmapInfoHeader Header;
  std::int64_t TableOffset = 0;   ///< after the header and any masks that follow it
  std::int64_t TableEntries = 0;  ///< colour-table entries stored in the block
  std::int64_t PixelOffset = 0;
};

TDibLayout ReadLayout(std::span<const std::uint8_t> Dib) {
  if (static_cast<std::int64_t>(Dib.size()) < kInfoHeaderSize)
    throw EInvalidGraphic("Invalid bitmap: the data is shorter than a bitmap header");
  TDibLayout layout;
  TBitmapInfoHeader& h = layout.Header;
  h = LoadHeader(Dib.data());
  // Longer headers (V4, V5) start like the 40-byte one; the colour table follows them.
  if (h.biSize < kInfoHeaderSize || h.biSize > Dib.size())
    throw EInvalidGraphic("Invalid bitmap: the header size is wrong");
  const bool masksAfterHeader = h.biCompression == BI_BITFIELDS && h.biSize < kHeaderWithMasksSize;
  layout.TableOffset = std::int64_t{h.biSize} + (masksAfterHeader ? kMaskBytes : 0);
  // The table holds biClrUsed entries, or all 2^bits when that is 0 for a palette bitmap;
  // a true-colour bitmap may still carry a (display) table before its pixels.
  layout.TableEntries = h.biClrUsed;
  if (h.biClrUsed == 0 && h.biBitCount <= 8) layout.TableEntries = std::int64_t{1} << h.biBitCount;
  layout.PixelOffset = layout.TableOffset + 4 * layout.TableEntries;
  return layout;
}

// --- channel masks of 16- and 32-bit pixels --------------------------------------------

/// Extracts one colour channel of a masked pixel and scales it to 0..255.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::array<std::uint8_t, 256> Levels{};

  explicit TChannel(std::uint32_t ChannelMask) : Mask(ChannelMask) {
    if (Mask == 0) return;  // an absent channel reads as 0
    Shift = std::countr_zero(Mask);
    int bits = std::bit_width(Mask >> Shift);
    // Channels wider than 8 bits keep their top 8 bits.
    if (bits > 8) {
      Shift += bits - 8;
      bits = 8;
    }
    // Full scale maps to 255 exactly (5 bits: 31 -> 255), rounding to the nearest level.
    const std::uint32_t top = (std::uint32_t{1} << bits) - 1;
    for (std::uint32_t v = 0; v <= top; ++v)
      Levels[v] = static_cast<std::uint8_t>((v * 255 * 2 + top) / (2 * top));
  }

  std::uint8_t operator()(std::uint32_t Pixel) const { return Levels[((Pixel & Mask) >> Shift) & 0xFF]; }
};

/// Red, green and blue masks of a 16- or 32-bit bitmap.
std::array<std::uint32_t, 3> ChannelMasks(const TDibLayout& Layout, std::span<const std::uint8_t> Dib) {
  const TBitmapInfoHeader& h = Layout.Header;
  if (h.biCompression == BI_BITFIELDS) {
    // Inside a long header, else right after the 40 bytes; ReadLayout and the pixel-data
    // check have made sure the block holds them.
    const std::uint8_t* p = Dib.data() + kInfoHeaderSize;
    return {LoadLittleEndian<std::uint32_t>(p), LoadLittleEndian<std::uint32_t>(p + 4),
            LoadLittleEndian<std::uint32_t>(p + 8)};
  }
  if (h.biBitCount == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

template <int kBytesPerPixel>
void DecodeMaskedRow(const std::uint8_t* Src, std::uint8_t* Dst, std::int64_t Width, const TChannel& Red,
                     const TChannel& Green, const TChannel& Blue) {
  using TPixel = std::conditional_t<kBytesPerPixel == 2, std::uint16_t, std::uint32_t>;
  for (std::int64_t x = 0; x < Width; ++x, Src += kBytesPerPixel, Dst += 3) {
    const std::uint32_t pixel = LoadLittleEndian<TPixel>(Src);
    Dst[0] = Blue(pixel);
    Dst[1] = Green(pixel);
    Dst[2] = Red(pixel);
  }
}

// --- run-length decoding ----------------------------------------------------------------

void SetNibble(std::uint8_t* Row, std::int64_t X, unsigned Value) {
  std::uint8_t& b = Row[X >> 1];
  b = (X & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (Value & 0x0F))
              : static_cast<std::uint8_t>((b & 0x0F) | (Value << 4));
}

/// Decodes BI_RLE8 or BI_RLE4 data into bottom-up rows of 8 or 4 bits. Runs are cut at
/// the row end; pixels no code reaches keep index 0. A stream that ends early or says
/// something impossible just stops: what was decoded stays.
void DecodeRle(std::span<const std::uint8_t> Src, std::uint8_t* Bits, std::int64_t RowSize,
               std::int64_t Width, std::int64_t Height, bool FourBit) {
  const std::size_t n = Src.size();
  std::size_t i = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  while (y < Height && i + 2 <= n) {
    const unsigned count = Src[i];
    const unsigned value = Src[i + 1];
    i += 2;
    std::uint8_t* row = Bits + y * RowSize;
    if (count > 0) {
      // Encoded run: count pixels of one index (RLE4: the two nibbles alternate).
      const std::int64_t run = std::clamp<std::int64_t>(Width - x, 0, count);
      if (run == 0) {
        // A delta may have moved past the row end; nothing of this run is visible.
      } else if (!FourBit) {
        std::memset(row + x, static_cast<int>(value), static_cast<std::size_t>(run));
      } else {
        for (std::int64_t k = 0; k < run; ++k) SetNibble(row, x + k, (k & 1) ? value : value >> 4);
      }
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta: move right and up
        if (i + 2 > n) return;
        x += Src[i];
        y += Src[i + 1];
        i += 2;
        break;
      default: {
        // Absolute run of `value` pixels, stored as bytes padded to a 16-bit boundary.
        const std::size_t bytes = FourBit ? (value + 1) / 2 : value;
        const std::size_t present = std::min(bytes, n - i);
        const std::int64_t pixels = std::min<std::int64_t>(value, FourBit ? 2 * present : present);
        const std::int64_t run = std::clamp<std::int64_t>(Width - x, 0, pixels);
        const std::uint8_t* p = Src.data() + i;
        if (run == 0) {
          // Past the row end: skip the data.
        } else if (!FourBit) {
          std::memcpy(row + x, p, static_cast<std::size_t>(run));
        } else {
          for (std::int64_t k = 0; k < run; ++k) SetNibble(row, x + k, (k & 1) ? p[k >> 1] : p[k >> 1] >> 4);
        }
        x += value;
        i += bytes + (bytes & 1);  // past the end when the data was short: the loop stops
        break;
      }
    }
  }
}

bool IsGreyPalette(const TMaxLogPalette& Palette) {
  return std::all_of(Palette.palPalEntry, Palette.palPalEntry + Palette.palNumEntries,
                     [](const TPaletteEntry& e) { return e.peRed == e.peGreen && e.peGreen == e.peBlue; });
}

std::uint16_t DpiFromPelsPerMeter(std::int32_t PelsPerMeter) {
  const std::int64_t dpi = PelsPerMeterToDpi(PelsPerMeter);
  // 0 lets NewImage take the default.
  return dpi < 0 || dpi > UINT16_MAX ? 0 : static_cast<std::uint16_t>(dpi);
}

}  // namespace

void TDibGraphic::AssignFromDIBHandle(std::span<const std::uint8_t> Dib) {
  const TDibLayout layout = ReadLayout(Dib);
  if (layout.PixelOffset > static_cast<std::int64_t>(Dib.size()))
    throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
  const auto split = static_cast<std::size_t>(layout.PixelOffset);
  AssignFromDIB(Dib.first(split), Dib.subspan(split));
}

void TDibGraphic::AssignFromDIB(std::span<const std::uint8_t> Dib, std::span<const std::uint8_t> Pixels) {
  const TDibLayout layout = ReadLayout(Dib);
  const TBitmapInfoHeader& h = layout.Header;

  const std::uint32_t compression = h.biCompression;
  if (compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4 &&
      compression != BI_BITFIELDS)
    throw EInvalidGraphic("Unsupported bitmap compression");
  const int bitCount = h.biBitCount;
  const bool maskedPixels = bitCount == 16 || bitCount == 32;
  TImageFormat format = maskedPixels ? TImageFormat::ifTrueColor : ImageFormatFromBitCount(bitCount);
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if ((compression == BI_RLE8 && bitCount != 8) || (compression == BI_RLE4 && bitCount != 4) ||
      (compression == BI_BITFIELDS && !maskedPixels))
    throw EInvalidGraphic("Invalid bitmap: the compression does not match the bit count");

  const std::int64_t width = h.biWidth;
  const bool topDown = h.biHeight < 0;
  const std::int64_t height = topDown ? -std::int64_t{h.biHeight} : std::int64_t{h.biHeight};
  if (width <= 0 || height == 0)
    throw EInvalidGraphic("Invalid bitmap: the width or height is zero or negative");
  // Run-length codes move up the picture, so compressed data cannot be stored top-down.
  if (rle && topDown) throw EInvalidGraphic("Invalid bitmap: a compressed bitmap cannot be top-down");
  CheckPictureLimits(width, height, ImageFormatBitCount(format));

  // The header must not promise more data than the block holds: a few bytes claiming a
  // huge picture are rejected before anything is allocated.
  if (layout.PixelOffset > static_cast<std::int64_t>(Dib.size()))
    throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
  const std::int64_t available = static_cast<std::int64_t>(Pixels.size());
  const std::int64_t srcRowSize = DibScanLineSize(width, bitCount);
  if (rle) {
    const auto limit = CheckedMul(available, kRleMaxPixelsPerByte);
    if (!limit || width * height > *limit)
      throw EInvalidGraphic("Invalid bitmap: the compressed pixel data is incomplete");
  } else {
    const auto needed = CheckedMul(srcRowSize, height);
    if (!needed || *needed > available) throw EInvalidGraphic("Invalid bitmap: the pixel data is incomplete");
  }

  TMaxLogPalette palette{};
  bool invertBits = false;
  if (HasPalette(format)) {
    palette.palVersion = kPaletteVersion;
    palette.palNumEntries =
        static_cast<std::uint16_t>(std::min<std::int64_t>(layout.TableEntries, 1 << bitCount));
    const std::uint8_t* table = Dib.data() + layout.TableOffset;
    for (int k = 0; k < palette.palNumEntries; ++k, table += 4)
      palette.palPalEntry[k] = TPaletteEntry{table[2], table[1], table[0], 0};
    if (IsGreyPalette(palette)) {
      if (format == TImageFormat::ifColor256) format = TImageFormat::ifGray256;
      if (format == TImageFormat::ifColor16) format = TImageFormat::ifGray16;
    }
    // Black-and-white pictures keep index 0 black; a table starting with white is
    // swapped, and the pixels inverted with it so every pixel keeps its colour.
    if (format == TImageFormat::ifBlackWhite && palette.palPalEntry[0] == TPaletteEntry{255, 255, 255, 0}) {
      palette = PaletteBlackWhite();
      invertBits = true;
    }
  }

  NewImage(static_cast<int>(width), static_cast<int>(height), format, HasPalette(format) ? &palette : nullptr,
           DpiFromPelsPerMeter(h.biXPelsPerMeter), DpiFromPelsPerMeter(h.biYPelsPerMeter));

  const std::uint8_t* src = Pixels.data();
  const std::int64_t dstRowSize = FScanLineSize;
  // Source row r (in block order) lands in our bottom-up layout.
  auto dstRow = [&](std::int64_t r) { return FBits + (topDown ? height - 1 - r : r) * dstRowSize; };

  if (rle) {
    DecodeRle(std::span(src, static_cast<std::size_t>(available)), FBits, dstRowSize, width, height,
              compression == BI_RLE4);
  } else if (maskedPixels) {
    const auto masks = ChannelMasks(layout, Dib);
    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (std::int64_t r = 0; r < height; ++r, src += srcRowSize) {
      if (bitCount == 16)
        DecodeMaskedRow<2>(src, dstRow(r), width, red, green, blue);
      else
        DecodeMaskedRow<4>(src, dstRow(r), width, red, green, blue);
    }
  } else if (!topDown) {
    std::memcpy(FBits, src, static_cast<std::size_t>(srcRowSize * height));
  } else {
    for (std::int64_t r = 0; r < height; ++r, src += srcRowSize)
      std::memcpy(dstRow(r), src, static_cast<std::size_t>(srcRowSize));
  }

  if (invertBits) {
    std::uint8_t* end = FBits + dstRowSize * height;
    for (std::uint8_t* p = FBits; p != end; ++p) *p = static_cast<std::uint8_t>(~*p);
  }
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
  const TDibLayout layout = ReadLayout(Dib);
  const TBitmapInfoHeader& h = layout.Header;
  std::uint32_t sizeImage = h.biSizeImage;
  if (h.biCompression == BI_RGB) {
    // Writers may leave biSizeImage 0 for uncompressed rows; the file gets the true size.
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t{h.biHeight} : std::int64_t{h.biHeight};
    const std::int64_t rowSize = DibScanLineSize(h.biWidth, h.biBitCount);
    const auto size = CheckedMul(rowSize, height);
    if (h.biWidth <= 0 || !size || *size > UINT32_MAX)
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

  StoreLittleEndian(Dib.data() + 20, sizeImage);  // biSizeImage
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
