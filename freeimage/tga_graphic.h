#pragma once

#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Truevision Targa files, decoded and encoded by the imaging library. 16- and 32-bit
/// files load as true colour; saving always writes a run-length encoded file.
class TTgaGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TTgaGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TTgaGraphic>(); }

  /// Raises EInvalidGraphic "Unable to load with class TTgaGraphic" when the library
  /// produces no picture.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes 8-bit grey, 256-colour and true colour as they are; 1- and 4-bit pictures as
  /// 256 colours. Raises EQuorrantError "Unable to save with class TTgaGraphic" when the
  /// library refuses.
  void SaveToStream(TStream& Stream) override;

  /// Judges the 18-byte header: image type against pixel depth (and, for colour-mapped
  /// files, the map's entry size). Keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "tga"; }
};

}  // namespace tav
