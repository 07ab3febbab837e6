/*
 * Plays GDI-style drawing calls onto a QPainter, keeping the device context in FState and the
 * saved contexts in FSaved. Record handlers change state through setters and then call drawing
 * methods; each drawing call first runs Apply, which pushes the clip, the combined world, page and
 * device-to-target transform, and the composition mode onto the painter. Shapes are built as
 * QPainterPaths in logical units and then filled and stroked. Between BeginPath and one of the
 * path-ending calls, shapes are collected in FPath instead of drawn. Clip regions are kept in
 * target pixels, so later mapping changes do not move them.
 */
#include "codecs/metafile/playback_device.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "codecs/bundled_fonts.h"

namespace tav::metafile {

namespace {

// SaveDC without RestoreDC must not grow without bound.
constexpr std::size_t kMaxSavedStates = 1024;
// Glyphs beyond this many pixels only cost time: nothing that tall fits a picture.
constexpr double kMaxFontPixels = 16384;

bool HasFonts() {
  // True only when the application object is a QGuiApplication; with a plain QCoreApplication or
  // none at all the cast yields null.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QPainter::CompositionMode Rop2Mode(int Rop2) {
  switch (Rop2) {
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    // Codes not listed draw normally, with SourceOver.
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The mode of a ternary raster operation that combines source and destination only.
QPainter::CompositionMode SourceRopMode(std::uint32_t Rop3) {
  switch (Rop3) {
    case 0xEE: return QPainter::RasterOp_SourceOrDestination;
    case 0x88: return QPainter::RasterOp_SourceAndDestination;
    case 0x66: return QPainter::RasterOp_SourceXorDestination;
    case 0x99: return QPainter::RasterOp_NotSourceXorDestination;
    case 0x33: return QPainter::RasterOp_NotSource;
    case 0x44: return QPainter::RasterOp_SourceAndNotDestination;
    case 0xBB: return QPainter::RasterOp_NotSourceOrDestination;
    case 0x11: return QPainter::RasterOp_NotSourceAndNotDestination;
    // Unlisted codes fall back to drawing the bitmap over the destination.
    default: return QPainter::CompositionMode_SourceOver;
  }
}

Qt::BrushStyle HatchStyle(std::uint32_t Hatch) {
  switch (Hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    // Indices 0 to 4 map one to one; any other value, including 5, gives the diagonal cross.
    default: return Qt::DiagCrossPattern;
  }
}

bool IsAxisAligned(const QTransform& T) {
  // With no shear or rotation terms a rectangle maps to a rectangle, so clip rectangles can go
  // through mapRect.
  return T.m12() == 0 && T.m21() == 0;
}

}  // namespace

TPlaybackDevice::TPlaybackDevice(QPainter& Painter, const QRect& Target, const QTransform& DeviceToTarget,
                                 QPointF PixelsPerMm)
    : FPainter(Painter), FTarget(Target), FDeviceToTarget(DeviceToTarget), FPixelsPerMm(PixelsPerMm) {
  // Lines and fills are drawn without antialiasing while text keeps it; clipping to Target from
  // the start keeps drawing inside it even before the first Apply.
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setRenderHint(QPainter::TextAntialiasing, true);
  FPainter.setClipRect(FTarget);
}

// --- objects and state --------------------------------------------------------------------

void TPlaybackDevice::Select(const TGdiObject& Object) {
  // Only pens, brushes and fonts change the state; other object kinds leave it as is.
  switch (Object.Kind) {
    case TGdiObject::TKind::okPen: FState.Pen = Object.Pen; break;
    case TGdiObject::TKind::okBrush: FState.Brush = Object.Brush; break;
    case TGdiObject::TKind::okFont: FState.Font = Object.Font; break;
    default: break;
  }
}

void TPlaybackDevice::SelectStock(std::uint32_t Index) {
  static const int kGreys[] = {255, 192, 128, 64, 0};
  // Indices 0 to 4 give solid brushes from white (255) to black (0); 5 a style-1 brush; 6 and 7
  // white and black pens; 8 a style-5 pen; 10 to 17 except 15 the default font; any other index
  // changes nothing.
  if (Index <= 4) {
    FState.Brush = TBrushSpec{0, QColor(kGreys[Index], kGreys[Index], kGreys[Index]), 0, {}};
  } else if (Index == 5) {
    FState.Brush = TBrushSpec{1, Qt::white, 0, {}};
  } else if (Index == 6 || Index == 7) {
    FState.Pen = TPenSpec{0, 0, Index == 6 ? Qt::white : Qt::black};
  } else if (Index == 8) {
    FState.Pen = TPenSpec{5, 0, Qt::black};
  } else if (Index >= 10 && Index <= 17 && Index != 15) {
    FState.Font = TFontSpec{};
  }
}

void TPlaybackDevice::SaveDC() {
  // Saves beyond the limit are dropped, so a later RestoreDC may bring back an older state.
  if (FSaved.size() < kMaxSavedStates) FSaved.push_back(FState);
}

// A negative level counts back from the newest save: with 3 saved, -1 restores FSaved[2] and keeps
// 2. A positive level is an absolute 1-based position: 1 restores the first save and empties the
// stack. Zero or an out-of-range level changes nothing.
void TPlaybackDevice::RestoreDC(int Level) {
  std::size_t keep;
  if (Level < 0) {
    // Negating through 64 bits keeps INT_MIN from overflowing.
    if (static_cast<std::size_t>(-static_cast<std::int64_t>(Level)) > FSaved.size()) return;
    keep = FSaved.size() + Level;
  } else if (Level > 0 && static_cast<std::size_t>(Level) <= FSaved.size()) {
    keep = static_cast<std::size_t>(Level) - 1;
  } else {
    return;
  }
  FState = FSaved[keep];
  FSaved.resize(keep);
}

// --- mapping ------------------------------------------------------------------------------

void TPlaybackDevice::SetMapMode(int Mode) {
  // Out-of-range modes are ignored and the mapping stays as it was.
  if (Mode < kMmText || Mode > kMmAnisotropic) return;
  FState.MapMode = Mode;
}

void TPlaybackDevice::SetWindowOrg(QPointF Origin) {
  FState.WindowOrg = Origin;
}
void TPlaybackDevice::SetViewportOrg(QPointF Origin) {
  FState.ViewportOrg = Origin;
}

void TPlaybackDevice::SetWindowExt(QPointF Extent) {
  // A zero extent would make PageTransform divide by zero, so it is ignored.
  if (Extent.x() != 0 && Extent.y() != 0) FState.WindowExt = Extent;
}

void TPlaybackDevice::SetViewportExt(QPointF Extent) {
  if (Extent.x() != 0 && Extent.y() != 0) FState.ViewportExt = Extent;
}

void TPlaybackDevice::ScaleWindowExt(int XNum, int XDenom, int YNum, int YDenom) {
  if (XDenom == 0 || YDenom == 0) return;
  // Computed in double: extent (1000, 500) scaled by 1/2 and 3/1 becomes (500, 1500); a zero
  // result is dropped by SetWindowExt.
  SetWindowExt(QPointF(FState.WindowExt.x() * XNum / XDenom, FState.WindowExt.y() * YNum / YDenom));
}

void TPlaybackDevice::ScaleViewportExt(int XNum, int XDenom, int YNum, int YDenom) {
  if (XDenom == 0 || YDenom == 0) return;
  SetViewportExt(QPointF(FState.ViewportExt.x() * XNum / XDenom, FState.ViewportExt.y() * YNum / YDenom));
}

void TPlaybackDevice::SetWorldTransform(const QTransform& Transform) {
  // A singular transform is refused, as the device does; so is one of non-numbers.
  const double m[] = {Transform.m11(), Transform.m12(), Transform.m21(),
                      Transform.m22(), Transform.dx(),  Transform.dy()};
  for (const double v : m)
    if (!std::isfinite(v) || std::abs(v) > 1e9) return;
  if (Transform.isInvertible()) FState.World = Transform;
}

void TPlaybackDevice::ModifyWorldTransform(const QTransform& Transform, int Mode) {
  // Mode 1 resets to identity without the checks; 2 applies Transform before the current world
  // transform and 3 after it, since QTransform composes left to right; 4 replaces it. The results
  // of 2 to 4 go through SetWorldTransform's checks.
  switch (Mode) {
    case 1: FState.World = QTransform(); break;
    case 2: SetWorldTransform(Transform * FState.World); break;
    case 3: SetWorldTransform(FState.World * Transform); break;
    case 4: SetWorldTransform(Transform); break;
    default: break;
  }
}

// The text mode and unknown modes map one logical unit to one device pixel. The metric modes use a
// fixed size per unit with y flipped: LoMetric at 3.78 px/mm gives sx 0.378 and sy -0.378. The
// isotropic and anisotropic modes use the viewport-to-window ratio. Isotropic keeps the smaller
// magnitude on both axes with their own signs: ratios 0.5 and -0.2 become 0.2 and -0.2. The
// translation maps WindowOrg onto ViewportOrg.
QTransform TPlaybackDevice::PageTransform() const {
  const TDcState& s = FState;
  double sx = 1, sy = 1;
  // Millimetres per logical unit of the metric modes; their y axis points up.
  double metric = 0;
  switch (s.MapMode) {
    case kMmLoMetric: metric = 0.1; break;
    case kMmHiMetric: metric = 0.01; break;
    case kMmLoEnglish: metric = 0.254; break;
    case kMmHiEnglish: metric = 0.0254; break;
    case kMmTwips: metric = 25.4 / 1440; break;
    case kMmIsotropic:
    case kMmAnisotropic:
      sx = s.ViewportExt.x() / s.WindowExt.x();
      sy = s.ViewportExt.y() / s.WindowExt.y();
      if (s.MapMode == kMmIsotropic) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  if (metric != 0) {
    sx = metric * FPixelsPerMm.x();
    sy = -metric * FPixelsPerMm.y();
  }
  return QTransform(sx, 0, 0, sy, s.ViewportOrg.x() - s.WindowOrg.x() * sx,
                    s.ViewportOrg.y() - s.WindowOrg.y() * sy);
}

QTransform TPlaybackDevice::LogicalToTarget() const {
  // The world transform applies first, then the page mapping, then the device-to-target transform.
  return FState.World * PageTransform() * FDeviceToTarget;
}

void TPlaybackDevice::Apply() {
  // The transform is reset first so the clip, held in target pixels, is set without any mapping.
  FPainter.resetTransform();
  if (FState.Clip)
    FPainter.setClipRegion(*FState.Clip);
  else
    FPainter.setClipRect(FTarget);
  FPainter.setWorldTransform(LogicalToTarget());
  FPainter.setCompositionMode(Rop2Mode(FState.Rop2));
  // Smooth scaling is used only when StretchMode is 4.
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, FState.StretchMode == 4);
}

// --- pens and brushes ---------------------------------------------------------------------

QPen TPlaybackDevice::MakePen() const {
  const TPenSpec& logical = FState.Pen;
  if (logical.IsNull() || FState.Rop2 == 11) return Qt::NoPen;
  // The square root of the determinant is the mean linear scale: a pen 1 unit wide under a 2x
  // mapping is 2 target pixels wide and so not thin.
  const double scale = std::sqrt(std::abs(LogicalToTarget().determinant()));
  QPen pen(logical.Color);
  // Thin pens are one device pixel wide whatever the mapping, and only they are dashed.
  if (logical.Width * scale <= 1.5) {
    pen.setWidth(0);
    switch (logical.Style & 0x0F) {
      case 1: pen.setStyle(Qt::DashLine); break;
      case 2: pen.setStyle(Qt::DotLine); break;
      case 3: pen.setStyle(Qt::DashDotLine); break;
      case 4: pen.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
  } else {
    // Wide pens keep their logical width and are scaled by the painter's transform; their dash
    // bits are ignored, so they stay solid.
    pen.setWidthF(logical.Width);
  }
  // Cap bits in 0x0F00 and join bits in 0xF000; unlisted values give round caps and joins.
  switch (logical.Style & 0x0F00) {
    case 0x100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
  }
  switch (logical.Style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
  }
  return pen;
}

void TPlaybackDevice::FillWith(const QPainterPath& Path, const TBrushSpec& Brush) {
  if (Brush.IsNull() || FState.Rop2 == 11) return;
  QBrush brush(Brush.Color);
  // Hatches and patterns keep their device-pixel size whatever the mapping.
  const QTransform toDevice = LogicalToTarget().inverted();
  // Style 2 is hatched; with BkMode 2 the background colour is painted under the hatch first.
  if (Brush.Style == 2) {
    if (FState.BkMode == 2) FPainter.fillPath(Path, FState.BkColor);
    brush = QBrush(Brush.Color, HatchStyle(Brush.Hatch));
    // The inverse transform cancels the painter's mapping, so hatch lines keep their device size.
    brush.setTransform(toDevice);
  } else if ((Brush.Style == 3 || Brush.Style == 5 || Brush.Style == 6) && !Brush.Pattern.isNull()) {
    brush = QBrush(Brush.Pattern);
    brush.setTransform(toDevice);
  }
  FPainter.fillPath(Path, brush);
}

// --- shapes -------------------------------------------------------------------------------

void TPlaybackDevice::DrawShape(const QPainterPath& Path, bool Fill) {
  // Inside a path bracket the shape is only collected, not drawn.
  if (FInPath) {
    FPath.addPath(Path);
    return;
  }
  Apply();
  QPainterPath path = Path;
  path.setFillRule(FState.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  // The fill comes before the stroke so the outline lies on top of it.
  if (Fill) FillWith(path, FState.Brush);
  const QPen pen = MakePen();
  if (pen.style() != Qt::NoPen) FPainter.strokePath(path, pen);
}

void TPlaybackDevice::StrokeOpen(const QPainterPath& Path) {
  if (FInPath) {
    FPath.addPath(Path);
    return;
  }
  Apply();
  const QPen pen = MakePen();
  if (pen.style() != Qt::NoPen) FPainter.strokePath(Path, pen);
}

void TPlaybackDevice::MoveTo(QPointF Point) {
  FState.Current = Point;
  if (FInPath) FPath.moveTo(Point);
}

void TPlaybackDevice::LineTo(QPointF Point) {
  if (FInPath) {
    // A new subpath starts only when the path is empty or MoveTo moved the current point, so
    // consecutive LineTo calls join into one figure.
    if (FPath.elementCount() == 0 || FPath.currentPosition() != FState.Current) FPath.moveTo(FState.Current);
    FPath.lineTo(Point);
  } else {
    QPainterPath path(FState.Current);
    path.lineTo(Point);
    StrokeOpen(path);
  }
  FState.Current = Point;
}

void TPlaybackDevice::Polyline(const QPolygonF& Points) {
  if (Points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(Points);
  StrokeOpen(path);
}

void TPlaybackDevice::PolylineTo(const QPolygonF& Points) {
  for (const QPointF& point : Points) LineTo(point);
}

// After the start point each three points make one curve; trailing points that do not fill a
// triple are ignored, so 6 points draw one curve and drop the last two.
void TPlaybackDevice::PolyBezier(const QPolygonF& Points) {
  if (Points.size() < 4) return;
  QPainterPath path(Points[0]);
  for (qsizetype i = 1; i + 2 < Points.size(); i += 3) path.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
  StrokeOpen(path);
}

// Curves start at the current point, and the current point ends on the last point of the last
// whole triple: with 5 points it becomes Points[2].
void TPlaybackDevice::PolyBezierTo(const QPolygonF& Points) {
  if (Points.size() < 3) return;
  QPainterPath local(FState.Current);
  QPainterPath& path = FInPath ? FPath : local;
  if (FInPath && (path.elementCount() == 0 || path.currentPosition() != FState.Current))
    path.moveTo(FState.Current);
  qsizetype i = 0;
  for (; i + 2 < Points.size(); i += 3) path.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
  FState.Current = Points[i - 1];
  if (!FInPath) StrokeOpen(local);
}

void TPlaybackDevice::Polygon(const QPolygonF& Points) {
  if (Points.size() < 2) return;
  QPainterPath path;
  path.addPolygon(Points);
  path.closeSubpath();
  DrawShape(path, true);
}

void TPlaybackDevice::PolyPolygon(const std::vector<QPolygonF>& Polygons) {
  QPainterPath path;
  // All polygons go into one path, so the fill rule applies across them and overlaps can leave
  // holes.
  for (const QPolygonF& polygon : Polygons) {
    if (polygon.size() < 2) continue;
    path.addPolygon(polygon);
    path.closeSubpath();
  }
  DrawShape(path, true);
}

void TPlaybackDevice::PolyPolyline(const std::vector<QPolygonF>& Polylines) {
  QPainterPath path;
  for (const QPolygonF& polyline : Polylines)
    if (polyline.size() >= 2) path.addPolygon(polyline);
  StrokeOpen(path);
}

void TPlaybackDevice::Rectangle(const QRectF& Rect) {
  QPainterPath path;
  path.addRect(Rect.normalized());
  DrawShape(path, true);
}

void TPlaybackDevice::RoundRect(const QRectF& Rect, QSizeF Corner) {
  QPainterPath path;
  // The corner size is the full ellipse, so it is halved to get the radii.
  path.addRoundedRect(Rect.normalized(), std::abs(Corner.width()) / 2, std::abs(Corner.height()) / 2);
  DrawShape(path, true);
}

void TPlaybackDevice::Ellipse(const QRectF& Rect) {
  QPainterPath path;
  path.addEllipse(Rect.normalized());
  DrawShape(path, true);
}

void TPlaybackDevice::Arc(TArcKind Kind, const QRectF& Rect, QPointF Start, QPointF End) {
  const QRectF r = Rect.normalized();
  const double rx = r.width() / 2, ry = r.height() / 2;
  if (rx <= 0 || ry <= 0) return;
  const QPointF c = r.center();
  // The radials through Start and End cut the ellipse at these parametric angles.
  auto angle = [&](QPointF P) {
    return std::atan2(-(P.y() - c.y()) / ry, (P.x() - c.x()) / rx) * 180 / std::numbers::pi;
  };
  const double a0 = angle(Start);
  double sweep = angle(End) - a0;
  // The sweep is forced into [-360, 0) clockwise or (0, 360] otherwise, so equal start and end
  // draw the whole ellipse; from 0 to 90 degrees it is 90 counter-clockwise and -270 clockwise.
  if (FState.ArcClockwise) {
    while (sweep >= 0) sweep -= 360;
  } else {
    while (sweep <= 0) sweep += 360;
  }
  QPainterPath path;
  // A pie starts at the centre, so closing it adds both radii; a chord closes straight across its
  // ends.
  if (Kind == TArcKind::akPie) {
    path.moveTo(c);
    path.arcTo(r, a0, sweep);
  } else {
    path.arcMoveTo(r, a0);
    path.arcTo(r, a0, sweep);
  }
  if (Kind == TArcKind::akArc) {
    StrokeOpen(path);
  } else {
    path.closeSubpath();
    DrawShape(path, true);
  }
}

void TPlaybackDevice::SetPixel(QPointF Point, const QColor& Color) {
  if (FInPath) return;
  // Apply still sets the clip and composition mode; the point is then mapped by hand so exactly
  // one target pixel is filled at any scale.
  Apply();
  const QPointF p = LogicalToTarget().map(Point);
  FPainter.resetTransform();
  FPainter.fillRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1), Color);
}

// --- text ---------------------------------------------------------------------------------

void TPlaybackDevice::TextOut(QPointF Reference, const QString& Text, std::uint32_t Options,
                              const std::optional<QRectF>& Rect, std::span<const double> Dx) {
  if (FInPath) return;
  Apply();
  // Bit 2 of Options fills Rect with the background colour before the text; Rect is in logical
  // units because Apply's transform is still in place.
  if (Rect && (Options & 2)) FPainter.fillRect(Rect->normalized(), FState.BkColor);
  // Fonts need a GUI application; without one the text is left out rather than crash.
  if (Text.isEmpty() || !HasFonts()) return;

  const QTransform toTarget = LogicalToTarget();
  const double scaleX = std::hypot(toTarget.m11(), toTarget.m12());
  const double scaleY = std::hypot(toTarget.m21(), toTarget.m22());
  const TFontSpec& logical = FState.Font;
  // Only bundled families: what a machine offers for "Arial" differs from one to the next.
  RegisterBundledFonts();
  QFont font;
  font.setFamilies({BundledFamily(logical.FaceName.isEmpty() ? QStringLiteral("Arial") : logical.FaceName),
                    QString::fromLatin1(kDejaVuSansFamily)});
  // A height of 0 gives 16 pixels; a negative height is used directly as the character height in
  // target pixels.
  const double height = logical.Height == 0 ? 16 : std::min(std::abs(logical.Height) * scaleY, kMaxFontPixels);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(height))));
  if (logical.Height > 0) {
    // A positive height is the cell height, ascent plus descent.
    const double cell = QFontMetricsF(font).height();
    // Scales the size so the cell comes out at the requested height: asking for 20 with a measured
    // cell of 23 gives 20 * 20 / 23, about 17 pixels.
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
  }
  // Rounds to the nearest hundred and clamps to 100 to 900: 449 becomes 400 and 450 becomes 500; 0
  // or below means 400.
  const int weight = logical.Weight <= 0 ? 400 : std::clamp((logical.Weight + 50) / 100 * 100, 100, 900);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logical.Italic);
  font.setUnderline(logical.Underline);
  font.setStrikeOut(logical.StrikeOut);
  const QFontMetricsF metrics(font);

  std::vector<double> advances;
  double width = 0;
  if (Dx.empty()) {
    width = metrics.horizontalAdvance(Text);
  } else {
    advances.reserve(static_cast<std::size_t>(Text.size()));
    for (qsizetype i = 0; i < Text.size(); ++i) {
      // Dx values are logical units and are scaled to target pixels; characters beyond Dx use the
      // font's own advance.
      const double advance = static_cast<std::size_t>(i) < Dx.size()
                                 ? Dx[static_cast<std::size_t>(i)] * scaleX
                                 : metrics.horizontalAdvance(Text[i]);
      advances.push_back(advance);
      width += advance;
    }
  }
  double x = 0;
  // A value of 2 ends the text at the reference point and 6 centres it on it; otherwise the text
  // starts there.
  switch (FState.TextAlign & 6) {
    case 2: x = -width; break;
    case 6: x = -width / 2; break;
    default: break;
  }
  double y = metrics.ascent();
  // By default the reference point is at the top of the text; 8 puts it at the bottom and 24 on
  // the baseline.
  switch (FState.TextAlign & 24) {
    case 8: y = -metrics.descent(); break;
    case 24: y = 0; break;
    default: break;
  }

  const bool updateCurrent = (FState.TextAlign & 1) != 0;
  // With bit 1 of TextAlign set, the text is drawn at the current point instead of Reference, and
  // the current point moves to its end.
  const QPointF origin = toTarget.map(updateCurrent ? FState.Current : Reference);
  QTransform place;
  place.translate(origin.x(), origin.y());
  // Escapement is in tenths of a degree; it is negated because Qt rotates clockwise when y points
  // down.
  place.rotate(-logical.Escapement / 10.0);

  FPainter.save();
  // The clip is set before the transform is replaced, so Rect is read in logical units.
  if (Rect && (Options & 4)) FPainter.setClipRect(*Rect, Qt::IntersectClip);
  // Glyphs are placed in target pixels, so an anisotropic mapping does not stretch them; their
  // size was already scaled above.
  FPainter.setTransform(place);
  FPainter.setFont(font);
  if (FState.BkMode == 2)
    FPainter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                      FState.BkColor);
  FPainter.setPen(FState.TextColor);
  if (advances.empty()) {
    FPainter.drawText(QPointF(x, y), Text);
  } else {
    double at = x;
    for (qsizetype i = 0; i < Text.size(); ++i) {
      FPainter.drawText(QPointF(at, y), QString(Text[i]));
      at += advances[static_cast<std::size_t>(i)];
    }
  }
  FPainter.restore();
  if (updateCurrent && toTarget.isInvertible())
    FState.Current = toTarget.inverted().map(place.map(QPointF(x + width, 0)));
}

// --- bitmaps and regions ------------------------------------------------------------------

void TPlaybackDevice::Blit(const QRectF& Dest, const QImage& Source, const QRectF& SourceRect,
                           std::uint32_t Rop) {
  if (FInPath) return;
  // Takes the ternary code from the third byte of Rop.
  const std::uint32_t rop3 = (Rop >> 16) & 0xFF;
  // A code depends on the source when its source-set and source-clear bits differ: 0xAA gives 0x22
  // on both sides and ignores the source, while 0xCC gives 0x33 against 0x00 and uses it.
  const bool usesSource = ((rop3 & 0xCC) >> 2) != (rop3 & 0x33);
  Apply();
  FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (Source.isNull() || !usesSource) {
    const QRectF rect = Dest.normalized();
    // Without a source, 0x00 fills black, 0xFF fills white, 0xAA leaves the destination, 0x55
    // inverts it, 0x5A XORs the brush into it, and any other code paints the brush.
    switch (rop3) {
      case 0x00: FPainter.fillRect(rect, Qt::black); break;
      case 0xFF: FPainter.fillRect(rect, Qt::white); break;
      case 0xAA: break;
      case 0x55:
        FPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
        FPainter.fillRect(rect, Qt::white);
        break;
      case 0x5A: {
        FPainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPainterPath path;
        path.addRect(rect);
        FillWith(path, FState.Brush);
        break;
      }
      default: {
        QPainterPath path;
        path.addRect(rect);
        FillWith(path, FState.Brush);
        break;
      }
    }
    return;
  }
  // A zero source extent would make the scale below divide by zero.
  if (SourceRect.width() == 0 || SourceRect.height() == 0) return;
  // The source rectangle is clamped to the image, so parts outside it are not drawn.
  const QRectF from = SourceRect.normalized().intersected(QRectF(Source.rect()));
  if (from.isEmpty()) return;
  // Source pixels -> logical units; opposite signs of the extents mirror the picture.
  const double sx = Dest.width() / SourceRect.width();
  const double sy = Dest.height() / SourceRect.height();
  // Dest (10, 10, 200, 100) with SourceRect (0, 0, 100, 50) gives sx = sy = 2, so source pixel
  // (50, 25) lands on logical (110, 60).
  const QTransform sourceToLogical(sx, 0, 0, sy, Dest.x() - SourceRect.x() * sx,
                                   Dest.y() - SourceRect.y() * sy);
  FPainter.setWorldTransform(sourceToLogical * LogicalToTarget());
  FPainter.setCompositionMode(SourceRopMode(rop3));
  // The image is drawn at source coordinates because the transform already places it on Dest.
  FPainter.drawImage(from.topLeft(), Source, from);
}

void TPlaybackDevice::FillRegion(const QRegion& Region, const TBrushSpec& Brush) {
  // The region is in logical units and is drawn through the transform Apply sets.
  if (FInPath || Region.isEmpty()) return;
  Apply();
  QPainterPath path;
  path.addRegion(Region);
  FillWith(path, Brush);
}

void TPlaybackDevice::InvertRegion(const QRegion& Region) {
  if (FInPath || Region.isEmpty()) return;
  Apply();
  QPainterPath path;
  path.addRegion(Region);
  FPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
  // NotDestination ignores the source colour; white only marks the covered pixels.
  FPainter.fillPath(path, Qt::white);
}

// --- clipping -----------------------------------------------------------------------------

QRegion TPlaybackDevice::ToTargetRegion(const QPainterPath& LogicalPath) const {
  // Maps the path to target pixels, splits it into fill polygons and rounds each to integers
  // before uniting them under the path's fill rule.
  const QTransform t = LogicalToTarget();
  QRegion region;
  for (const QPolygonF& polygon : t.map(LogicalPath).toFillPolygons())
    region += QRegion(polygon.toPolygon(), LogicalPath.fillRule());
  return region;
}

void TPlaybackDevice::CombineClip(const QRegion& Region, TClipMode Mode) {
  // With no clip yet the whole target is the base, so intersecting or excluding starts from the
  // full picture.
  const QRegion base = FState.Clip ? *FState.Clip : QRegion(FTarget);
  switch (Mode) {
    case TClipMode::cmAnd: FState.Clip = base & Region; break;
    case TClipMode::cmOr: FState.Clip = base | Region; break;
    case TClipMode::cmXor: FState.Clip = base ^ Region; break;
    case TClipMode::cmDiff: FState.Clip = base - Region; break;
    case TClipMode::cmCopy: FState.Clip = Region; break;
  }
}

void TPlaybackDevice::IntersectClipRect(const QRectF& Rect) {
  const QTransform t = LogicalToTarget();
  if (IsAxisAligned(t)) {
    // Clip rectangles leave out their right and bottom edges.
    CombineClip(QRegion(t.mapRect(Rect.normalized()).toRect()), TClipMode::cmAnd);
  } else {
    QPainterPath path;
    path.addRect(Rect.normalized());
    CombineClip(ToTargetRegion(path), TClipMode::cmAnd);
  }
}

void TPlaybackDevice::ExcludeClipRect(const QRectF& Rect) {
  const QTransform t = LogicalToTarget();
  if (IsAxisAligned(t)) {
    CombineClip(QRegion(t.mapRect(Rect.normalized()).toRect()), TClipMode::cmDiff);
  } else {
    QPainterPath path;
    path.addRect(Rect.normalized());
    CombineClip(ToTargetRegion(path), TClipMode::cmDiff);
  }
}

void TPlaybackDevice::SelectClipRegion(const std::optional<QRegion>& Region, TClipMode Mode,
                                       bool DeviceUnits) {
  // A missing region with copy mode removes the clip; with any other mode it changes nothing.
  if (!Region) {
    if (Mode == TClipMode::cmCopy) FState.Clip.reset();
    return;
  }
  // Regions in device units go only through the device-to-target transform, skipping the world and
  // page mappings.
  const QTransform t = DeviceUnits ? FDeviceToTarget : LogicalToTarget();
  QRegion mapped;
  // Each rectangle is mapped as a path, so rotated mappings still give the right shape.
  for (const QRect& rect : *Region) {
    QPainterPath path;
    path.addRect(QRectF(rect));
    for (const QPolygonF& polygon : t.map(path).toFillPolygons()) mapped += QRegion(polygon.toPolygon());
  }
  CombineClip(mapped, Mode);
}

void TPlaybackDevice::OffsetClipRegion(QPointF Offset) {
  if (!FState.Clip) return;
  const QTransform t = LogicalToTarget();
  // Mapping both ends and subtracting drops the translation, leaving only the scaled offset: 100
  // LoMetric units at 3.78 px/mm move the clip 38 pixels.
  const QPointF d = t.map(Offset) - t.map(QPointF(0, 0));
  // Clamping before rounding keeps the conversion to int in range.
  FState.Clip->translate(static_cast<int>(std::lround(std::clamp(d.x(), -1e6, 1e6))),
                         static_cast<int>(std::lround(std::clamp(d.y(), -1e6, 1e6))));
}

// --- paths --------------------------------------------------------------------------------

void TPlaybackDevice::BeginPath() {
  FInPath = true;
  // Starting a bracket discards any path left from an earlier one.
  FPath = QPainterPath();
}

void TPlaybackDevice::AbortPath() {
  FInPath = false;
  FPath = QPainterPath();
}

void TPlaybackDevice::CloseFigure() {
  if (FInPath) FPath.closeSubpath();
}

void TPlaybackDevice::FillPath() {
  // The bracket is closed first so the drawing below paints instead of appending to FPath.
  FInPath = false;
  QPainterPath path = std::exchange(FPath, QPainterPath());
  Apply();
  path.setFillRule(FState.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  FillWith(path, FState.Brush);
}

void TPlaybackDevice::StrokePath() {
  FInPath = false;
  const QPainterPath path = std::exchange(FPath, QPainterPath());
  StrokeOpen(path);
}

void TPlaybackDevice::StrokeAndFillPath() {
  FInPath = false;
  const QPainterPath path = std::exchange(FPath, QPainterPath());
  DrawShape(path, true);
}

void TPlaybackDevice::SelectClipPath(TClipMode Mode) {
  FInPath = false;
  QPainterPath path = std::exchange(FPath, QPainterPath());
  path.setFillRule(FState.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  // The path is in logical units and is mapped with the transform in force now, then combined with
  // the clip.
  CombineClip(ToTargetRegion(path), Mode);
}

}  // namespace tav::metafile
