#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav {

/// The metadata blocks a picture file keeps inside its own container (HEIF, AVIF, WebP,
/// JPEG XL), moved as bytes. The metadata layer parses and changes them; codecs only
/// carry them in and out of files.
struct TEmbeddedMetadata {
  /// An Exif block from its TIFF header ("II*\0" or "MM\0*"), without the "Exif\0\0"
  /// prefix or any offset field a container puts before it.
  std::vector<std::uint8_t> Exif;
  /// An XMP packet (UTF-8 XML).
  std::string Xmp;
  /// An ICC colour profile.
  std::vector<std::uint8_t> Icc;

  bool IsEmpty() const { return Exif.empty() && Xmp.empty() && Icc.empty(); }
  friend bool operator==(const TEmbeddedMetadata&, const TEmbeddedMetadata&) = default;
};

/// A codec whose files carry their metadata inside the encoded picture, written at
/// encoding time, and whose compression is chosen per save on the format's own scale.
/// Set both between Assign and SaveToStream.
class TContainerGraphic : public TDibGraphic {
 public:
  /// Written into the file by SaveToStream; empty blocks are left out.
  TEmbeddedMetadata SaveMetadata;
  /// 1..100 on the format's own quality scale; 0 takes the format's default.
  int SaveQuality = 0;
};

}  // namespace tav
