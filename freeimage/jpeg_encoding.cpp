#include "freeimage/jpeg_encoding.h"

namespace tav {

namespace {

// The file stores a table in zig-zag order: its k-th step belongs at kNaturalOrder[k].
constexpr std::uint8_t kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::uint8_t kDefineQuantTables = 0xDB;
constexpr std::uint8_t kStartOfScan = 0xDA;

// SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrameHeader(std::uint8_t Marker) {
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool HasNoLength(std::uint8_t Marker) {
  return Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7);
}

// One DQT segment may define several tables, 8-bit or 16-bit steps each.
bool ReadQuantTables(const std::uint8_t* Body, std::size_t Size, TJpegQuantTables& Tables) {
  std::size_t pos = 0;
  while (pos < Size) {
    const int precision = Body[pos] >> 4;
    const int slot = Body[pos] & 0x0F;
    ++pos;
    if (precision > 1 || slot > 3) return false;
    const std::size_t stepSize = precision == 0 ? 1 : 2;
    if (Size - pos < 64 * stepSize) return false;
    TJpegQuantTable table{};
    for (std::size_t k = 0; k < 64; ++k) {
      const std::uint8_t* step = Body + pos + k * stepSize;
      table[kNaturalOrder[k]] = stepSize == 1 ? step[0] : static_cast<std::uint16_t>(step[0] << 8 | step[1]);
    }
    pos += 64 * stepSize;
    Tables[static_cast<std::size_t>(slot)] = table;
  }
  return true;
}

// Precision, height, width, then three bytes per component.
bool ReadFrameHeader(const std::uint8_t* Body, std::size_t Size, std::vector<TJpegComponent>& Components) {
  if (Size < 6) return false;
  const std::size_t count = Body[5];
  if (count == 0 || Size < 6 + 3 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* field = Body + 6 + 3 * i;
    TJpegComponent component;
    component.Id = field[0];
    component.H = field[1] >> 4;
    component.V = field[1] & 0x0F;
    component.QuantSlot = field[2];
    if (component.H < 1 || component.H > 4 || component.V < 1 || component.V > 4 || component.QuantSlot > 3)
      return false;
    Components.push_back(component);
  }
  return true;
}

}  // namespace

std::optional<TJpegEncoding> ReadJpegEncoding(const std::uint8_t* Data, std::size_t Size) {
  if (Data == nullptr || Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return std::nullopt;
  TJpegEncoding encoding;
  bool haveFrame = false;
  std::size_t pos = 2;
  while (pos < Size) {
    // Decoders skip stray bytes before a marker and any number of 0xFF fill bytes.
    while (pos < Size && Data[pos] != 0xFF) ++pos;
    while (pos < Size && Data[pos] == 0xFF) ++pos;
    if (pos >= Size) break;
    const std::uint8_t marker = Data[pos++];
    if (marker == 0x00 || HasNoLength(marker)) continue;
    if (marker == 0xD8 || marker == 0xD9) break;  // another start, or the end before any scan
    if (Size - pos < 2) break;
    const std::size_t length = static_cast<std::size_t>(Data[pos] << 8 | Data[pos + 1]);
    if (length < 2 || length > Size - pos) return std::nullopt;
    const std::uint8_t* body = Data + pos + 2;
    const std::size_t bodySize = length - 2;
    pos += length;
    if (marker == kDefineQuantTables) {
      if (!ReadQuantTables(body, bodySize, encoding.QuantTables)) return std::nullopt;
    } else if (IsFrameHeader(marker)) {
      if (haveFrame || !ReadFrameHeader(body, bodySize, encoding.Components)) return std::nullopt;
      haveFrame = true;
    } else if (marker == kStartOfScan) {
      break;  // what the first scan is coded with is known now
    }
  }
  bool haveTable = false;
  for (const auto& table : encoding.QuantTables) haveTable = haveTable || table.has_value();
  if (!haveFrame || !haveTable) return std::nullopt;
  return encoding;
}

TJpegSubsampling SubsamplingOf(const TJpegEncoding& Encoding) {
  const std::vector<TJpegComponent>& c = Encoding.Components;
  if (c.size() == 1) return TJpegSubsampling::jsDefault;
  if (c.size() != 3) return TJpegSubsampling::js444;
  const TJpegComponent& luma = c[0];
  const TJpegComponent& cb = c[1];
  const TJpegComponent& cr = c[2];
  if (cb.H != cr.H || cb.V != cr.V || luma.H % cb.H != 0 || luma.V % cb.V != 0)
    return TJpegSubsampling::js444;
  const int h = luma.H / cb.H;
  const int v = luma.V / cb.V;
  if (h == 2 && v == 1) return TJpegSubsampling::js422;
  if (h == 2 && v == 2) return TJpegSubsampling::js420;
  if (h == 4 && v == 1) return TJpegSubsampling::js411;
  return TJpegSubsampling::js444;  // 1x1, and layouts the encoder cannot write (4:4:0 and the like)
}

}  // namespace tav
