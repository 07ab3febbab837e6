#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/container_graphic.h"

namespace tav {

/// JPEG XL files, bare codestreams and containers, decoded and encoded by libjxl.
/// Loading gives the first frame as true colour in the file's own colour space: the
/// file's orientation applied (its Exif orientation is not looked at), alpha laid over
/// BackgroundColor, deeper samples reduced by their high byte, HDR values clipped.
/// libjxl is opened on the first load or save; without it, loading a JPEG XL file and
/// saving raise EUnsupportedPicture naming the library (CanRead needs no library).
class TJxlGraphic : public TContainerGraphic {
 public:
  static constexpr const char* kClassName = "TJxlGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TJxlGraphic>(); }

  /// Decodes the whole stream from its position. Raises EOutOfResources for a picture
  /// beyond the shared limit (before any pixel is decoded) and EInvalidGraphic "Unable to
  /// load with class TJxlGraphic" for bytes that give no complete picture; the picture
  /// is then left as it was.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Encodes the picture at the stream's position: SaveQuality 0 at distance 1.0, 100
  /// lossless, others at the distance the reference encoder derives from its quality
  /// option. SaveMetadata's ICC profile describes the pixels (else they are sRGB); Exif
  /// and XMP go into their own boxes. The same picture always gives the same bytes.
  /// Raises EQuorrantError "Graphic is empty" for an empty picture and "Unable to save
  /// with class TJxlGraphic" when the encoder fails.
  void SaveToStream(TStream& Stream) override;
  bool SaveReadsPictureOnly() const override { return true; }

  /// A codestream or container signature at the stream's position; keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "jxl"; }

  /// The Exif and XMP boxes (compressed ones too) and the colour profile of a JPEG XL
  /// file in memory, without decoding pixels. The profile is the file's own ICC profile,
  /// or the one libjxl makes for a colour encoding other than sRGB; none for sRGB. True
  /// when the bytes start as a JPEG XL file; Out then holds what could be read. Never
  /// raises for bad content.
  static bool ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out);
};

/// The butteraugli distance the reference encoder uses for its quality option Quality
/// (integer 1..100; 100 is lossless, distance 0), kept within the library's 0..25.
float JxlDistanceForQuality(int Quality);

}  // namespace tav
