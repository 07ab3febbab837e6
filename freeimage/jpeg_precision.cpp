#include "freeimage/jpeg_precision.h"

#include <cstdint>

namespace tav {

namespace {

// Start-of-frame markers: C0..CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(std::uint8_t Marker) {
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

// Markers without a length field: TEM and the restart markers.
bool IsStandalone(std::uint8_t Marker) {
  return Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7);
}

int ReadPrecision(TStream& Stream) {
  std::uint8_t soi[2];
  if (Stream.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return 0;
  const std::int64_t size = Stream.Size();
  for (;;) {
    std::uint8_t byte = 0;
    if (Stream.Read(&byte, 1) != 1 || byte != 0xFF) return 0;
    // Any number of fill bytes may precede a marker.
    do {
      if (Stream.Read(&byte, 1) != 1) return 0;
    } while (byte == 0xFF);
    const std::uint8_t marker = byte;
    if (marker == 0x00) return 0;
    if (IsStandalone(marker)) continue;
    // The scan data and the end of the image come after every frame header.
    if (marker == 0xDA || marker == 0xD9) return 0;
    std::uint8_t field[3];
    if (Stream.Read(field, 2) != 2) return 0;
    const int length = field[0] << 8 | field[1];
    if (length < 2) return 0;
    if (IsFrameMarker(marker)) return Stream.Read(field + 2, 1) == 1 ? field[2] : 0;
    const std::int64_t next = Stream.Position() + length - 2;
    if (next > size) return 0;
    Stream.SetPosition(next);
  }
}

}  // namespace

int JpegSamplePrecision(TStream& Stream) {
  const std::int64_t start = Stream.Position();
  const int precision = ReadPrecision(Stream);
  Stream.SetPosition(start);
  return precision;
}

}  // namespace tav
