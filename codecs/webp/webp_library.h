#pragma once

// What the WebP reader and writer share: the file signature, the library's handles in
// RAII, and the Exif block's one form.

#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tav {

/// "RIFF", a 32-bit size, "WEBP".
inline bool HasWebpSignature(const std::uint8_t* Data, std::size_t Size) {
  return Size >= 12 && std::memcmp(Data, "RIFF", 4) == 0 && std::memcmp(Data + 8, "WEBP", 4) == 0;
}

struct TDemuxDelete {
  void operator()(WebPDemuxer* Demuxer) const { WebPDemuxDelete(Demuxer); }
};
using TDemuxPtr = std::unique_ptr<WebPDemuxer, TDemuxDelete>;

/// The length of the "Exif\0\0" of a JPEG segment that some writers leave in front of the
/// TIFF header (0 when there is none): a WebP file's Exif block starts with the header.
inline std::size_t ExifPrefixLength(const std::uint8_t* Exif, std::size_t Size) {
  static constexpr std::uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  return Size >= sizeof kPrefix && std::memcmp(Exif, kPrefix, sizeof kPrefix) == 0 ? sizeof kPrefix : 0;
}

}  // namespace tav
