/*
 * Plays the records of an enhanced metafile onto a QPainter through TPlaybackDevice. PlayEmf
 * builds the device with DeviceToTarget's mapping from reference-device pixels to the target
 * rectangle. It then walks the records from the header's first record, giving each a TRecordReader
 * over its own bytes, positioned past the type and size. TEmfPlayer::Play decodes the record types
 * it knows: it changes the shared TDcState directly, stores objects in the device's object table,
 * or calls a device drawing method, and it ignores other types. A record too short for its fields
 * throws TShortRecord, which skips only that record.
 */
#include <QString>
#include <cmath>
#include <vector>

#include "codecs/metafile/dib_payload.h"
#include "codecs/metafile/metafile_player.h"
#include "codecs/metafile/playback_device.h"
#include "codecs/metafile/record_reader.h"

namespace tav::metafile {

namespace {

// The raster operation used when a record carries none, as type 80 does.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
// The high bit of an object index, marking a stock object rather than a table entry.
constexpr std::uint32_t kStockObject = 0x80000000;
// Clip and fill regions beyond this many rectangles keep only the first ones: combining
// rectangles one by one costs the square of their number.
constexpr std::size_t kMaxRegionRects = 1000;

// Keeps no state beyond the device. All drawing state lives in FDevice, so records take effect
// strictly in file order.
class TEmfPlayer {
 public:
  explicit TEmfPlayer(TPlaybackDevice& Device) : FDevice(Device) {}
  void Play(std::uint32_t Type, TRecordReader& R);

 private:
  static QPointF Point32(TRecordReader& R) {
    const double x = R.I32();
    return QPointF(x, R.I32());
  }
  static QPointF Point16(TRecordReader& R) {
    const double x = R.I16();
    return QPointF(x, R.I16());
  }
  static QRectF Rect(TRecordReader& R) {
    const double left = R.I32(), top = R.I32(), right = R.I32(), bottom = R.I32();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  // The count is checked against the remaining bytes before reserving, so a bogus count throws
  // instead of allocating. With 80 bytes left, at most 10 32-bit or 20 16-bit points are allowed.
  static QPolygonF Points(TRecordReader& R, std::size_t Count, bool Short) {
    if (Count > R.Left() / (Short ? 4 : 8)) throw TShortRecord{};
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(Count));
    for (std::size_t i = 0; i < Count; ++i) points.append(Short ? Point16(R) : Point32(R));
    return points;
  }
  static QTransform Xform(TRecordReader& R) {
    const double m11 = R.F32(), m12 = R.F32(), m21 = R.F32(), m22 = R.F32(), dx = R.F32(), dy = R.F32();
    return QTransform(m11, m12, m21, m22, dx, dy);
  }
  static std::optional<QRegion> RegionData(TRecordReader& R, std::size_t Size);

  void Poly(std::uint32_t Type, TRecordReader& R, bool Short);
  void PolyPoly(std::uint32_t Type, TRecordReader& R, bool Short);
  void CreateFont(TRecordReader& R);
  void TextOut(TRecordReader& R, bool Wide);
  void Blit(std::uint32_t Type, TRecordReader& R);
  QImage Dib(TRecordReader& R, std::uint32_t OffInfo, std::uint32_t InfoSize, std::uint32_t OffBits,
             std::uint32_t BitsSize) const;

  TPlaybackDevice& FDevice;
};

// Size is the byte count allowed for the region data; under 32 there is no full header, giving
// nullopt. The rectangle count is the smallest of the declared count, what Size holds at 16 bytes
// each, and kMaxRegionRects. For example, a declared 500 in 80 bytes gives 3.
std::optional<QRegion> TEmfPlayer::RegionData(TRecordReader& R, std::size_t Size) {
  if (Size < 32) return std::nullopt;
  const std::size_t start = R.Position();
  R.Skip(8);  // header size, type
  const std::size_t count = std::min<std::size_t>({R.U32(), (Size - 32) / 16, kMaxRegionRects});
  // Jumps over the rest of the 32-byte header to the first rectangle.
  R.Seek(start + 32);
  QRegion region;
  // Each rectangle is normalized, so reversed edges still cover area, then rounded to whole
  // pixels.
  for (std::size_t i = 0; i < count; ++i) region += Rect(R).normalized().toRect();
  return region;
}

QImage TEmfPlayer::Dib(TRecordReader& R, std::uint32_t OffInfo, std::uint32_t InfoSize, std::uint32_t OffBits,
                       std::uint32_t BitsSize) const {
  // With no bitmap header there is no bitmap, and the result is a null image.
  if (InfoSize == 0) return {};
  return DecodeDib(R.BytesAt(OffInfo, InfoSize), R.BytesAt(OffBits, BitsSize));
}

void TEmfPlayer::Poly(std::uint32_t Type, TRecordReader& R, bool Short) {
  R.Skip(16);  // bounds
  const QPolygonF points = Points(R, R.U32(), Short);
  // The 16-bit types sit 83 above their 32-bit twins, so one switch serves both: 87 - 83 = 4 draws
  // a polyline, just like type 4.
  switch (Short ? Type - 83 : Type) {
    case 2: FDevice.PolyBezier(points); break;
    case 3: FDevice.Polygon(points); break;
    case 4: FDevice.Polyline(points); break;
    case 5: FDevice.PolyBezierTo(points); break;
    case 6: FDevice.PolylineTo(points); break;
    default: break;
  }
}

void TEmfPlayer::PolyPoly(std::uint32_t Type, TRecordReader& R, bool Short) {
  R.Skip(16);
  // count polygons share total points between them.
  const std::size_t count = R.U32();
  const std::size_t total = R.U32();
  // Each size takes 4 bytes, so an impossible count throws before the sizes vector is allocated.
  // The loop then ensures that no size, and no running sum, exceeds total before any point is
  // read.
  if (count > R.Left() / 4) throw TShortRecord{};
  std::vector<std::size_t> sizes(count);
  std::size_t sum = 0;
  for (std::size_t& size : sizes) {
    size = R.U32();
    sum += size;
    if (size > total || sum > total) throw TShortRecord{};
  }
  std::vector<QPolygonF> polygons;
  polygons.reserve(count);
  for (const std::size_t size : sizes) polygons.push_back(Points(R, size, Short));
  // Since 90 - 83 = 8 too, types 8 and 90 fill polygons, while 7 and 91 draw polylines.
  if ((Short ? Type - 83 : Type) == 8)
    FDevice.PolyPolygon(polygons);
  else
    FDevice.PolyPolyline(polygons);
}

// Reads the logical font after the table index, skipping the width and orientation fields and,
// after the charset, the four precision, quality and pitch bytes. Height keeps its sign, which
// TFontSpec reads as character versus cell height.
void TEmfPlayer::CreateFont(TRecordReader& R) {
  const std::uint32_t index = R.U32();
  TGdiObject object;
  object.Kind = TGdiObject::TKind::okFont;
  TFontSpec& f = object.Font;
  f.Height = R.I32();
  R.Skip(4);
  f.Escapement = R.I32();
  R.Skip(4);
  f.Weight = R.I32();
  f.Italic = R.U8() != 0;
  f.Underline = R.U8() != 0;
  f.StrikeOut = R.U8() != 0;
  f.CharSet = R.U8();
  R.Skip(4);
  // The face name holds up to 32 UTF-16 units, ending at the first NUL or where the record ends.
  for (int i = 0; i < 32 && R.Left() >= 2; ++i) {
    const std::uint16_t c = R.U16();
    if (c == 0) break;
    f.FaceName.append(QChar(c));
  }
  // Stored under the record's index, where a later select record finds it; the same index can be
  // replaced by a later create.
  FDevice.Objects().Put(index, std::move(object));
}

void TEmfPlayer::TextOut(TRecordReader& R, bool Wide) {
  // 28 bytes precede the reference point.
  R.Skip(16 + 12);  // bounds, graphics mode, scales
  const QPointF reference = Point32(R);
  const std::uint32_t count = R.U32();
  const std::uint32_t offString = R.U32();
  const std::uint32_t options = R.U32();
  const QRectF rect = Rect(R);
  const std::uint32_t offDx = R.U32();
  // The string takes 2 bytes per character in the wide form and 1 otherwise; the 64-bit product
  // keeps a large count from wrapping.
  const std::span<const std::uint8_t> bytes = R.BytesAt(offString, std::uint64_t{count} * (Wide ? 2 : 1));
  QString text;
  if (Wide) {
    text.reserve(count);
    // Each character is a little-endian UTF-16 unit.
    for (std::uint32_t i = 0; i < count; ++i)
      text.append(QChar(static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8)));
  } else {
    text = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), count);
  }
  std::vector<double> dx;
  // ETO_PDY stores an (x, y) pair per character.
  const std::uint64_t step = (options & 0x2000) ? 8 : 4;
  // Advances are used only when an offset is given and the record holds count of them from there.
  // With count 3 and ETO_PDY that is 24 bytes; otherwise dx stays empty.
  if (offDx != 0 && offDx <= R.Size() && (R.Size() - offDx) / step >= count) {
    TRecordReader advances(R.BytesAt(offDx, count * step));
    dx.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      dx.push_back(advances.I32());
      // Only the x advance of each pair is kept.
      if (step == 8) advances.Skip(4);
    }
  }
  // ETO_NO_RECT (0x100) means the rectangle is absent in spirit.
  std::optional<QRectF> clip;
  if (!(options & 0x100)) clip = rect;
  FDevice.TextOut(reference, text, options, clip, dx);
}

void TEmfPlayer::Blit(std::uint32_t Type, TRecordReader& R) {
  R.Skip(16);
  // Types 76 and 77 share one layout, with 77 appending its source size. For 76, the source is as
  // large as the destination.
  if (Type == 76 || Type == 77) {
    const QPointF dest = Point32(R);
    const double destWidth = R.I32(), destHeight = R.I32();
    const std::uint32_t rop = R.U32();
    const QPointF source = Point32(R);
    R.Skip(24 + 4 + 4);  // source transform, background colour, colour usage
    const std::uint32_t offInfo = R.U32(), infoSize = R.U32(), offBits = R.U32(), bitsSize = R.U32();
    double srcWidth = destWidth, srcHeight = destHeight;
    if (Type == 77) {
      srcWidth = R.I32();
      srcHeight = R.I32();
    }
    const QImage image = Dib(R, offInfo, infoSize, offBits, bitsSize);
    // No bitmap: the brush is painted.
    if (image.isNull() && infoSize != 0) return;
    // A null image reaches the device only when the record has no bitmap at all (infoSize 0).
    FDevice.Blit(QRectF(dest.x(), dest.y(), destWidth, destHeight), image,
                 QRectF(source.x(), source.y(), srcWidth, srcHeight), rop);
    return;
  }
  // StretchDIBits (81) and SetDIBitsToDevice (80); their source counts from the bottom row.
  const QPointF dest = Point32(R);
  const QPointF source = Point32(R);
  const double srcWidth = R.I32(), srcHeight = R.I32();
  const std::uint32_t offInfo = R.U32(), infoSize = R.U32(), offBits = R.U32(), bitsSize = R.U32();
  R.Skip(4);  // colour usage
  std::uint32_t rop = kSrcCopy;
  // Type 80 draws at the source size as a plain copy; only 81 carries its own raster operation and
  // destination size.
  double destWidth = srcWidth, destHeight = srcHeight;
  if (Type == 81) {
    rop = R.U32();
    destWidth = R.I32();
    destHeight = R.I32();
  }
  const QImage image = Dib(R, offInfo, infoSize, offBits, bitsSize);
  if (image.isNull()) return;
  // Flips the source y from the bottom-row origin. In a 100-row image, a 20-row source at y 10
  // starts at row 70.
  FDevice.Blit(QRectF(dest.x(), dest.y(), destWidth, destHeight), image,
               QRectF(source.x(), image.height() - source.y() - srcHeight, srcWidth, srcHeight), rop);
}

void TEmfPlayer::Play(std::uint32_t Type, TRecordReader& R) {
  // Attribute records write straight into the current state, so SaveDC and RestoreDC carry them
  // with the rest.
  TDcState& s = FDevice.State();
  switch (Type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: Poly(Type, R, false); break;
    case 85:
    case 86:
    case 87:
    case 88:
    case 89: Poly(Type, R, true); break;
    case 7:
    case 8: PolyPoly(Type, R, false); break;
    case 90:
    case 91: PolyPoly(Type, R, true); break;
    case 9: FDevice.SetWindowExt(Point32(R)); break;
    case 10: FDevice.SetWindowOrg(Point32(R)); break;
    case 11: FDevice.SetViewportExt(Point32(R)); break;
    case 12: FDevice.SetViewportOrg(Point32(R)); break;
    case 15: {
      const QPointF at = Point32(R);
      FDevice.SetPixel(at, ColorFromRef(R.U32()));
      break;
    }
    case 17: FDevice.SetMapMode(static_cast<int>(R.U32())); break;
    case 18: s.BkMode = static_cast<int>(R.U32()); break;
    case 19: s.PolyFillMode = static_cast<int>(R.U32()); break;
    case 20: s.Rop2 = static_cast<int>(R.U32()); break;
    case 21: s.StretchMode = static_cast<int>(R.U32()); break;
    case 22: s.TextAlign = R.U32(); break;
    case 24: s.TextColor = ColorFromRef(R.U32()); break;
    case 25: s.BkColor = ColorFromRef(R.U32()); break;
    case 26: FDevice.OffsetClipRegion(Point32(R)); break;
    case 27: FDevice.MoveTo(Point32(R)); break;
    case 29: FDevice.ExcludeClipRect(Rect(R)); break;
    case 30: FDevice.IntersectClipRect(Rect(R)); break;
    case 31:
    case 32: {
      const int xNum = R.I32(), xDenom = R.I32(), yNum = R.I32(), yDenom = R.I32();
      if (Type == 31)
        FDevice.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
      else
        FDevice.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
      break;
    }
    case 33: FDevice.SaveDC(); break;
    case 34: FDevice.RestoreDC(R.I32()); break;
    case 35: FDevice.SetWorldTransform(Xform(R)); break;
    case 36: {
      const QTransform transform = Xform(R);
      FDevice.ModifyWorldTransform(transform, static_cast<int>(R.U32()));
      break;
    }
    case 37: {
      const std::uint32_t index = R.U32();
      // Stock indexes go to SelectStock with the marker bit removed. An index missing from the
      // table is ignored.
      if (index & kStockObject) {
        FDevice.SelectStock(index & ~kStockObject);
      } else if (const TGdiObject* object = FDevice.Objects().Find(index)) {
        FDevice.Select(*object);
      }
      break;
    }
    case 38: {
      const std::uint32_t index = R.U32();
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okPen;
      object.Pen.Style = R.U32();
      // A negative width is taken by its magnitude.
      object.Pen.Width = std::abs(R.I32());
      R.Skip(4);
      object.Pen.Color = ColorFromRef(R.U32());
      FDevice.Objects().Put(index, std::move(object));
      break;
    }
    case 95: {
      const std::uint32_t index = R.U32();
      R.Skip(16);  // the pattern bitmap of a patterned pen is not drawn
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okPen;
      object.Pen.Style = R.U32();
      object.Pen.Width = R.U32();
      const std::uint32_t brushStyle = R.U32();
      object.Pen.Color = ColorFromRef(R.U32());
      if (brushStyle == 1) object.Pen.Style = 5;  // a hollow brush draws nothing
      FDevice.Objects().Put(index, std::move(object));
      break;
    }
    case 39: {
      const std::uint32_t index = R.U32();
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okBrush;
      object.Brush.Style = R.U32();
      object.Brush.Color = ColorFromRef(R.U32());
      object.Brush.Hatch = R.U32();
      FDevice.Objects().Put(index, std::move(object));
      break;
    }
    case 93:
    case 94: {
      const std::uint32_t index = R.U32();
      R.Skip(4);  // colour usage
      const std::uint32_t offInfo = R.U32(), infoSize = R.U32(), offBits = R.U32(), bitsSize = R.U32();
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okBrush;
      // Style 5 with a Pattern image. Pattern stays null when the bitmap is missing or cannot be
      // decoded.
      object.Brush.Style = 5;
      object.Brush.Pattern = Dib(R, offInfo, infoSize, offBits, bitsSize);
      FDevice.Objects().Put(index, std::move(object));
      break;
    }
    case 82: CreateFont(R); break;
    case 40: FDevice.Objects().Delete(R.U32()); break;
    case 42: FDevice.Ellipse(Rect(R)); break;
    case 43: FDevice.Rectangle(Rect(R)); break;
    case 44: {
      const QRectF rect = Rect(R);
      const QPointF corner = Point32(R);
      FDevice.RoundRect(rect, QSizeF(corner.x(), corner.y()));
      break;
    }
    case 45:
    case 46:
    case 47: {
      const QRectF rect = Rect(R);
      const QPointF start = Point32(R), end = Point32(R);
      FDevice.Arc(Type == 45   ? TArcKind::akArc
                  : Type == 46 ? TArcKind::akChord
                               : TArcKind::akPie,
                  rect, start, end);
      break;
    }
    case 54: FDevice.LineTo(Point32(R)); break;
    // Value 2 selects clockwise arcs; any other value gives counter-clockwise.
    case 57: s.ArcClockwise = R.U32() == 2; break;
    case 59: FDevice.BeginPath(); break;
    case 60: FDevice.EndPath(); break;
    case 61: FDevice.CloseFigure(); break;
    case 62: FDevice.FillPath(); break;
    case 63: FDevice.StrokeAndFillPath(); break;
    case 64: FDevice.StrokePath(); break;
    // A mode outside 1 to 5 is clamped into that range before the cast.
    case 67: FDevice.SelectClipPath(static_cast<TClipMode>(std::clamp<std::uint32_t>(R.U32(), 1, 5))); break;
    case 68: FDevice.AbortPath(); break;
    case 71: {
      R.Skip(16);
      const std::uint32_t size = R.U32();
      const TGdiObject* brush = FDevice.Objects().Find(R.U32());
      // The region may not claim more bytes than the record has left. The fill happens only when
      // the index names a brush.
      const std::optional<QRegion> region = RegionData(R, std::min<std::size_t>(size, R.Left()));
      if (region && brush && brush->Kind == TGdiObject::TKind::okBrush)
        FDevice.FillRegion(*region, brush->Brush);
      break;
    }
    case 75: {
      const std::uint32_t size = R.U32();
      const auto mode = static_cast<TClipMode>(std::clamp<std::uint32_t>(R.U32(), 1, 5));
      // A region too small for its 32-byte header is passed on as nullopt.
      FDevice.SelectClipRegion(RegionData(R, std::min<std::size_t>(size, R.Left())), mode, true);
      break;
    }
    case 76:
    case 77:
    case 80:
    case 81: Blit(Type, R); break;
    case 83: TextOut(R, false); break;
    case 84: TextOut(R, true); break;
    default: break;  // comments (EMF+ included), palettes and the rest
  }
}

// Reference-device pixels -> picture pixels. As the device plays a metafile into a
// rectangle: the frame, converted to device pixels through the reference device's size,
// fills it. The bounds only stand in for a missing frame: they are where ink fell, which
// writers get wrong (a circle whose bounds reach 256 pixels past its frame).
QTransform DeviceToTarget(const TMetafileHeader& H, const QRect& Target) {
  // Frame is in hundredths of a millimetre, so device pixels are converted to those units first.
  // At 4 pixels per mm, device x 400 becomes 10000; with a frame from 0 to 10000 and a target 500
  // wide, it lands at 500, then shifts by the target's origin.
  QTransform t;
  if (H.HasFrame()) {
    const double width = static_cast<double>(H.Frame.Right) - H.Frame.Left;
    const double height = static_cast<double>(H.Frame.Bottom) - H.Frame.Top;
    t = QTransform::fromScale(100 / H.DevicePixelsPerMmX(), 100 / H.DevicePixelsPerMmY());
    t *= QTransform::fromTranslate(-H.Frame.Left, -H.Frame.Top);
    t *= QTransform::fromScale(Target.width() / width, Target.height() / height);
  } else {
    // Inclusive device pixels.
    const double width = static_cast<double>(H.Bounds.Right) - H.Bounds.Left + 1;
    const double height = static_cast<double>(H.Bounds.Bottom) - H.Bounds.Top + 1;
    t = QTransform::fromTranslate(-H.Bounds.Left, -H.Bounds.Top);
    t *= QTransform::fromScale(Target.width() / width, Target.height() / height);
  }
  t *= QTransform::fromTranslate(Target.x(), Target.y());
  return t;
}

}  // namespace

void PlayEmf(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
             const QRect& Target) {
  const QTransform toTarget = DeviceToTarget(Header, Target);
  const QPointF pixelsPerMm(Header.DevicePixelsPerMmX(), Header.DevicePixelsPerMmY());
  TPlaybackDevice device(Painter, Target, toTarget, pixelsPerMm);
  TEmfPlayer player(device);
  std::size_t at = Header.FirstRecord;
  // at <= size is tested first so the subtraction cannot wrap. Fewer than 8 bytes left cannot hold
  // a record header.
  while (at <= Data.size() && Data.size() - at >= 8) {
    TRecordReader head(Data, at);
    const std::uint32_t type = head.U32();
    const std::uint32_t size = head.U32();
    // A size below the header's 8 bytes or running past the data ends playback, as does type 14.
    if (size < 8 || size > Data.size() - at || type == 14) break;
    // The reader covers only this record and starts after its type and size, so a record cannot
    // read into its neighbour.
    TRecordReader record(Data.subspan(at, size), 8);
    try {
      player.Play(type, record);
    } catch (const TShortRecord&) {
      // A record shorter than its fields is skipped.
    }
    at += size;
  }
}

}  // namespace tav::metafile
