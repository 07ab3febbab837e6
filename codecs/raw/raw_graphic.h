#pragma once

#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Camera raw files (DNG and the cameras' own formats), read only. The full sensor picture
/// is decoded with LibRaw: demosaiced at its default quality, with the white balance the
/// camera recorded, as 8-bit sRGB, turned by the file's own orientation. The preview a
/// file embeds is never used.
class TRawGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TRawGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TRawGraphic>(); }

  /// Decodes the raw picture from the stream's position to its end into a true-colour
  /// picture. Raises EOutOfResources when the picture the file declares is beyond the
  /// shared limit (checked before any pixel is decoded) or memory runs out while decoding,
  /// and EInvalidGraphic "Unable to load with class TRawGraphic" for any file that yields
  /// no whole picture, a truncated one included.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;

  /// Always false: raw files are read as raw only under their own extensions, since many
  /// of them are TIFF files that the TIFF codec must keep reading by content.
  static bool CanRead(TStream&) { return false; }
  /// Raw files are never written; SaveToStream raises the base's "not supported" error.
  static bool CanSave() { return false; }
  static std::string PrimaryFileExt() { return "dng"; }
};

}  // namespace tav
