#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav {

/// How a PNG's samples are to be seen: its gAMA, cHRM, sRGB and iCCP chunks, carried byte
/// for byte from a PNG source into a saved PNG. The PNG decoder keeps the samples as
/// stored, so the saved file needs these chunks to look the same in colour-managed
/// viewers. A plain value.
class TPngColorChunks {
 public:
  /// Takes the colour chunks of a PNG in memory, those before its first IDAT with a
  /// correct CRC and a plausible length. Anything that is not a PNG leaves none; it never
  /// raises for the file's content.
  void LoadFromBytes(const std::uint8_t* Data, std::size_t Size);
  void Clear() { FChunks.clear(); }
  bool IsEmpty() const { return FChunks.empty(); }
  /// The chunks as stored (length, type, data, CRC), one after the other.
  const std::vector<std::uint8_t>& Bytes() const { return FChunks; }

  /// Puts the chunks into an encoded PNG right after its IHDR, in place of the file's own
  /// colour chunks; without chunks, a non-empty IccProfile (a JPEG or TIFF source's) goes
  /// in as an iCCP chunk. Anything that is not a PNG, and a PNG when there is nothing to
  /// put, is left as it was.
  void WriteTo(std::vector<std::uint8_t>& Encoded, const std::vector<std::uint8_t>& IccProfile) const;
  /// True when WriteTo may change Encoded: a PNG, and something to put into it.
  bool WritesInto(const std::uint8_t* Data, std::size_t Size,
                  const std::vector<std::uint8_t>& IccProfile) const;

 private:
  std::vector<std::uint8_t> FChunks;
};

}  // namespace tav
