#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs/metafile/dc_state.h"
#include "codecs/metafile/object_table.h"

namespace tav::metafile {

enum class TArcKind { akArc, akChord, akPie };
enum class TClipMode { cmAnd = 1, cmOr = 2, cmXor = 3, cmDiff = 4, cmCopy = 5 };

/// The device both players draw on: the drawing state with its save stack, the object
/// table, the logical -> device -> picture mapping and the drawing operations in logical
/// coordinates. The painter draws on the picture; Target is the picture's rectangle.
class TPlaybackDevice {
 public:
  /// DeviceToTarget maps device pixels to picture pixels; PixelsPerMm gives the device's
  /// resolution for the metric mapping modes.
  TPlaybackDevice(QPainter& Painter, const QRect& Target, const QTransform& DeviceToTarget,
                  QPointF PixelsPerMm);

  TDcState& State() { return FState; }
  TObjectTable& Objects() { return FObjects; }

  /// Makes Object the current pen, brush or font; regions and others are ignored.
  void Select(const TGdiObject& Object);
  /// Selects EMF stock object Index (without the high bit).
  void SelectStock(std::uint32_t Index);

  void SaveDC();
  /// Relative (negative) or absolute (positive) level; others are ignored.
  void RestoreDC(int Level);

  // --- mapping ----------------------------------------------------------------------------
  void SetMapMode(int Mode);
  void SetWindowOrg(QPointF Origin);
  /// Extents with a zero component are refused, as the device does.
  void SetWindowExt(QPointF Extent);
  void SetViewportOrg(QPointF Origin);
  void SetViewportExt(QPointF Extent);
  void ScaleWindowExt(int XNum, int XDenom, int YNum, int YDenom);
  void ScaleViewportExt(int XNum, int XDenom, int YNum, int YDenom);
  void SetWorldTransform(const QTransform& Transform);
  /// Mode 1 identity, 2 left-multiply, 3 right-multiply, 4 set.
  void ModifyWorldTransform(const QTransform& Transform, int Mode);
  /// Logical -> picture pixels with the current state.
  QTransform LogicalToTarget() const;

  // --- drawing ----------------------------------------------------------------------------
  void MoveTo(QPointF Point);
  void LineTo(QPointF Point);
  void Polyline(const QPolygonF& Points);
  void PolylineTo(const QPolygonF& Points);
  void PolyBezier(const QPolygonF& Points);
  void PolyBezierTo(const QPolygonF& Points);
  void Polygon(const QPolygonF& Points);
  void PolyPolygon(const std::vector<QPolygonF>& Polygons);
  void PolyPolyline(const std::vector<QPolygonF>& Polylines);
  void Rectangle(const QRectF& Rect);
  void RoundRect(const QRectF& Rect, QSizeF Corner);
  void Ellipse(const QRectF& Rect);
  void Arc(TArcKind Kind, const QRectF& Rect, QPointF Start, QPointF End);
  void SetPixel(QPointF Point, const QColor& Color);
  /// ExtTextOut: Options carry ETO_OPAQUE (2) and ETO_CLIPPED (4) for Rect; Dx, when not
  /// empty, the advance of each character in logical units.
  void TextOut(QPointF Reference, const QString& Text, std::uint32_t Options,
               const std::optional<QRectF>& Rect, std::span<const double> Dx);
  /// A blit of Source's SourceRect into Dest with raster operation Rop; a null Source
  /// (or a Rop that ignores it) paints the brush.
  void Blit(const QRectF& Dest, const QImage& Source, const QRectF& SourceRect, std::uint32_t Rop);
  void FillRegion(const QRegion& Region, const TBrushSpec& Brush);
  void InvertRegion(const QRegion& Region);

  // --- clipping -----------------------------------------------------------------------------
  void IntersectClipRect(const QRectF& Rect);
  void ExcludeClipRect(const QRectF& Rect);
  /// Region in logical units (WMF) or device pixels (EMF, DeviceUnits set); none resets.
  void SelectClipRegion(const std::optional<QRegion>& Region, TClipMode Mode, bool DeviceUnits);
  void OffsetClipRegion(QPointF Offset);

  // --- paths --------------------------------------------------------------------------------
  void BeginPath();
  void EndPath() { FInPath = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(TClipMode Mode);

 private:
  QTransform PageTransform() const;
  /// Pushes transform and clip into the painter.
  void Apply();
  QPen MakePen() const;
  /// Fills Path with Brush, first with the background colour under an opaque hatch.
  void FillWith(const QPainterPath& Path, const TBrushSpec& Brush);
  /// Fills and/or strokes a closed shape, or adds it to the open path.
  void DrawShape(const QPainterPath& Path, bool Fill);
  void StrokeOpen(const QPainterPath& Path);
  void SetClip(const std::optional<QRegion>& Region);
  QRegion ToTargetRegion(const QPainterPath& LogicalPath) const;
  void CombineClip(const QRegion& Region, TClipMode Mode);

  QPainter& FPainter;
  QRect FTarget;
  QTransform FDeviceToTarget;
  QPointF FPixelsPerMm;
  TDcState FState;
  std::vector<TDcState> FSaved;
  TObjectTable FObjects;
  bool FInPath = false;
  QPainterPath FPath;
};

}  // namespace tav::metafile
