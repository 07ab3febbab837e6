#pragma once

#include <cstdint>
#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// A JPEG quality from 1 (smallest file) to 100 (best picture).
using TJpegQuality = std::uint8_t;

/// Chroma sampling of a saved JPEG: the library's default (4:2:0) or one it can write.
enum class TJpegSubsampling : std::uint8_t { jsDefault, js411, js420, js422, js444 };

/// JPEG files, decoded and encoded by the imaging library. Pictures load as stored: the
/// Exif orientation is not applied.
class TJpegGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TJpegGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TJpegGraphic>(); }

  /// Decodes with the accurate inverse DCT and smooth chroma upsampling (libjpeg-turbo's
  /// default decoding). Raises EUnsupportedPicture "12-bit JPEG pictures are not
  /// supported" for a 12-bit file, EInvalidGraphic "Unable to load with class
  /// TJpegGraphic" when neither the library nor the fallback decoder produces a picture.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes 8-bit grey and true colour as they are, other formats as true colour. Raises
  /// EQuorrantError "Unable to save with class TJpegGraphic" when the library refuses.
  void SaveToStream(TStream& Stream) override;
  /// The library's JPEG writer reads the rows where they are (or a converted copy).
  bool SaveReadsPictureOnly() const override { return true; }

  /// JFIF (FF D8 FF E0, "JFIF\0" at offset 6) and Exif (FF D8 FF E1, "Exif\0" at offset 6)
  /// files; other JPEGs are recognised by their extension only. Keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "jpg"; }

  /// The library's save flags: the quality (limited to 1..100) in the low seven bits,
  /// with the progressive, optimised-Huffman and chroma sampling flags. The defaults
  /// give 80 alone.
  int SaveFlags() const;

  // Save options. Assign copies the picture only, never these.
  TJpegQuality SaveQuality = 80;
  bool SaveProgressive = false;
  bool OptimizedHuffmanCodes = false;
  /// jsDefault adds no sampling flag, so default saves stay as they always were.
  TJpegSubsampling SaveSubsampling = TJpegSubsampling::jsDefault;
};

}  // namespace tav
