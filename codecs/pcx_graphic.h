#pragma once

#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// ZSoft PC Paintbrush pictures: one picture per file, a 128-byte header, run-length
/// encoded lines and, for palette pictures, a 256-entry palette at the end of the file.
/// Reads 1 bit x 1 or 4 planes, 4 bits x 1 plane, 8 bits x 1 or 3 planes; writes
/// black-and-white, 256-colour (16-colour pictures are widened) and true colour.
class TPcxGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TPcxGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TPcxGraphic>(); }

  /// Reads the picture at the stream's position; ImageToLoad is ignored. A header shorter
  /// than 128 bytes, another manufacturer byte than 10 or an unsupported bit and plane
  /// layout raise EInvalidGraphic "Invalid PCX file header" and leave the picture as it
  /// was; a size beyond the shared limit raises EOutOfResources. Data that ends early
  /// loads what was decoded: the rest is white in black-and-white pictures, index 0 or
  /// black otherwise. An 8-bit single-plane file without a trailing palette is grey.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes the picture as one PCX file at the stream's position. Raises EQuorrantError
  /// "Graphic is empty" for an empty picture and "The picture is too large for the PCX
  /// format" when a side does not fit the header's 16-bit fields.
  void SaveToStream(TStream& Stream) override;

  /// Tests the first 128 bytes (manufacturer, version, encoding, bits per pixel); the
  /// position is kept. The plane count is not looked at.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "pcx"; }
};

}  // namespace tav
