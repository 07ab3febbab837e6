#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/container_graphic.h"

namespace tav {

/// The video coding a HEIF file's pictures are compressed with.
enum class THeifCoding : std::uint8_t { hcHevc, hcAv1 };

/// HEIF files (HEIC and the other HEIF brands, AVIF as well), read and written with
/// libheif. Reading takes the primary picture with the file's own rotation, mirror and
/// crop applied (the Exif orientation inside is left alone: the boxes orient the
/// picture), alpha laid over BackgroundColor, deeper samples reduced to 8 bits by their
/// high byte (PQ and HLG clipped, not tone mapped). Writing codes HEVC.
/// libheif is opened on the first load or save; without it, loading a HEIF file and
/// saving raise EUnsupportedPicture naming the library (CanRead needs no library).
class THeifGraphic : public TContainerGraphic {
 public:
  static constexpr const char* kClassName = "THeifGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<THeifGraphic>(); }

  /// Reads the file from the stream's position to its end; ImageToLoad is ignored.
  /// Raises EOutOfResources (before decoding) when the oriented picture is beyond the
  /// shared limit, EInvalidGraphic "Unable to load with class <ClassName>" when no
  /// picture results.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes a 24-bit picture (palette pictures through their colours) with SaveQuality
  /// (default 80) and SaveMetadata; without an ICC profile the file has no colour
  /// box, which readers take as sRGB. Output is the same bytes for the same picture. Raises EQuorrantError
  /// "Graphic is empty" for an empty picture, "Unable to save with class <ClassName>" when the encoder
  /// refuses; stream write errors pass through.
  void SaveToStream(TStream& Stream) override;
  bool SaveReadsPictureOnly() const override { return true; }

  /// An ISO-BMFF "ftyp" box naming a HEIF or AVIF brand. Keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "heic"; }

  /// The primary picture's Exif (from its TIFF header), XMP and ICC profile, or for
  /// colour given only by code points other than sRGB, an equivalent ICC profile. No
  /// pixels are decoded. True when the bytes are a HEIF file libheif accepts; never raises.
  static bool ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out);

 protected:
  /// The coding SaveToStream compresses with.
  virtual THeifCoding SaveCoding() const { return THeifCoding::hcHevc; }
};

/// AVIF files: read as any HEIF file, written with AV1.
class TAvifGraphic : public THeifGraphic {
 public:
  static constexpr const char* kClassName = "TAvifGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TAvifGraphic>(); }
  static std::string PrimaryFileExt() { return "avif"; }

 protected:
  THeifCoding SaveCoding() const override { return THeifCoding::hcAv1; }
};

}  // namespace tav
