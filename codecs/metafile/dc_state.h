#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <optional>

namespace tav::metafile {

/// A COLORREF as records store it: 0x00BBGGRR.
inline QColor ColorFromRef(std::uint32_t Ref) {
  return QColor(static_cast<int>(Ref & 0xFF), static_cast<int>((Ref >> 8) & 0xFF),
                static_cast<int>((Ref >> 16) & 0xFF));
}

/// A logical pen. Width is in logical units; 0 means one device pixel.
struct TPenSpec {
  std::uint32_t Style = 0;  // PS_* with end-cap and join bits
  double Width = 0;
  QColor Color = Qt::black;
  bool IsNull() const { return (Style & 0x0F) == 5; }
};

/// A logical brush: solid, hollow, hatched or a bitmap pattern.
struct TBrushSpec {
  std::uint32_t Style = 0;  // BS_*
  QColor Color = Qt::white;
  std::uint32_t Hatch = 0;
  QImage Pattern;
  bool IsNull() const { return Style == 1; }
};

/// A logical font. Height in logical units: negative gives the character height, positive
/// the cell height; 0 a default size.
struct TFontSpec {
  double Height = 0;
  int Escapement = 0;  // tenths of a degree, counter-clockwise
  int Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  int CharSet = 0;
  QString FaceName;
};

/// A region as a set of rectangles in logical units.
struct TRegionSpec {
  QRegion Region;
};

/// Whatever a create record puts into the object table.
struct TGdiObject {
  enum class TKind { okNone, okPen, okBrush, okFont, okRegion, okOther } Kind = TKind::okNone;
  TPenSpec Pen;
  TBrushSpec Brush;
  TFontSpec Font;
  TRegionSpec Region;
};

enum TMapMode : int {
  kMmText = 1,
  kMmLoMetric = 2,
  kMmHiMetric = 3,
  kMmLoEnglish = 4,
  kMmHiEnglish = 5,
  kMmTwips = 6,
  kMmIsotropic = 7,
  kMmAnisotropic = 8,
};

/// The drawing state of the playback device: what SaveDC keeps and RestoreDC brings back.
struct TDcState {
  TPenSpec Pen;
  TBrushSpec Brush;
  TFontSpec Font;
  QColor TextColor = Qt::black;
  QColor BkColor = Qt::white;
  int BkMode = 2;  // OPAQUE
  std::uint32_t TextAlign = 0;
  int PolyFillMode = 1;  // ALTERNATE
  int Rop2 = 13;         // R2_COPYPEN
  int StretchMode = 1;   // BLACKONWHITE; HALFTONE (4) smooths
  bool ArcClockwise = false;
  int MapMode = kMmText;
  QPointF WindowOrg, WindowExt{1, 1}, ViewportOrg, ViewportExt{1, 1};
  QTransform World;
  QPointF Current;
  /// The clip region in target pixels; none means the whole picture.
  std::optional<QRegion> Clip;
};

}  // namespace tav::metafile
