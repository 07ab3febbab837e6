#pragma once

#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Windows metafiles rasterised into true-colour pictures by our own player: placeable
/// and standard WMF files and enhanced metafiles (EMF, including EMF+ dual files through
/// their GDI records). Pictures are written as placeable WMF files holding one bitmap.
/// Not entered in the format registry: the EPS codec and the image view use it directly.
///
/// Pixel sizes: a placeable WMF gives its bbox extent at its units per inch, drawn at
/// 96 dpi (rounded, at least 1); a standard WMF its SetWindowExt extent, one unit a pixel;
/// an EMF its rclFrame (0.01 mm) at 96 dpi, whatever its reference device and mapping
/// mode, the frame filling the picture (rclBounds, converted from the reference device's
/// resolution, when the frame is empty). Text is drawn with the bundled fonts only
/// (BundledFamily), so pictures are alike on every machine.
class TMetaFileGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TMetaFileGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TMetaFileGraphic>(); }

  /// Sets BackgroundColor to white.
  TMetaFileGraphic();

  /// Rasterises the metafile from the stream's position to its end over BackgroundColor,
  /// true colour, resolution 0; ImageToLoad is ignored. Reports progress 0, 95 and 100.
  /// Data that is no metafile raises EInvalidGraphic "Invalid metafile"; a standard WMF
  /// without a window extent "The metafile does not give its size"; a size beyond the
  /// shared limit EOutOfResources. Records cut short end playback: what was drawn stays.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes a placeable WMF (96 units per inch, bbox = picture size) holding the picture
  /// as one StretchDIB record. Reports progress 0, 5 and 100. Raises EQuorrantError
  /// "Graphic is empty" for an empty picture and "The picture is too large for a
  /// metafile" when a side exceeds 32767 pixels.
  void SaveToStream(TStream& Stream) override;

  /// Tests the first 108 bytes for the EMF header or the placeable key; the position is
  /// kept.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "wmf"; }
};

/// Rasterises the metafile in Stream (from its position) into Graphic over Graphic's
/// BackgroundColor, at HintWidth x HintHeight when both are above 0 (the content is
/// scaled to fill it), else at the metafile's own size. Reports progress 0, 95 and 100
/// through Graphic's event. Failures as TMetaFileGraphic::SingleLoadFromStream. The EPS
/// codec's default decoder of metafile previews.
void LoadMetafileWithSizeHint(TStream& Stream, int HintWidth, int HintHeight, TDibGraphic& Graphic);

}  // namespace tav
