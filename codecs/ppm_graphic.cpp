#include "codecs/ppm_graphic.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "freeimage/freeimage_bridge.h"
#include "imaging/palettes.h"
#include "platform/format.h"

namespace tav {

namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr int kMaxPlainLineLength = 69;
constexpr std::string_view kCommentLine = "# Created By Quorrant Image Library";

// --- writing ------------------------------------------------------------------------------

enum class TPnmKind { pkBitmap, pkGraymap, pkPixmap };

// Collects the output in a fixed buffer, written out whenever it is full, and lays out
// plain samples as decimal numbers on lines of at most 69 characters.
class TPnmWriter {
 public:
  TPnmWriter(TStream& Stream, bool Plain) : FStream(Stream), FPlain(Plain) {}

  void PutByte(std::uint8_t Byte) {
    if (FCount == FBuffer.size()) Flush();
    FBuffer[FCount++] = Byte;
  }

  void Line(std::string_view Text) {
    if (FColumn > 0) EndLine();
    for (char c : Text) PutByte(static_cast<std::uint8_t>(c));
    EndLine();
  }

  // One sample value: a number on the text lines of a plain file, a byte in a raw one.
  void Sample(int Value) {
    if (!FPlain) {
      PutByte(static_cast<std::uint8_t>(Value));
      return;
    }
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    const int length = static_cast<int>(end - digits);
    // The column counts the characters on the line plus the space the next number needs.
    if (FColumn + length > kMaxPlainLineLength) EndLine();
    if (FColumn > 0) PutByte(' ');
    for (const char* p = digits; p != end; ++p) PutByte(static_cast<std::uint8_t>(*p));
    FColumn += length + 1;
  }

  // Plain files end their last text line; raw ones end with the last sample byte.
  void Finish() {
    if (FPlain) EndLine();
    Flush();
  }

 private:
  void EndLine() {
    PutByte('\n');
    FColumn = 0;
  }

  void Flush() {
    FStream.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FCount));
    FCount = 0;
  }

  TStream& FStream;
  const bool FPlain;
  std::array<std::uint8_t, kBufferSize> FBuffer;
  std::size_t FCount = 0;
  int FColumn = 0;
};

// The bitmap bit (1 = black) of palette indexes 0 and 1.
std::array<int, 2> BitmapBits(const TMaxLogPalette& Palette) {
  const std::array<bool, 2> white = WhiteEntries(Palette);
  return {white[0] ? 0 : 1, white[1] ? 0 : 1};
}

// Calls Fn(X, Value) for every pixel, top line first; Value is the palette index or
// 0x00RRGGBB.
template <class TFn>
void ForEachPixel(const TDibGraphic& Graphic, TFn&& Fn) {
  const TGetPixelFunc getPixel = Graphic.GetPixelFunc();
  const int width = Graphic.GetWidth();
  for (int y = 0; y < Graphic.GetHeight(); ++y) {
    const std::uint8_t* row = Graphic.ScanLine(y);
    for (int x = 0; x < width; ++x) Fn(x, getPixel(row, x));
  }
}

void WriteBitmap(const TDibGraphic& Graphic, TPnmWriter& Out, bool Plain) {
  const std::array<int, 2> bits = BitmapBits(Graphic.Palette());
  if (Plain) {
    ForEachPixel(Graphic, [&](int, int value) { Out.Sample(bits[value & 1]); });
    return;
  }
  // Every image line starts on a new byte; the last byte of a line is padded with zeros.
  const int lastX = Graphic.GetWidth() - 1;
  int pending = 0;
  ForEachPixel(Graphic, [&](int x, int value) {
    pending |= bits[value & 1] << (7 - (x & 7));
    if ((x & 7) == 7 || x == lastX) {
      Out.PutByte(static_cast<std::uint8_t>(pending));
      pending = 0;
    }
  });
}

void WriteGraymap(const TDibGraphic& Graphic, TPnmWriter& Out, bool GreyRamp16) {
  // Grey levels, not palette indexes: a palette need not list its greys in order.
  std::array<int, 256> levels;
  for (int i = 0; i < 256; ++i) levels[i] = GreyRamp16 ? i : GreyLevel(Graphic.Palette().palPalEntry[i]);
  ForEachPixel(Graphic, [&](int, int value) { Out.Sample(levels[value & 0xFF]); });
}

void WritePixmap(const TDibGraphic& Graphic, TPnmWriter& Out) {
  const auto writeColor = [&Out](TRgb color) {
    Out.Sample(color.Red);
    Out.Sample(color.Green);
    Out.Sample(color.Blue);
  };
  if (Graphic.ImageFormat() == TImageFormat::ifTrueColor) {
    ForEachPixel(Graphic,
                 [&](int, int value) { writeColor(TRgb::FromValue(static_cast<std::uint32_t>(value))); });
    return;
  }
  const TMaxLogPalette& palette = Graphic.Palette();
  ForEachPixel(Graphic, [&](int, int value) {
    const TPaletteEntry& e = palette.palPalEntry[value & 0xFF];
    writeColor(MakeRgb(e.peRed, e.peGreen, e.peBlue));
  });
}

// --- reading ------------------------------------------------------------------------------

// Reads a stream byte by byte through a buffer.
class TByteReader {
 public:
  explicit TByteReader(TStream& Stream) : FStream(Stream), FStart(Stream.Position()) {}

  // The next byte, or -1 at the end of the stream.
  int Next() {
    if (FPos == FCount) {
      FConsumed += static_cast<std::int64_t>(FCount);
      FCount = static_cast<std::size_t>(std::max<std::int64_t>(0, FStream.Read(FBuffer.data(), kBufferSize)));
      FPos = 0;
      if (FCount == 0) return -1;
    }
    return FBuffer[FPos++];
  }

  // The stream position just after the last byte taken.
  std::int64_t Position() const { return FStart + FConsumed + static_cast<std::int64_t>(FPos); }

 private:
  TStream& FStream;
  const std::int64_t FStart;
  std::int64_t FConsumed = 0;
  std::array<std::uint8_t, kBufferSize> FBuffer;
  std::size_t FPos = 0;
  std::size_t FCount = 0;
};

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// A comment runs to the line feed; the imaging library reads on past a carriage return,
// and the size it finds is the one that must be checked.
void SkipComment(TByteReader& In) {
  for (int c = In.Next(); c != -1 && c != '\n'; c = In.Next()) {
  }
}

// The next byte that is neither white space nor part of a comment, or -1.
int NextToken(TByteReader& In) {
  for (;;) {
    const int c = In.Next();
    if (c == '#')
      SkipComment(In);
    else if (!IsSpace(c))
      return c;
  }
}

// A number from 0 to Max: decimal digits ended by one white-space byte, the end of the
// stream or, when CommentMayFollow, a comment.
std::optional<int> ReadNumber(TByteReader& In, int Max, bool CommentMayFollow) {
  int c = NextToken(In);
  if (!IsDigit(c)) return std::nullopt;
  std::int64_t value = 0;
  for (; IsDigit(c); c = In.Next()) {
    value = value * 10 + (c - '0');
    if (value > Max) return std::nullopt;
  }
  if (c == '#' && CommentMayFollow)
    SkipComment(In);
  else if (c != -1 && !IsSpace(c))
    return std::nullopt;
  return static_cast<int>(value);
}

struct TPnmHeader {
  char Kind = 0;  // the digit of the magic
  int Width = 0;
  int Height = 0;
  int MaxValue = 1;
};

// The header up to the byte that ends its last number, which for the raw variants is
// the last byte before the samples. Nothing for a malformed header; EOutOfResources for a
// picture beyond the shared limit.
std::optional<TPnmHeader> ReadHeader(TByteReader& In) {
  TPnmHeader h;
  if (In.Next() != 'P') return std::nullopt;
  h.Kind = static_cast<char>(In.Next());
  if (h.Kind < '1' || h.Kind > '6') return std::nullopt;
  const bool bitmap = h.Kind == '1' || h.Kind == '4';
  // The imaging library, which decodes raw files, takes the byte after a number for its
  // end even when it is "#" (and raw samples start right after it): in a raw header a
  // comment must not touch a number, or the two readings would differ.
  const bool raw = h.Kind >= '4';
  constexpr int kMaxSide = std::numeric_limits<int>::max();
  const std::optional<int> width = ReadNumber(In, kMaxSide, !raw);
  const std::optional<int> height = width ? ReadNumber(In, kMaxSide, !raw) : std::nullopt;
  if (!height || *width == 0 || *height == 0) return std::nullopt;
  h.Width = *width;
  h.Height = *height;
  if (!bitmap) {
    const std::optional<int> maxValue = ReadNumber(In, 65535, !raw);
    if (!maxValue || *maxValue == 0) return std::nullopt;
    h.MaxValue = *maxValue;
  }
  const bool pixmap = h.Kind == '3' || h.Kind == '6';
  CheckPictureLimits(h.Width, h.Height, bitmap ? 1 : pixmap ? 24 : 8);
  return h;
}

// The plain file at the stream's position as its raw variant, which the imaging library
// then decodes. Nothing for a malformed or short file, or a sample above the maximum
// value. The library alone cannot read plain bitmaps whose digits have no spaces between
// them ("0110", which the format allows), wraps samples above the maximum value, and
// wraps header numbers beyond int, making up a picture far bigger than the file.
std::optional<std::vector<std::uint8_t>> PlainToRaw(TStream& Stream) {
  const std::int64_t available = Stream.Size() - Stream.Position();
  TByteReader in(Stream);
  const std::optional<TPnmHeader> h = ReadHeader(in);
  if (!h || h->Kind > '3') return std::nullopt;
  // Every sample takes at least one byte of the file; the product fits after the limit
  // check, and the raw copy is no bigger than twice the file.
  const std::int64_t samples = static_cast<std::int64_t>(h->Width) * h->Height * (h->Kind == '3' ? 3 : 1);
  if (samples > available) return std::nullopt;

  std::string header = Format("P%c\n%d %d\n", static_cast<char>(h->Kind + 3), h->Width, h->Height);
  if (h->Kind != '1') header += Format("%d\n", h->MaxValue);
  std::vector<std::uint8_t> raw(header.begin(), header.end());
  if (h->Kind == '1') {
    const std::size_t rowBytes = (static_cast<std::size_t>(h->Width) + 7) / 8;
    raw.resize(header.size() + rowBytes * static_cast<std::size_t>(h->Height));
    std::uint8_t* row = raw.data() + header.size();
    for (int y = 0; y < h->Height; ++y, row += rowBytes) {
      for (int x = 0; x < h->Width; ++x) {
        const int c = NextToken(in);
        if (c != '0' && c != '1') return std::nullopt;
        // Both variants write black as 1.
        if (c == '1') row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
    }
  } else {
    const bool twoBytes = h->MaxValue > 255;
    raw.reserve(header.size() + static_cast<std::size_t>(samples) * (twoBytes ? 2 : 1));
    for (std::int64_t i = 0; i < samples; ++i) {
      const std::optional<int> value = ReadNumber(in, h->MaxValue, true);
      if (!value) return std::nullopt;
      // Raw samples of two bytes put the more significant one first.
      if (twoBytes) raw.push_back(static_cast<std::uint8_t>(*value >> 8));
      raw.push_back(static_cast<std::uint8_t>(*value));
    }
  }
  Stream.SetPosition(in.Position());
  return raw;
}

// The header of a raw file at the stream's position when the file holds all the samples
// it announces, else nothing; the stream's position is kept. The imaging library fills
// the part of a cut file that is missing with repeats of the last byte it read.
std::optional<TPnmHeader> CompleteRawHeader(TStream& Stream) {
  const std::int64_t start = Stream.Position();
  const std::int64_t size = Stream.Size();
  TByteReader in(Stream);
  const std::optional<TPnmHeader> h = ReadHeader(in);
  const std::int64_t samplesStart = in.Position();
  Stream.SetPosition(start);
  if (!h) return std::nullopt;
  // The products fit after the limit check.
  const std::int64_t sampleBytes = h->MaxValue > 255 ? 2 : 1;
  std::int64_t rowBytes = (static_cast<std::int64_t>(h->Width) + 7) / 8;
  if (h->Kind == '5') rowBytes = h->Width * sampleBytes;
  if (h->Kind == '6') rowBytes = h->Width * 3 * sampleBytes;
  if (rowBytes * h->Height > size - samplesStart) return std::nullopt;
  return h;
}

// The digit after "P" at the stream's start, or 0; the position is kept.
char MagicDigit(TStream& Stream) {
  char magic[2] = {};
  const bool read = PeekBuffer(Stream, magic, 2) == 2;
  return read && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' ? magic[1] : 0;
}

}  // namespace

bool TPpmGraphic::CanRead(TStream& Stream) {
  return MagicDigit(Stream) != 0;
}

void TPpmGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  const char kind = MagicDigit(Stream);
  TStream* source = &Stream;
  TMemoryStream repacked;
  std::optional<TPnmHeader> rawHeader;
  bool valid = true;
  if (kind >= '1' && kind <= '3') {
    std::optional<std::vector<std::uint8_t>> raw = PlainToRaw(Stream);
    valid = raw.has_value();
    if (valid) {
      repacked = TMemoryStream(std::move(*raw));
      source = &repacked;
    }
  } else if (kind >= '4') {
    rawHeader = CompleteRawHeader(Stream);
    valid = rawHeader.has_value();
  }
  if (valid) {
    LoadWithFreeImage(*source, FIF_PPM, ImageToLoad, 0, *this, OnReadWriteProgress);
    // Where the library read another size than the header check did, the file's length
    // was not checked against it.
    if (rawHeader && (GetWidth() != rawHeader->Width || GetHeight() != rawHeader->Height)) {
      Clear();
      valid = false;
    }
  }
  if (!valid) throw EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
}

void TPpmGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  const bool plain = Mode == TPpmMode::pmAscii;
  const TImageFormat format = ImageFormat();
  const bool greyRamp16 = format == TImageFormat::ifGray16 && SamePaletteColors(Palette(), PaletteGray16());

  TPnmKind kind = TPnmKind::pkPixmap;
  if (format == TImageFormat::ifBlackWhite)
    kind = TPnmKind::pkBitmap;
  else if (format == TImageFormat::ifGray16 || format == TImageFormat::ifGray256)
    kind = TPnmKind::pkGraymap;

  static constexpr char kMagic[3][2][3] = {{"P1", "P4"}, {"P2", "P5"}, {"P3", "P6"}};
  TPnmWriter out(Stream, plain);
  out.Line(kMagic[static_cast<int>(kind)][plain ? 0 : 1]);
  out.Line(kCommentLine);
  out.Line(Format("%d %d", GetWidth(), GetHeight()));
  if (kind != TPnmKind::pkBitmap) out.Line(greyRamp16 ? "15" : "255");

  switch (kind) {
    case TPnmKind::pkBitmap: WriteBitmap(*this, out, plain); break;
    case TPnmKind::pkGraymap: WriteGraymap(*this, out, greyRamp16); break;
    case TPnmKind::pkPixmap: WritePixmap(*this, out); break;
  }
  out.Finish();
}

}  // namespace tav
