// The one DIB decoder: BMP files, packed DIBs from the clipboard, the imaging library's
// bitmaps and metafile records all come through here. Every size in a header is checked
// against the bytes that are really there before anything is allocated or read.

#include "imaging/dib_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imaging/dib_graphic.h"
#include "imaging/dib_rle.h"
#include "imaging/palettes.h"
#include "platform/byte_order.h"
#include "platform/checked_math.h"

namespace tav {

namespace {

// A 2-byte RLE run paints at most 255 pixels, but line ends and deltas skip pixels for
// free, so sparse pictures expand further. Eight times the run limit still ties the
// picture a block may claim to the block's size.
constexpr std::int64_t kRleMaxPixelsPerByte = 255 * 8;

bool IsBitfields(std::uint32_t Compression) {
  return Compression == BI_BITFIELDS || Compression == BI_ALPHABITFIELDS;
}

// --- colour channels of 16- and 32-bit pixels ---------------------------------------------

/// Extracts one channel of a masked pixel and scales it to 0..255, rounding to the
/// nearest level, so full scale is 255 (5 bits: v * 255 / 31).
class TChannel {
 public:
  explicit TChannel(std::uint32_t Mask) : FMask(Mask) {
    if (Mask == 0) {
      FLevels.assign(1, 0);  // an absent channel reads as 0
      return;
    }
    FShift = std::countr_zero(Mask);
    int bits = std::bit_width(Mask >> FShift);
    // The table stays small: wider channels keep their top 16 bits.
    if (bits > 16) {
      FShift += bits - 16;
      bits = 16;
    }
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    FLevels.resize(static_cast<std::size_t>(top) + 1);
    for (std::uint64_t v = 0; v <= top; ++v)
      FLevels[v] = static_cast<std::uint8_t>((v * 510 + top) / (2 * top));
  }

  std::uint8_t operator()(std::uint32_t Pixel) const { return FLevels[(Pixel & FMask) >> FShift]; }
  bool Present() const { return FMask != 0; }

 private:
  std::uint32_t FMask;
  int FShift = 0;
  std::vector<std::uint8_t> FLevels;
};

template <int kBytesPerPixel>
std::uint32_t LoadPixel(const std::uint8_t* P) {
  if constexpr (kBytesPerPixel == 2)
    return Get16(P);
  else
    return Get32(P);
}

std::uint8_t Over(std::uint8_t Colour, std::uint8_t Background, unsigned Alpha) {
  return static_cast<std::uint8_t>((Colour * Alpha + Background * (255 - Alpha) + 127) / 255);
}

struct TMaskedChannels {
  TChannel Red, Green, Blue, Alpha;
  TRgb Background;
};

template <int kBytesPerPixel, bool kAlpha>
void DecodeMaskedRow(const std::uint8_t* Src, std::uint8_t* Dst, std::int64_t Width,
                     const TMaskedChannels& C) {
  for (std::int64_t x = 0; x < Width; ++x, Src += kBytesPerPixel, Dst += 3) {
    const std::uint32_t pixel = LoadPixel<kBytesPerPixel>(Src);
    if constexpr (kAlpha) {
      const unsigned a = C.Alpha(pixel);
      Dst[0] = Over(C.Blue(pixel), C.Background.Blue, a);
      Dst[1] = Over(C.Green(pixel), C.Background.Green, a);
      Dst[2] = Over(C.Red(pixel), C.Background.Red, a);
    } else {
      Dst[0] = C.Blue(pixel);
      Dst[1] = C.Green(pixel);
      Dst[2] = C.Red(pixel);
    }
  }
}

/// Whether any pixel has a non-zero alpha: writers that never fill the alpha bytes leave
/// them all 0, and such a picture is meant opaque, not invisible.
template <int kBytesPerPixel>
bool AnyAlpha(const std::uint8_t* Src, std::int64_t RowSize, std::int64_t Width, std::int64_t Height,
              std::uint32_t Mask) {
  for (std::int64_t y = 0; y < Height; ++y, Src += RowSize) {
    const std::uint8_t* p = Src;
    for (std::int64_t x = 0; x < Width; ++x, p += kBytesPerPixel)
      if (LoadPixel<kBytesPerPixel>(p) & Mask) return true;
  }
  return false;
}

// --- palette pixels -----------------------------------------------------------------------

template <int kBits>
unsigned PackedPixel(const std::uint8_t* Row, std::int64_t X) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  return (Row[X / kPerByte] >> (8 - kBits - kBits * (X % kPerByte))) & kMask;
}

void SetNibble(std::uint8_t* Row, std::int64_t X, unsigned Value) {
  std::uint8_t& b = Row[X >> 1];
  b = (X & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (Value & 0x0F))
              : static_cast<std::uint8_t>((b & 0x0F) | (Value << 4));
}

/// The highest index the rows use, stopping early at the depth's last one.
template <int kBits>
unsigned HighestIndexOf(const std::uint8_t* Src, std::int64_t RowSize, std::int64_t Width,
                        std::int64_t Height) {
  constexpr unsigned kLast = (1u << kBits) - 1;
  unsigned highest = 0;
  for (std::int64_t y = 0; y < Height && highest != kLast; ++y, Src += RowSize)
    for (std::int64_t x = 0; x < Width; ++x) highest = std::max(highest, PackedPixel<kBits>(Src, x));
  return highest;
}

unsigned HighestIndex(const std::uint8_t* Src, std::int64_t RowSize, std::int64_t Width, std::int64_t Height,
                      int Bits) {
  switch (Bits) {
    case 1: return HighestIndexOf<1>(Src, RowSize, Width, Height);
    case 2: return HighestIndexOf<2>(Src, RowSize, Width, Height);
    case 4: return HighestIndexOf<4>(Src, RowSize, Width, Height);
    default: return HighestIndexOf<8>(Src, RowSize, Width, Height);
  }
}

/// What a pass over run-length data finds before anything is allocated.
struct TRleScan {
  unsigned Highest = 0;  ///< the highest index painted
  bool Gaps = false;     ///< some pixels are never painted
};

TRleScan ScanRle(std::span<const std::uint8_t> Src, std::int64_t Width, std::int64_t Height, bool FourBit) {
  TRleScan scan;
  std::int64_t next = 0;
  ForEachRleSpan(Src, Width, Height, FourBit, [&](const TRleSpan& S) {
    const std::int64_t start = S.Row * Width + S.X;
    if (start > next) scan.Gaps = true;
    next = start + S.Count;
    for (std::int64_t k = 0; k < S.Count; ++k) scan.Highest = std::max(scan.Highest, S.Pixel(k, FourBit));
  });
  if (next < Width * Height) scan.Gaps = true;
  return scan;
}

/// Calls Fill(Row, X0, X1) for the pixels from linear position From up to To (rows of
/// Width pixels, counted from the bottom).
template <class TFill>
void ForEachRowPiece(std::int64_t From, std::int64_t To, std::int64_t Width, TFill&& Fill) {
  while (From < To) {
    const std::int64_t x0 = From % Width;
    const std::int64_t x1 = std::min(Width, x0 + (To - From));
    Fill(From / Width, x0, x1);
    From += x1 - x0;
  }
}

/// Paints run-length data into bottom-up rows; Paint(Row, X, Span) for every painted
/// stretch and Gap(Row, X0, X1) for everything no code reaches.
template <class TPaint, class TGap>
void DecodeRle(std::span<const std::uint8_t> Src, std::int64_t Width, std::int64_t Height, bool FourBit,
               TPaint&& Paint, TGap&& Gap) {
  std::int64_t next = 0;
  ForEachRleSpan(Src, Width, Height, FourBit, [&](const TRleSpan& S) {
    const std::int64_t start = S.Row * Width + S.X;
    ForEachRowPiece(next, start, Width, Gap);
    Paint(S);
    next = start + S.Count;
  });
  ForEachRowPiece(next, Width * Height, Width, Gap);
}

/// The palette and format of a palette bitmap, settled before the picture is made.
struct TPaletteChoice {
  TMaxLogPalette Palette{};
  TImageFormat Format = TImageFormat::ifColor256;
  int BackgroundIndex = -1;  ///< the entry unpainted pixels take, -1 when none
  bool Invert = false;       ///< black and white swapped in palette and pixels
};

TPaletteChoice ChoosePalette(const TDibLayout& L, std::span<const std::uint8_t> Info, int FileBits,
                             int ImageBits, unsigned Highest, bool Gaps, TRgb Background) {
  TPaletteChoice c;
  TMaxLogPalette& p = c.Palette;
  p.palVersion = kPaletteVersion;
  // A longer table is cut to the depth; a pixel beyond a shorter one is black (the
  // record's entries start out zero).
  const auto stored = static_cast<int>(std::min<std::int64_t>(L.TableEntries, std::int64_t{1} << FileBits));
  const std::uint8_t* t = Info.data() + L.TableOffset;
  for (int k = 0; k < stored; ++k, t += L.TableEntrySize)
    p.palPalEntry[k] = TPaletteEntry{t[2], t[1], t[0], 0};
  int count = std::max(stored, static_cast<int>(Highest) + 1);

  if (Gaps) {
    const TPaletteEntry bg{Background.Red, Background.Green, Background.Blue, 0};
    const auto found = std::find(p.palPalEntry, p.palPalEntry + count, bg);
    if (found != p.palPalEntry + count) {
      c.BackgroundIndex = static_cast<int>(found - p.palPalEntry);
    } else if (count < (1 << ImageBits)) {
      p.palPalEntry[count] = bg;
      c.BackgroundIndex = count++;
    } else {
      c.Format = TImageFormat::ifTrueColor;  // no room: the picture cannot stay a palette one
    }
  }
  p.palNumEntries = static_cast<std::uint16_t>(count);
  if (c.Format == TImageFormat::ifTrueColor) return c;

  c.Format = ImageFormatFromBitCount(ImageBits);
  const bool grey = std::all_of(p.palPalEntry, p.palPalEntry + count, [](const TPaletteEntry& e) {
    return e.peRed == e.peGreen && e.peGreen == e.peBlue;
  });
  if (grey && c.Format == TImageFormat::ifColor256) c.Format = TImageFormat::ifGray256;
  if (grey && c.Format == TImageFormat::ifColor16) c.Format = TImageFormat::ifGray16;
  // Black-and-white pictures keep index 0 black; a white-and-black table is swapped, and
  // the pixels inverted with it so every pixel keeps its colour. Any other pair of
  // colours stays as it is: turning white and red into black and white would lose the red.
  if (c.Format == TImageFormat::ifBlackWhite && p.palPalEntry[0] == TPaletteEntry{255, 255, 255, 0} &&
      p.palPalEntry[1] == TPaletteEntry{0, 0, 0, 0}) {
    p = PaletteBlackWhite();
    c.Invert = true;
  }
  return c;
}

void MakePicture(TDibGraphic& Graphic, const TDibLayout& L, TImageFormat Format,
                 const TMaxLogPalette* Palette) {
  Graphic.NewImage(static_cast<int>(L.Width), static_cast<int>(L.Height), Format,
                   HasPalette(Format) ? Palette : nullptr, DpiFromPelsPerMeter(L.XPelsPerMeter),
                   DpiFromPelsPerMeter(L.YPelsPerMeter));
}

// --- the three kinds of pixel data ------------------------------------------------------

void DecodePalettePixels(TDibGraphic& Graphic, const TDibLayout& L, std::span<const std::uint8_t> Info,
                         std::span<const std::uint8_t> Pixels, bool Rle) {
  const int fileBits = L.BitCount;
  const int imageBits = fileBits == 2 ? 4 : fileBits;  // no 2-bit format: widened to 4
  const std::int64_t width = L.Width;
  const std::int64_t height = L.Height;
  const std::int64_t srcRowSize = DibScanLineSize(width, fileBits);
  const bool fourBit = fileBits == 4;

  TRleScan scan;
  if (Rle)
    scan = ScanRle(Pixels, width, height, fourBit);
  else if (L.TableEntries < (std::int64_t{1} << fileBits))  // a full table leaves no index out
    scan.Highest = HighestIndex(Pixels.data(), srcRowSize, width, height, fileBits);
  const TPaletteChoice choice =
      ChoosePalette(L, Info, fileBits, imageBits, scan.Highest, scan.Gaps, Graphic.BackgroundColor);
  MakePicture(Graphic, L, choice.Format, &choice.Palette);

  std::uint8_t* bits = Graphic.Bits();
  const std::int64_t dstRowSize = Graphic.ScanLineSize();
  if (Rle && choice.Format == TImageFormat::ifTrueColor) {
    const TMaxLogPalette& p = choice.Palette;
    const TRgb bg = Graphic.BackgroundColor;
    DecodeRle(
        Pixels, width, height, fourBit,
        [&](const TRleSpan& S) {
          std::uint8_t* d = bits + S.Row * dstRowSize + 3 * S.X;
          for (std::int64_t k = 0; k < S.Count; ++k, d += 3) {
            const TPaletteEntry& e = p.palPalEntry[S.Pixel(k, fourBit)];
            d[0] = e.peBlue;
            d[1] = e.peGreen;
            d[2] = e.peRed;
          }
        },
        [&](std::int64_t Row, std::int64_t X0, std::int64_t X1) {
          std::uint8_t* d = bits + Row * dstRowSize + 3 * X0;
          for (std::int64_t x = X0; x < X1; ++x, d += 3) {
            d[0] = bg.Blue;
            d[1] = bg.Green;
            d[2] = bg.Red;
          }
        });
  } else if (Rle) {
    const auto bgIndex = static_cast<unsigned>(std::max(choice.BackgroundIndex, 0));
    DecodeRle(
        Pixels, width, height, fourBit,
        [&](const TRleSpan& S) {
          std::uint8_t* row = bits + S.Row * dstRowSize;
          if (fourBit) {
            for (std::int64_t k = 0; k < S.Count; ++k) SetNibble(row, S.X + k, S.Pixel(k, true));
          } else if (S.Literal != nullptr) {
            std::memcpy(row + S.X, S.Literal, static_cast<std::size_t>(S.Count));
          } else {
            std::memset(row + S.X, static_cast<int>(S.Value), static_cast<std::size_t>(S.Count));
          }
        },
        [&](std::int64_t Row, std::int64_t X0, std::int64_t X1) {
          std::uint8_t* row = bits + Row * dstRowSize;
          if (fourBit)
            for (std::int64_t x = X0; x < X1; ++x) SetNibble(row, x, bgIndex);
          else
            std::memset(row + X0, static_cast<int>(bgIndex), static_cast<std::size_t>(X1 - X0));
        });
  } else {
    const std::uint8_t* src = Pixels.data();
    for (std::int64_t r = 0; r < height; ++r, src += srcRowSize) {
      std::uint8_t* dst = bits + (L.TopDown ? height - 1 - r : r) * dstRowSize;
      if (fileBits == imageBits) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcRowSize));
      } else {
        for (std::int64_t x = 0; x < width; ++x) SetNibble(dst, x, PackedPixel<2>(src, x));
      }
    }
  }

  if (choice.Invert) {
    std::uint8_t* end = bits + dstRowSize * height;
    for (std::uint8_t* p = bits; p != end; ++p) *p = static_cast<std::uint8_t>(~*p);
  }
}

void DecodeMaskedPixels(TDibGraphic& Graphic, const TDibLayout& L, std::span<const std::uint8_t> Pixels) {
  MakePicture(Graphic, L, TImageFormat::ifTrueColor, nullptr);
  const std::int64_t width = L.Width;
  const std::int64_t height = L.Height;
  const std::int64_t srcRowSize = DibScanLineSize(width, L.BitCount);
  const bool sixteen = L.BitCount == 16;
  const std::uint32_t alphaMask = IsBitfields(L.Compression) ? L.Masks[3] : 0;
  const std::uint8_t* src = Pixels.data();
  const bool alpha = alphaMask != 0 && (sixteen ? AnyAlpha<2>(src, srcRowSize, width, height, alphaMask)
                                                : AnyAlpha<4>(src, srcRowSize, width, height, alphaMask));
  const TMaskedChannels channels{TChannel(L.Masks[0]), TChannel(L.Masks[1]), TChannel(L.Masks[2]),
                                 TChannel(alpha ? alphaMask : 0), Graphic.BackgroundColor};
  auto decodeRow = sixteen ? (alpha ? &DecodeMaskedRow<2, true> : &DecodeMaskedRow<2, false>)
                           : (alpha ? &DecodeMaskedRow<4, true> : &DecodeMaskedRow<4, false>);
  std::uint8_t* bits = Graphic.Bits();
  const std::int64_t dstRowSize = Graphic.ScanLineSize();
  for (std::int64_t r = 0; r < height; ++r, src += srcRowSize)
    decodeRow(src, bits + (L.TopDown ? height - 1 - r : r) * dstRowSize, width, channels);
}

void DecodeRgbPixels(TDibGraphic& Graphic, const TDibLayout& L, std::span<const std::uint8_t> Pixels) {
  MakePicture(Graphic, L, TImageFormat::ifTrueColor, nullptr);
  const std::int64_t rowSize = Graphic.ScanLineSize();
  const std::int64_t height = L.Height;
  std::uint8_t* bits = Graphic.Bits();
  if (!L.TopDown) {
    std::memcpy(bits, Pixels.data(), static_cast<std::size_t>(rowSize * height));
    return;
  }
  const std::uint8_t* src = Pixels.data();
  for (std::int64_t r = 0; r < height; ++r, src += rowSize)
    std::memcpy(bits + (height - 1 - r) * rowSize, src, static_cast<std::size_t>(rowSize));
}

}  // namespace

void DecodeDib(TDibGraphic& Graphic, const TDibLayout& L, std::span<const std::uint8_t> Info,
               std::span<const std::uint8_t> Pixels, const TEmbeddedPictureDecoder& Embedded) {
  const std::uint32_t compression = L.Compression;
  if (compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4 &&
      !IsBitfields(compression) && compression != BI_JPEG && compression != BI_PNG)
    throw EInvalidGraphic("Unsupported bitmap compression");
  if (compression == BI_JPEG || compression == BI_PNG) {
    if (!Embedded) throw EInvalidGraphic("Unsupported bitmap compression");
    // The file fills biSizeImage bytes; what follows it is not part of it.
    std::span<const std::uint8_t> file = Pixels;
    if (L.SizeImage > 0 && L.SizeImage < file.size()) file = file.first(L.SizeImage);
    Embedded(compression, file, Graphic);
    return;
  }

  const int bitCount = L.BitCount;
  if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    throw EQuorrantError("Unsupported bit count");
  const bool masked = bitCount == 16 || bitCount == 32;
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if ((compression == BI_RLE8 && bitCount != 8) || (compression == BI_RLE4 && bitCount != 4) ||
      (IsBitfields(compression) && !masked))
    throw EInvalidGraphic("Invalid bitmap: the compression does not match the bit count");

  if (L.Width <= 0 || L.Height == 0)
    throw EInvalidGraphic("Invalid bitmap: the width or height is zero or negative");
  // Run-length codes move up the picture, so compressed data cannot be stored top-down.
  if (rle && L.TopDown) throw EInvalidGraphic("Invalid bitmap: a compressed bitmap cannot be top-down");
  CheckPictureLimits(L.Width, L.Height, bitCount == 2 ? 4 : bitCount <= 8 ? bitCount : 24);

  // The header must not promise more data than the block holds: a few bytes claiming a
  // huge picture are rejected before anything is allocated.
  const auto tableEnd = CheckedAdd(L.TableOffset, L.TableEntrySize * L.TableEntries);
  if (!tableEnd || *tableEnd > static_cast<std::int64_t>(Info.size()))
    throw EInvalidGraphic("Invalid bitmap: the colour table is incomplete");
  const auto available = static_cast<std::int64_t>(Pixels.size());
  if (rle) {
    const auto limit = CheckedMul(available, kRleMaxPixelsPerByte);
    if (!limit || L.Width * L.Height > *limit)
      throw EInvalidGraphic("Invalid bitmap: the compressed pixel data is incomplete");
  } else {
    const auto needed = CheckedMul(DibScanLineSize(L.Width, bitCount), L.Height);
    if (!needed || *needed > available) throw EInvalidGraphic("Invalid bitmap: the pixel data is incomplete");
  }

  if (bitCount <= 8)
    DecodePalettePixels(Graphic, L, Info, Pixels, rle);
  else if (masked)
    DecodeMaskedPixels(Graphic, L, Pixels);
  else
    DecodeRgbPixels(Graphic, L, Pixels);
}

}  // namespace tav
