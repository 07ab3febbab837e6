#pragma once

// Packed DIBs and BMP files written byte by byte, independently of the code under test.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav::testing_support {

inline void Put16(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  B[At] = static_cast<std::uint8_t>(V);
  B[At + 1] = static_cast<std::uint8_t>(V >> 8);
}

inline void Put32(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = static_cast<std::uint8_t>(V >> (8 * i));
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& B, std::size_t At) {
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (static_cast<std::uint32_t>(B[At + 3]) << 24);
}

inline std::uint16_t Get16(const std::vector<std::uint8_t>& B, std::size_t At) {
  return static_cast<std::uint16_t>(B[At] | (B[At + 1] << 8));
}

/// A packed DIB: the 40 header bytes, then Tail (masks, or the rest of a longer header),
/// the colour table and the pixels, laid out exactly as given.
struct TTestDib {
  TBitmapInfoHeader Header;
  std::vector<std::uint8_t> Tail;
  std::vector<TRgbQuad> Table;
  std::vector<std::uint8_t> Pixels;

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> b(40);
    const TBitmapInfoHeader& h = Header;
    Put32(b, 0, h.biSize);
    Put32(b, 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(b, 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(b, 12, h.biPlanes);
    Put16(b, 14, h.biBitCount);
    Put32(b, 16, h.biCompression);
    Put32(b, 20, h.biSizeImage);
    Put32(b, 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(b, 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(b, 32, h.biClrUsed);
    Put32(b, 36, h.biClrImportant);
    b.insert(b.end(), Tail.begin(), Tail.end());
    for (const TRgbQuad& q : Table) b.insert(b.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
    b.insert(b.end(), Pixels.begin(), Pixels.end());
    return b;
  }
};

inline TTestDib MakeDib(int Width, int Height, int BitCount, std::uint32_t Compression = BI_RGB) {
  TTestDib d;
  d.Header = TBitmapInfoHeader{40,   Width, Height, 1, static_cast<std::uint16_t>(BitCount), Compression, 0,
                               3780, 3780,  0,      0};
  return d;
}

inline std::vector<std::uint8_t> MasksBytes(std::uint32_t Red, std::uint32_t Green, std::uint32_t Blue) {
  std::vector<std::uint8_t> b(12);
  Put32(b, 0, Red);
  Put32(b, 4, Green);
  Put32(b, 8, Blue);
  return b;
}

/// A colourful table of Count entries (never all grey).
inline std::vector<TRgbQuad> ColourTable(int Count) {
  std::vector<TRgbQuad> t;
  for (int i = 0; i < Count; ++i)
    t.push_back(TRgbQuad{static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(100 + i),
                         static_cast<std::uint8_t>(250 - i), 0});
  return t;
}

/// A bitmap header of any generation: Size 12 writes the OS/2 1.x core header (16-bit
/// sides), any other size the Windows fields in their places, cut at Size or padded with
/// zeros, the four masks at 40 when Size reaches 52 (three) or 56 (four).
struct TAnyHeader {
  std::uint32_t Size = 40;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint16_t BitCount = 8;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ClrUsed = 0;
  std::uint32_t Masks[4] = {};

  std::vector<std::uint8_t> Bytes() const {
    if (Size == 12) {
      std::vector<std::uint8_t> b(12);
      Put32(b, 0, 12);
      Put16(b, 4, static_cast<std::uint32_t>(Width));
      Put16(b, 6, static_cast<std::uint32_t>(Height));
      Put16(b, 8, 1);
      Put16(b, 10, BitCount);
      return b;
    }
    TTestDib d = MakeDib(Width, Height, BitCount, Compression);
    d.Header.biSize = Size;
    d.Header.biClrUsed = ClrUsed;
    std::vector<std::uint8_t> b = d.Bytes();
    b.resize(std::max<std::size_t>(Size, 40));
    for (int i = 0; i < 4; ++i)
      if (Size >= 52u + 4 * (i == 3)) Put32(b, 40 + 4 * i, Masks[i]);
    b.resize(Size);
    return b;
  }
};

/// Table entries as a core header stores them (3 bytes) or as every other one does.
inline std::vector<std::uint8_t> TableBytes(const std::vector<TRgbQuad>& Table, bool Core) {
  std::vector<std::uint8_t> b;
  for (const TRgbQuad& q : Table) {
    b.insert(b.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    if (!Core) b.push_back(q.rgbReserved);
  }
  return b;
}

/// A BMP file: "BM", the file size, bfOffBits, then Dib.
inline std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& Dib, std::uint32_t OffBits) {
  std::vector<std::uint8_t> b(14);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(14 + Dib.size()));
  Put32(b, 10, OffBits);
  b.insert(b.end(), Dib.begin(), Dib.end());
  return b;
}

inline std::vector<std::uint8_t> ReadTestFile(const std::string& Name) {
  TMemoryStream s;
  s.LoadFromFile(std::string(TAVLUME_TEST_DATA) + "/" + Name);
  return s.Bytes();
}

/// A BMP file without its 14-byte file header is a packed DIB.
inline std::vector<std::uint8_t> PackedDibOf(const std::string& BmpName) {
  std::vector<std::uint8_t> b = ReadTestFile(BmpName);
  b.erase(b.begin(), b.begin() + 14);
  return b;
}

inline bool SamePixelBytes(const TDibGraphic& A, const TDibGraphic& B) {
  return A.ScanLineSize() == B.ScanLineSize() && A.GetHeight() == B.GetHeight() &&
         std::memcmp(A.Bits(), B.Bits(), static_cast<std::size_t>(A.ScanLineSize()) * A.GetHeight()) == 0;
}

}  // namespace tav::testing_support
