#pragma once

#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// BMP files, read by the image model's own DIB decoder: OS/2 1.x and 2.x headers and the
/// Windows headers up to V5; 1, 2, 4, 8, 16, 24 and 32 bits; uncompressed, run-length
/// (RLE4, RLE8), bit-field and embedded JPEG or PNG pixels. Not in the format registry:
/// the image view picks it for ".bmp" and ".dib". BMP is never written.
class TBmpGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TBmpGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TBmpGraphic>(); }

  /// Reads the file from the stream's position to its end; ImageToLoad is ignored.
  /// Progress 0, 25 (bytes read), 90 (decoded) and 100. Pixels that the file leaves
  /// unpainted, and transparency, take BackgroundColor. Raises EInvalidGraphic with the
  /// DIB decoder's texts (see LoadBmpFile) or the JPEG or PNG codec's, EQuorrantError
  /// "Unsupported bit count", EOutOfResources past the picture limit; the picture is kept
  /// when the headers are refused.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;

  /// "BM" and a header size that some generation has. Keeps the position.
  static bool CanRead(TStream& Stream);
  static bool CanSave() { return false; }
  static std::string PrimaryFileExt() { return "bmp"; }
};

}  // namespace tav
