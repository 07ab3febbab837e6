#pragma once

#include <functional>
#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Decodes the Windows metafile preview of an EPS file into Graphic. Wmf holds exactly
/// the preview's bytes and starts at position 0. HintWidth x HintHeight is the size of
/// the PostScript's %%BoundingBox, one point a pixel, for a standard WMF (which has no
/// size of its own); it is 0 x 0 for a placeable WMF or an EMF, which keep their own
/// size, and when the file gives no bounding box. Graphic is
/// an empty picture carrying the EPS picture's progress event; an undecodable metafile
/// raises the decoder's own error (a Graphic left empty counts as no preview).
using TMetafilePreviewDecoder =
    std::function<void(TStream& Wmf, int HintWidth, int HintHeight, TDibGraphic& Graphic)>;

/// Encapsulated PostScript files with a DOS binary header: the PostScript is not
/// interpreted; the TIFF preview, or else the Windows metafile preview, is decoded and
/// shown. Cannot save.
class TEPSGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TEPSGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TEPSGraphic>(); }

  /// Reads the 28-byte header at the start of the stream, whatever its position, and
  /// loads the TIFF preview when there is one, otherwise the metafile preview through the
  /// installed decoder; ImageToLoad is ignored. A stream shorter than the header raises
  /// EReadError "Stream read error"; a wrong magic number, no usable preview (none
  /// stated, none that lies within the stream, or only a metafile with no decoder
  /// installed) raise EInvalidGraphic "EPS file does not have a preview"; an undecodable
  /// preview raises its decoder's error.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;

  /// True when the stream's first 4 bytes from its position are the EPS binary magic
  /// number; the position is kept.
  static bool CanRead(TStream& Stream);
  static bool CanSave() { return false; }
  static std::string PrimaryFileExt() { return "eps"; }

  /// Installs the decoder of metafile previews for every EPS picture (at start-up it is
  /// LoadMetafileWithSizeHint, the metafile player); an empty function removes it.
  /// Answers the decoder it replaces. Meant for start-up, before pictures load on other
  /// threads.
  static TMetafilePreviewDecoder SetMetafilePreviewDecoder(TMetafilePreviewDecoder Decoder);
};

}  // namespace tav
