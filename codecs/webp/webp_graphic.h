#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/container_graphic.h"

namespace tav {

/// WebP files: still pictures (lossy, lossless, with or without alpha, extended files)
/// and the first frame of an animation, composed on the animation's canvas. Alpha is laid
/// over BackgroundColor; the picture is not turned (WebP has no orientation of its own;
/// an Exif orientation is the caller's business). Saving writes a lossy, opaque file with
/// the ICC profile, Exif and XMP blocks of SaveMetadata.
class TWebpGraphic : public TContainerGraphic {
 public:
  static constexpr const char* kClassName = "TWebpGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TWebpGraphic>(); }

  /// The encoder's quality (1..100) when SaveQuality is 0.
  static constexpr int kDefaultQuality = 80;
  /// The encoder's effort, 0 (fastest) to 6 (smallest).
  static constexpr int kMethod = 4;

  /// Decodes the file at the stream's position into a true-colour picture. Raises
  /// EOutOfResources (before decoding) when the size the file declares is beyond the
  /// shared limit, EInvalidGraphic "Unable to load with class TWebpGraphic" when no
  /// picture results (not a WebP file, truncated, damaged).
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes a lossy WebP file at quality SaveQuality (0: kDefaultQuality) with the blocks
  /// of SaveMetadata. Raises EQuorrantError "Graphic is empty" for an empty picture and
  /// "Unable to save with class TWebpGraphic" when the library refuses; stream write
  /// errors pass through. The same picture always gives the same bytes.
  void SaveToStream(TStream& Stream) override;

  /// "RIFF", four bytes of size, "WEBP". Keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "webp"; }

  /// The ICC profile, Exif block (from its TIFF header) and XMP packet of a WebP file's
  /// bytes, without decoding pixels. True when the bytes are a WebP file; a damaged or cut
  /// file gives what could be read before the damage. Never raises for bad content.
  static bool ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out);
};

}  // namespace tav
