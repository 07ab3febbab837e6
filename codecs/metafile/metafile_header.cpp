/*
 * Reads the header of an enhanced or Windows metafile into a TMetafileHeader and works out the
 * picture's natural size in pixels. ReadMetafileHeader picks the EMF reader when the record type
 * and signature match, and otherwise hands the data to the WMF reader, which must find a valid
 * 9-word header. EMF sizes come from rclFrame or else rclBounds, placeable WMF sizes from the
 * bounding box and units per inch, and standard WMF sizes from scanning records for the first
 * usable window extent. A TShortRecord raised while reading becomes the "Invalid metafile" error,
 * so callers only see EInvalidGraphic.
 */
#include "codecs/metafile/metafile_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codecs/metafile/record_reader.h"
#include "platform/exceptions.h"

namespace tav::metafile {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Bytes in front of the standard header of a placeable file; the standard header starts at this
// offset.
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kWmfHeaderWords = 9;
// Covers every field ReadEmfHeader reads: the last four start at offset 72 and end at 88.
constexpr std::size_t kEmfMinimumHeader = 88;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr const char* kInvalid = "Invalid metafile";
constexpr const char* kNoSize = "The metafile does not give its size";

std::uint32_t Le32(std::span<const std::uint8_t> Data, std::size_t At) {
  // Assembles four bytes, least significant first; callers must make sure At + 3 is inside Data.
  return std::uint32_t{Data[At]} | std::uint32_t{Data[At + 1]} << 8 | std::uint32_t{Data[At + 2]} << 16 |
         std::uint32_t{Data[At + 3]} << 24;
}

bool IsEmf(std::span<const std::uint8_t> Data) {
  // 44 bytes are needed to read the signature at offset 40; the record type at offset 0 must also
  // be 1.
  return Data.size() >= 44 && Le32(Data, 0) == 1 && Le32(Data, 40) == kEmfSignature;
}

bool IsPlaceable(std::span<const std::uint8_t> Data) {
  return Data.size() >= 4 && Le32(Data, 0) == kPlaceableKey;
}

// Physical length -> pixels at 96 dpi, rounded, at least 1.
int ToPixels(std::int64_t Length, std::int64_t UnitsPerInch) {
  // Adding half the divisor rounds to nearest: 2880 units at 1440 per inch give (276480 + 720) /
  // 1440 = 192 pixels, and an rclFrame width of 21000 at 2540 gives 794.
  const std::int64_t pixels = (std::llabs(Length) * 96 + UnitsPerInch / 2) / UnitsPerInch;
  // Very large lengths are capped at INT32_MAX before narrowing to int.
  return pixels < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(pixels, INT32_MAX));
}

// Reference-device pixels -> pixels at 96 dpi, rounded, at least 1.
int DeviceToPixels(std::int64_t Length, double PixelsPerMm) {
  // With the 96-dpi fallback of PixelsPerMm the two factors cancel and a length maps to itself; at
  // 1200 dpi (47.24 px/mm) a length of 14031 becomes 1122.
  const double pixels = std::round(static_cast<double>(std::llabs(Length)) * 96 / 25.4 / PixelsPerMm);
  return pixels < 1 ? 1 : static_cast<int>(std::min<double>(pixels, INT32_MAX));
}

// Pixels per millimetre of a reference device; sizes of 0 or below give 96 dpi.
double PixelsPerMm(std::int32_t Pixels, std::int32_t Millimetres) {
  return Pixels > 0 && Millimetres > 0 ? static_cast<double>(Pixels) / Millimetres : 96 / 25.4;
}

TIntRect ReadRect32(TRecordReader& Reader) {
  TIntRect r;
  r.Left = Reader.I32();
  r.Top = Reader.I32();
  r.Right = Reader.I32();
  r.Bottom = Reader.I32();
  return r;
}

TMetafileHeader ReadEmfHeader(std::span<const std::uint8_t> Data) {
  TRecordReader reader(Data);
  TMetafileHeader h;
  h.Kind = TMetafileKind::mkEmf;
  reader.Skip(4);
  const std::uint32_t size = reader.U32();
  // The size must be a multiple of 4, inside the data and large enough for every field read below.
  if (size < kEmfMinimumHeader || size > Data.size() || size % 4 != 0) throw EInvalidGraphic(kInvalid);
  // The first record follows the header, whose length is the size just read.
  h.FirstRecord = size;
  h.Bounds = ReadRect32(reader);
  h.Frame = ReadRect32(reader);
  reader.Seek(56);
  h.ObjectCount = reader.U16();
  reader.Seek(72);
  h.DevicePixelsX = reader.I32();
  h.DevicePixelsY = reader.I32();
  h.DeviceMillimetresX = reader.I32();
  h.DeviceMillimetresY = reader.I32();
  // Like a placeable WMF: the picture's physical size at 96 dpi. rclBounds counts the
  // reference device's pixels, which makes a 1200-dpi A4 drawing 14031 pixels wide.
  if (h.HasFrame()) {
    // rclFrame is in 0.01 mm, so 2540 units make an inch.
    h.Width = ToPixels(std::int64_t{h.Frame.Right} - h.Frame.Left, 2540);
    h.Height = ToPixels(std::int64_t{h.Frame.Bottom} - h.Frame.Top, 2540);
  } else if (h.HasBounds()) {
    // No frame: the bounds converted from the reference device's resolution.
    h.Width = DeviceToPixels(std::int64_t{h.Bounds.Right} - h.Bounds.Left + 1, h.DevicePixelsPerMmX());
    h.Height = DeviceToPixels(std::int64_t{h.Bounds.Bottom} - h.Bounds.Top + 1, h.DevicePixelsPerMmY());
  } else {
    throw EInvalidGraphic(kNoSize);
  }
  return h;
}

// The window origin and the first window extent a standard WMF sets; a file without an
// extent has no size.
void ScanWindow(std::span<const std::uint8_t> Data, TMetafileHeader& Header) {
  bool haveOrigin = false;
  std::size_t at = Header.FirstRecord;
  // The loop never moves at past the end of the data, because each step is limited by the check
  // below, so the subtraction cannot wrap.
  while (Data.size() - at >= 6) {
    TRecordReader reader(Data, at);
    const std::uint32_t words = reader.U32();
    const std::uint16_t function = reader.U16();
    // Stops at a record shorter than its own 3-word header, one running past the data, or one
    // whose function is 0.
    if (words < 3 || words > (Data.size() - at) / 2 || function == 0) break;
    // Only the first origin counts, so a later SetWindowOrg cannot move an extent already paired
    // with it.
    if (function == kSetWindowOrg && words >= 5 && !haveOrigin) {
      Header.Window.Top = reader.I16();
      Header.Window.Left = reader.I16();
      haveOrigin = true;
    } else if (function == kSetWindowExt && words >= 5) {
      // The record holds the y value before the x value, hence height first.
      const int height = reader.I16();
      const int width = reader.I16();
      // An extent of 0 is refused by the device, so it gives no size either.
      if (width != 0 && height != 0) {
        // With no origin before the extent, Left and Top keep 0 and the window starts at the
        // origin.
        Header.Window.Right = Header.Window.Left + width;
        Header.Window.Bottom = Header.Window.Top + height;
        // A negative extent flips the picture but still gives its size, so its magnitude is taken.
        Header.Width = std::abs(width);
        Header.Height = std::abs(height);
        return;
      }
    }
    at += std::size_t{words} * 2;
  }
  throw EInvalidGraphic(kNoSize);
}

TMetafileHeader ReadWmfHeader(std::span<const std::uint8_t> Data) {
  TMetafileHeader h;
  std::size_t at = 0;
  int unitsPerInch = 0;
  if (IsPlaceable(Data)) {
    if (Data.size() < kPlaceableSize) throw EInvalidGraphic(kInvalid);
    // The bounding box follows the 4-byte key and a 2-byte field.
    TRecordReader reader(Data, 6);
    h.Kind = TMetafileKind::mkPlaceableWmf;
    h.Window.Left = reader.I16();
    h.Window.Top = reader.I16();
    h.Window.Right = reader.I16();
    h.Window.Bottom = reader.I16();
    unitsPerInch = reader.U16();
    if (unitsPerInch == 0) unitsPerInch = 1440;
    at = kPlaceableSize;
  }
  // For a placeable file this also checks that the standard header fits after its 22 bytes.
  if (Data.size() - at < kWmfHeaderWords * 2) throw EInvalidGraphic(kInvalid);
  TRecordReader reader(Data, at);
  const std::uint16_t type = reader.U16();
  const std::uint16_t headerWords = reader.U16();
  const std::uint16_t version = reader.U16();
  // Skips the 4-byte field between the version and the object count.
  reader.Skip(4);
  h.ObjectCount = reader.U16();
  // Both the type and the version must be one of the two accepted values, and the header length
  // must be exactly 9 words.
  if ((type != 1 && type != 2) || headerWords != kWmfHeaderWords || (version != 0x100 && version != 0x300))
    throw EInvalidGraphic(kInvalid);
  h.FirstRecord = at + kWmfHeaderWords * 2;

  // Kind only differs from its default when the placeable branch above set it.
  if (h.Kind == TMetafileKind::mkStandardWmf) {
    ScanWindow(Data, h);
    return h;
  }
  const std::int64_t width = std::int64_t{h.Window.Right} - h.Window.Left;
  const std::int64_t height = std::int64_t{h.Window.Bottom} - h.Window.Top;
  // A zero bounding-box extent would give no size; a negative one is allowed, and ToPixels takes
  // its magnitude.
  if (width == 0 || height == 0) throw EInvalidGraphic(kNoSize);
  h.Width = ToPixels(width, unitsPerInch);
  h.Height = ToPixels(height, unitsPerInch);
  return h;
}

}  // namespace

// Falls back to 96 dpi when the header stores 0 or a negative size for the reference device.
double TMetafileHeader::DevicePixelsPerMmX() const {
  return PixelsPerMm(DevicePixelsX, DeviceMillimetresX);
}

double TMetafileHeader::DevicePixelsPerMmY() const {
  return PixelsPerMm(DevicePixelsY, DeviceMillimetresY);
}

// Only EMF and placeable WMF have a signature, so a standard WMF answers false here even though
// ReadMetafileHeader accepts it.
bool HasMetafileSignature(std::span<const std::uint8_t> Data) {
  return IsEmf(Data) || IsPlaceable(Data);
}

TMetafileHeader ReadMetafileHeader(std::span<const std::uint8_t> Data) {
  try {
    // Anything that does not look like an EMF is tried as a WMF, which rejects it when its header
    // does not validate.
    return IsEmf(Data) ? ReadEmfHeader(Data) : ReadWmfHeader(Data);
  } catch (const TShortRecord&) {
    throw EInvalidGraphic(kInvalid);
  }
}

}  // namespace tav::metafile
