#include "codecs/pcx_graphic.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "imaging/color_reduction.h"
#include "imaging/palettes.h"

namespace tav {

namespace {

constexpr std::int64_t kHeaderSize = 128;
constexpr std::int64_t kPaletteBytes = 768;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kPaletteMarker = 12;
// Old files store 6-bit palette components behind this marker.
constexpr std::uint8_t kSixBitPaletteMarker = 10;
constexpr int kRunFlag = 192;
constexpr int kMaxRun = 63;
constexpr std::size_t kBufferSize = 65536;
const char* const kInvalidHeader = "Invalid PCX file header";

std::uint16_t GetWord(const std::uint8_t* P) {
  return static_cast<std::uint16_t>(P[0] | (P[1] << 8));
}

void PutWord(std::uint8_t* P, std::uint32_t Value) {
  P[0] = static_cast<std::uint8_t>(Value);
  P[1] = static_cast<std::uint8_t>(Value >> 8);
}

struct TPcxHeader {
  std::uint8_t Manufacturer = 0;
  std::uint8_t Version = 0;
  std::uint8_t Encoding = 0;
  std::uint8_t BitsPerPixel = 0;
  std::uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  std::uint16_t HDpi = 0, VDpi = 0;
  const std::uint8_t* Colormap = nullptr;  // 16 (red, green, blue) entries in the raw header
  std::uint8_t NPlanes = 0;
  std::uint16_t BytesPerLine = 0;
  std::uint16_t PaletteInfo = 0;

  explicit TPcxHeader(const std::uint8_t* Raw)
      : Manufacturer(Raw[0]),
        Version(Raw[1]),
        Encoding(Raw[2]),
        BitsPerPixel(Raw[3]),
        XMin(GetWord(Raw + 4)),
        YMin(GetWord(Raw + 6)),
        XMax(GetWord(Raw + 8)),
        YMax(GetWord(Raw + 10)),
        HDpi(GetWord(Raw + 12)),
        VDpi(GetWord(Raw + 14)),
        Colormap(Raw + 16),
        NPlanes(Raw[65]),
        BytesPerLine(GetWord(Raw + 66)),
        PaletteInfo(GetWord(Raw + 68)) {}

  bool Is(int Bits, int Planes) const { return BitsPerPixel == Bits && NPlanes == Planes; }
  bool IsSupported() const { return Is(1, 1) || Is(1, 4) || Is(4, 1) || Is(8, 1) || Is(8, 3); }
  // The window corners are unsigned, so a reversed window gives a side of 0 or less,
  // which the shared limit check rejects.
  std::int64_t Width() const { return std::int64_t{XMax} - XMin + 1; }
  std::int64_t Height() const { return std::int64_t{YMax} - YMin + 1; }
  std::int64_t LineBytes() const { return std::int64_t{NPlanes} * BytesPerLine; }
};

// Hands out the bytes of a stream one at a time through a buffer, never more than Limit.
class TLimitedReader {
 public:
  TLimitedReader(TStream& Stream, std::int64_t Limit) : FStream(Stream), FLeft(Limit) {}

  // The next byte, or -1 at the end of the data.
  int Next() {
    if (FPos == FCount) {
      const std::int64_t want = std::min<std::int64_t>(FLeft, static_cast<std::int64_t>(FBuffer.size()));
      const std::int64_t got = want > 0 ? FStream.Read(FBuffer.data(), want) : 0;
      if (got <= 0) return -1;
      FLeft -= got;
      FCount = static_cast<std::size_t>(got);
      FPos = 0;
    }
    return FBuffer[FPos++];
  }

 private:
  TStream& FStream;
  std::int64_t FLeft;
  std::array<std::uint8_t, kBufferSize> FBuffer;
  std::size_t FPos = 0;
  std::size_t FCount = 0;
};

// Undoes the run-length code as one stream over all lines and planes: a run may go on
// into the next line, so its remainder is kept between calls.
class TRunDecoder {
 public:
  explicit TRunDecoder(TLimitedReader& In) : FIn(In) {}

  // Fills Row from the start; answers how many bytes were decoded, fewer than the row
  // holds only when the data has ended.
  std::size_t Fill(std::span<std::uint8_t> Row) {
    std::size_t n = 0;
    while (n < Row.size()) {
      if (FRun == 0) {
        const int code = FIn.Next();
        if (code < 0) break;
        if (code < kRunFlag) {
          Row[n++] = static_cast<std::uint8_t>(code);
          continue;
        }
        const int value = FIn.Next();
        if (value < 0) break;
        FRun = static_cast<std::size_t>(code - kRunFlag);
        FValue = static_cast<std::uint8_t>(value);
      }
      const std::size_t take = std::min(FRun, Row.size() - n);
      std::memset(Row.data() + n, FValue, take);
      n += take;
      FRun -= take;
    }
    return n;
  }

 private:
  TLimitedReader& FIn;
  std::size_t FRun = 0;
  std::uint8_t FValue = 0;
};

// Run-length encodes rows into a buffer that is written out whenever it fills up.
class TRunEncoder {
 public:
  explicit TRunEncoder(TStream& Stream) : FStream(Stream) {}

  // Runs end with the row: readers that decode line by line depend on it.
  void Row(const std::uint8_t* Data, std::size_t Count) {
    for (std::size_t i = 0; i < Count;) {
      const std::uint8_t value = Data[i];
      std::size_t run = 1;
      while (i + run < Count && Data[i + run] == value) ++run;
      i += run;
      for (; run >= kMaxRun; run -= kMaxRun) Pair(kMaxRun, value);
      if (run == 1 && value < kRunFlag)
        Put(value);
      else if (run > 0)
        Pair(run, value);
    }
  }

  void Flush() {
    FStream.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FCount));
    FCount = 0;
  }

 private:
  void Put(std::uint8_t Byte) {
    if (FCount == FBuffer.size()) Flush();
    FBuffer[FCount++] = Byte;
  }
  void Pair(std::size_t Run, std::uint8_t Value) {
    Put(static_cast<std::uint8_t>(kRunFlag + Run));
    Put(Value);
  }

  TStream& FStream;
  std::array<std::uint8_t, kBufferSize> FBuffer;
  std::size_t FCount = 0;
};

TMaxLogPalette EmptyPalette(int Count) {
  TMaxLogPalette palette{};
  palette.palVersion = kPaletteVersion;
  palette.palNumEntries = static_cast<std::uint16_t>(Count);
  return palette;
}

// True when entry i is (i x Step) in every component.
bool IsGreyRamp(const TMaxLogPalette& Palette, int Step) {
  for (int i = 0; i < Palette.palNumEntries; ++i) {
    const TPaletteEntry& e = Palette.palPalEntry[i];
    if (e.peRed != i * Step || e.peGreen != i * Step || e.peBlue != i * Step) return false;
  }
  return true;
}

// The 256 entries at the end of the stream, when the file has them; else nothing is
// read. Available counts the bytes from Start to the stream's end.
bool ReadTrailingPalette(TStream& Stream, std::int64_t Start, std::int64_t Available,
                         const TPcxHeader& Header, TMaxLogPalette& Palette) {
  if (Available <= kPaletteBytes || (Header.Version != 2 && Header.Version != 5)) return false;
  std::uint8_t marker = 0;
  Stream.SetPosition(Start + Available - kPaletteBytes - 1);
  if (Stream.Read(&marker, 1) != 1 || (marker != kPaletteMarker && marker != kSixBitPaletteMarker))
    return false;
  std::array<std::uint8_t, kPaletteBytes> rgb;
  if (Stream.Read(rgb.data(), kPaletteBytes) != kPaletteBytes) return false;
  const int shift = marker == kSixBitPaletteMarker ? 2 : 0;
  for (int i = 0; i < 256; ++i)
    Palette.palPalEntry[i] = TPaletteEntry{static_cast<std::uint8_t>(rgb[i * 3] << shift),
                                           static_cast<std::uint8_t>(rgb[i * 3 + 1] << shift),
                                           static_cast<std::uint8_t>(rgb[i * 3 + 2] << shift), 0};
  return true;
}

// Copies one decoded line (NPlanes plane rows of BytesPerLine bytes) into a scanline of
// Width pixels, never writing past ScanLineSize nor reading past the line.
void TransferLine(const TPcxHeader& Header, int Width, std::span<const std::uint8_t> Line, std::uint8_t* Scan,
                  std::size_t ScanLineSize) {
  const std::size_t bytesPerLine = Header.BytesPerLine;
  // A plane row shorter than the picture needs reads as zeros past its end.
  const auto planeByte = [&](std::size_t Plane, std::size_t Offset) -> std::uint8_t {
    return Offset < bytesPerLine ? Line[Plane * bytesPerLine + Offset] : 0;
  };
  if (Header.Is(1, 4)) {
    for (int x = 0; x < Width; ++x) {
      const std::size_t offset = static_cast<std::size_t>(x) / 8;
      const int bit = 7 - (x & 7);
      int value = 0;
      for (std::size_t p = 0; p < 4; ++p) value |= ((planeByte(p, offset) >> bit) & 1) << p;
      std::uint8_t& out = Scan[x / 2];
      out = (x & 1) == 0 ? static_cast<std::uint8_t>(value << 4) : static_cast<std::uint8_t>(out | value);
    }
  } else if (Header.Is(8, 3)) {
    for (int x = 0; x < Width; ++x) {
      std::uint8_t* pixel = Scan + static_cast<std::size_t>(x) * 3;
      pixel[0] = planeByte(2, x);
      pixel[1] = planeByte(1, x);
      pixel[2] = planeByte(0, x);
    }
  } else {
    std::memcpy(Scan, Line.data(), std::min(bytesPerLine, ScanLineSize));
  }
}

}  // namespace

bool TPcxGraphic::CanRead(TStream& Stream) {
  std::array<std::uint8_t, kHeaderSize> raw;
  if (PeekBuffer(Stream, raw.data(), kHeaderSize) != kHeaderSize) return false;
  const TPcxHeader h(raw.data());
  const bool knownVersion = h.Version == 0 || (h.Version >= 2 && h.Version <= 5);
  const bool knownBits =
      h.BitsPerPixel == 1 || h.BitsPerPixel == 2 || h.BitsPerPixel == 4 || h.BitsPerPixel == 8;
  return h.Manufacturer == kManufacturer && knownVersion && h.Encoding == 1 && knownBits;
}

void TPcxGraphic::SingleLoadFromStream(TStream& Stream, int) {
  const std::int64_t start = Stream.Position();
  std::array<std::uint8_t, kHeaderSize> raw;
  if (Stream.Read(raw.data(), kHeaderSize) != kHeaderSize) throw EInvalidGraphic(kInvalidHeader);
  const TPcxHeader h(raw.data());
  if (h.Manufacturer != kManufacturer || !h.IsSupported()) throw EInvalidGraphic(kInvalidHeader);

  TImageFormat format = TImageFormat::ifTrueColor;
  if (h.Is(1, 1))
    format = TImageFormat::ifBlackWhite;
  else if (h.Is(1, 4) || h.Is(4, 1))
    format = TImageFormat::ifColor16;
  else if (h.Is(8, 1))
    format = TImageFormat::ifColor256;
  CheckPictureLimits(h.Width(), h.Height(), ImageFormatBitCount(format));
  const int width = static_cast<int>(h.Width());
  const int height = static_cast<int>(h.Height());
  const std::int64_t available = Stream.Size() - start;

  TMaxLogPalette palette{};
  if (format == TImageFormat::ifColor256) {
    palette = EmptyPalette(256);
    // Without a palette of its own the file is taken for grey.
    if (!ReadTrailingPalette(Stream, start, available, h, palette)) palette = PaletteGray256();
    if (IsGreyRamp(palette, 1)) format = TImageFormat::ifGray256;
  } else if (format != TImageFormat::ifTrueColor) {
    const int count = 1 << (h.BitsPerPixel * h.NPlanes);
    palette = EmptyPalette(count);
    if (count == 2 && h.PaletteInfo == 1) {
      palette.palPalEntry[1] = TPaletteEntry{255, 255, 255, 0};
    } else {
      for (int i = 0; i < count; ++i)
        palette.palPalEntry[i] =
            TPaletteEntry{h.Colormap[i * 3], h.Colormap[i * 3 + 1], h.Colormap[i * 3 + 2], 0};
      if (count == 16 && IsGreyRamp(palette, 17)) format = TImageFormat::ifGray16;
    }
  }

  NewImage(width, height, format, format == TImageFormat::ifTrueColor ? nullptr : &palette, h.HDpi, h.VDpi);
  const bool blackWhite = format == TImageFormat::ifBlackWhite;
  if (blackWhite) Fill(MakeRgb(255, 255, 255));

  // Decoded line by line, so the memory taken is one line however large the header says
  // the data is; the code never expands two bytes into more than 63.
  const std::int64_t lineBytes = h.LineBytes();
  if (lineBytes == 0) return;
  const std::int64_t compressed = std::min(available - kHeaderSize, 2 * lineBytes * height);
  Stream.SetPosition(start + kHeaderSize);
  TLimitedReader in(Stream, compressed);
  TRunDecoder decoder(in);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
  const std::size_t scanLineSize = static_cast<std::size_t>(ScanLineSize());
  for (int y = 0; y < height; ++y) {
    // What a cut line lacks stays white, or index 0, like the lines never reached.
    std::fill(line.begin(), line.end(), blackWhite ? 0xFF : 0x00);
    const std::size_t decoded = decoder.Fill(line);
    if (decoded == 0) break;
    TransferLine(h, width, line, ScanLine(y), scanLineSize);
    if (decoded < line.size()) break;
  }
}

void TPcxGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  // XMax and BytesPerLine are 16-bit fields.
  if (GetWidth() > 65535 || GetHeight() > 65536)
    throw EQuorrantError("The picture is too large for the PCX format");

  // Grey levels map exactly onto the 256-level ramp. 16-colour pictures are written as
  // 256-colour ones by widening each index and keeping the 16 entries: the shared
  // conversion would quantize and dither, changing colours the file could hold exactly.
  std::unique_ptr<TDibGraphic> widened;
  if (ImageFormat() == TImageFormat::ifGray16)
    widened = ConvertGraphicFormat(*this, TImageFormat::ifGray256, DibGraphicClassOf<TDibGraphic>());
  const TDibGraphic& source = widened ? *widened : *this;

  const TImageFormat format = source.ImageFormat();
  const bool color16 = format == TImageFormat::ifColor16;
  const bool trueColor = format == TImageFormat::ifTrueColor;
  const bool blackWhite = format == TImageFormat::ifBlackWhite;
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const std::size_t bytesPerLine = blackWhite ? (static_cast<std::size_t>(width) + 7) / 8 : width;

  std::array<std::uint8_t, kHeaderSize> header{};
  header[0] = kManufacturer;
  header[1] = 5;
  header[2] = 1;
  header[3] = blackWhite ? 1 : 8;
  PutWord(&header[8], static_cast<std::uint32_t>(width - 1));
  PutWord(&header[10], static_cast<std::uint32_t>(height - 1));
  PutWord(&header[12], source.XDotsPerInch());
  PutWord(&header[14], source.YDotsPerInch());
  header[65] = trueColor ? 3 : 1;
  PutWord(&header[66], static_cast<std::uint32_t>(bytesPerLine));
  PutWord(&header[68], 1);
  Stream.WriteBuffer(header.data(), kHeaderSize);

  TRunEncoder out(Stream);
  if (trueColor) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* scan = source.ScanLine(y);
      // Scanlines hold blue, green, red; the planes go red, green, blue.
      for (int p = 0; p < 3; ++p) {
        for (int x = 0; x < width; ++x) plane[x] = scan[static_cast<std::size_t>(x) * 3 + 2 - p];
        out.Row(plane.data(), plane.size());
      }
    }
  } else if (color16) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* scan = source.ScanLine(y);
      for (int x = 0; x < width; ++x) row[x] = (x & 1) == 0 ? scan[x / 2] >> 4 : scan[x / 2] & 0x0F;
      out.Row(row.data(), row.size());
    }
  } else if (blackWhite) {
    // Readers take bit 1 as white whatever the palette: the brighter entry's pixels get
    // bit 1, so a picture whose palette starts with white is not written inverted.
    const std::array<bool, 2> white = WhiteEntries(source.Palette());
    const std::uint8_t ones = white[1] ? 0xFF : 0x00;   // where the stored bit is 1
    const std::uint8_t zeros = white[0] ? 0xFF : 0x00;  // where it is 0
    std::vector<std::uint8_t> row(bytesPerLine);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* scan = source.ScanLine(y);
      for (std::size_t i = 0; i < bytesPerLine; ++i)
        row[i] = static_cast<std::uint8_t>((scan[i] & ones) | (~scan[i] & zeros));
      out.Row(row.data(), row.size());
    }
  } else {
    for (int y = 0; y < height; ++y) out.Row(source.ScanLine(y), bytesPerLine);
  }
  out.Flush();

  if (trueColor) return;
  std::array<std::uint8_t, kPaletteBytes + 1> trailer{};
  trailer[0] = kPaletteMarker;
  TMaxLogPalette palette = source.Palette();
  if (blackWhite) {
    // The trailing palette agrees with the bits as written: the darker entry first.
    const std::array<bool, 2> white = WhiteEntries(palette);
    if (white[0] && !white[1]) std::swap(palette.palPalEntry[0], palette.palPalEntry[1]);
  }
  for (int i = 0; i < std::min<int>(palette.palNumEntries, 256); ++i) {
    const TPaletteEntry& e = palette.palPalEntry[i];
    trailer[1 + i * 3] = e.peRed;
    trailer[2 + i * 3] = e.peGreen;
    trailer[3 + i * 3] = e.peBlue;
  }
  Stream.WriteBuffer(trailer.data(), static_cast<std::int64_t>(trailer.size()));
}

}  // namespace tav
