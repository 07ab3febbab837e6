/*
 * Plays the records of a WMF file onto a TPlaybackDevice. PlayWmf maps the header's window onto
 * the target and walks the records in order, giving each one a reader bounded to its own bytes.
 * TWmfPlayer::Play reads each record's 16-bit parameters and turns them into device calls or into
 * objects added to the device's object table. Object slots, the mapping and the clip all live in
 * the device, so a record's effect depends on every record played before it.
 */
#include <QString>
#include <vector>

#include "codecs/metafile/dib_payload.h"
#include "codecs/metafile/metafile_player.h"
#include "codecs/metafile/playback_device.h"
#include "codecs/metafile/record_reader.h"

namespace tav::metafile {

namespace {

// The DIB-to-device record (0x0D33) carries no raster operation, so it always blits with this one.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;

// Holds only a reference to the device. One player serves a whole file, and its helpers read
// parameters through the reader that is passed in.
class TWmfPlayer {
 public:
  TWmfPlayer(TPlaybackDevice& Device) : FDevice(Device) {}
  void Play(std::uint16_t Function, std::uint32_t Words, TRecordReader& R);

 private:
  // Coordinates in parameter order: most records store y before x.
  static QPointF YX(TRecordReader& R) {
    // The second read is in its own statement because the order of evaluating function arguments
    // is unspecified, so y is always read before x.
    const double y = R.I16();
    return QPointF(R.I16(), y);
  }
  static QPointF XY(TRecordReader& R) {
    const double x = R.I16();
    return QPointF(x, R.I16());
  }
  // Rectangles are stored bottom, right, top, left.
  static QRectF Rect(TRecordReader& R) {
    // Each initializer in one declaration is sequenced, so the four fields are read in stored
    // order. QRectF takes the corners as given, so a record with left > right gives a negative
    // width.
    const double bottom = R.I16(), right = R.I16(), top = R.I16(), left = R.I16();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  static QPolygonF Points(TRecordReader& R, std::size_t Count) {
    // Each point takes 4 bytes. Checking before reserve keeps a lying count from allocating
    // memory; for example, a count of 60000 with 40 bytes left is refused.
    if (Count > R.Left() / 4) throw TShortRecord{};
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(Count));
    for (std::size_t i = 0; i < Count; ++i) points.append(XY(R));
    return points;
  }
  // Each byte becomes one character, and any zero byte in Bytes stays in the string.
  static QString Text(std::span<const std::uint8_t> Bytes) {
    return QString::fromLatin1(reinterpret_cast<const char*>(Bytes.data()),
                               static_cast<qsizetype>(Bytes.size()));
  }

  void Add(TGdiObject Object) { FDevice.Objects().AddAtLowestFree(std::move(Object)); }
  void CreateFont(TRecordReader& R);
  void ExtTextOut(TRecordReader& R, std::uint32_t Words);
  void Bitblt(std::uint16_t Function, std::uint32_t Words, TRecordReader& R);
  QRegion RegionAt(std::uint16_t Index) const;

  TPlaybackDevice& FDevice;
};

// Reads the font fields in stored order and skips the width, orientation and the four bytes after
// the charset. It then adds the font to the lowest free slot.
void TWmfPlayer::CreateFont(TRecordReader& R) {
  TGdiObject object;
  object.Kind = TGdiObject::TKind::okFont;
  TFontSpec& f = object.Font;
  f.Height = R.I16();
  R.Skip(2);  // average width
  f.Escapement = R.I16();
  R.Skip(2);  // orientation
  f.Weight = R.I16();
  f.Italic = R.U8() != 0;
  f.Underline = R.U8() != 0;
  f.StrikeOut = R.U8() != 0;
  f.CharSet = R.U8();
  R.Skip(4);
  // The face name takes at most 32 bytes, or fewer if the record ends sooner. It ends at its first
  // zero byte, or at the end of that slice when there is none.
  const std::span<const std::uint8_t> face = R.Bytes(std::min<std::size_t>(R.Left(), 32));
  std::size_t length = 0;
  while (length < face.size() && face[length] != 0) ++length;
  f.FaceName = Text(face.first(length));
  Add(std::move(object));
}

void TWmfPlayer::ExtTextOut(TRecordReader& R, std::uint32_t Words) {
  const QPointF reference = YX(R);
  // The count is taken as unsigned 16 bits, so 0xFFFF means 65535 characters and not -1. R.Bytes
  // then throws if the record is shorter than that.
  const std::size_t length = static_cast<std::uint16_t>(R.I16());
  const std::uint16_t options = R.U16();
  // The size test counts the 6-byte header and 8 bytes of y, x, count and options (14 bytes), then
  // the 8-byte rectangle and the string. With 5 characters, a record of 14 words (28 bytes) meets
  // 27 and reads the rectangle, while a 13-word record does not.
  std::optional<QRectF> rect;
  // The rectangle is present only with ETO_OPAQUE or ETO_CLIPPED, as the record size shows.
  if ((options & 6) != 0 && Words * 2 >= 14 + 8 + length) {
    const double left = R.I16(), top = R.I16(), right = R.I16(), bottom = R.I16();
    rect = QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  const std::span<const std::uint8_t> bytes = R.Bytes(length);
  // An odd-length string is padded to a word boundary. The padding is skipped only if it is
  // present.
  if (length % 2) R.Skip(std::min<std::size_t>(1, R.Left()));
  std::vector<double> dx;
  // Advances are read only when one word per character remains. Otherwise dx stays empty and the
  // device uses its own advances.
  if (R.Left() >= length * 2) {
    dx.reserve(length);
    for (std::size_t i = 0; i < length; ++i) dx.push_back(R.I16());
  }
  FDevice.TextOut(reference, Text(bytes), options, rect, dx);
}

void TWmfPlayer::Bitblt(std::uint16_t Function, std::uint32_t Words, TRecordReader& R) {
  // Without a bitmap the record is as long as its function's parameter count says.
  const bool hasBitmap = Words != static_cast<std::uint32_t>(Function >> 8) + 3u;
  // The high byte of the function is its parameter count. For 0x0940 a record without a bitmap is
  // 9 + 3 = 12 words; any other length means a bitmap follows.
  const std::uint32_t rop = R.U32();
  // Only the two stretch variants store a source size. The others reuse the destination size.
  const bool stretch = Function == 0x0B41 || Function == 0x0B23;
  double srcHeight = 0, srcWidth = 0;
  if (stretch) {
    srcHeight = R.I16();
    srcWidth = R.I16();
  }
  const double ySrc = R.I16(), xSrc = R.I16();
  // The form without a bitmap has one extra word before the destination size.
  if (!hasBitmap) R.Skip(2);
  const double destHeight = R.I16(), destWidth = R.I16();
  const QPointF dest = YX(R);
  if (!stretch) {
    srcHeight = destHeight;
    srcWidth = destWidth;
  }
  QImage image;
  if (hasBitmap) {
    const std::span<const std::uint8_t> payload = R.Bytes(R.Left());
    // The two older functions carry a 16-bit bitmap; the others carry a packed DIB. A bitmap that
    // fails to decode drops the record.
    image = (Function == 0x0922 || Function == 0x0B23) ? DecodeBitmap16(payload) : DecodePackedDib(payload);
    if (image.isNull()) return;
  }
  FDevice.Blit(QRectF(dest.x(), dest.y(), destWidth, destHeight), image,
               QRectF(xSrc, ySrc, srcWidth, srcHeight), rop);
}

// Regions keep their bounding box; every file seen fills simple shapes with them.
QRegion TWmfPlayer::RegionAt(std::uint16_t Index) const {
  // Any index that is missing or is not a region gives an empty region, so later fills and
  // inversions draw nothing.
  const TGdiObject* object = FDevice.Objects().Find(Index);
  return object && object->Kind == TGdiObject::TKind::okRegion ? object->Region.Region : QRegion();
}

void TWmfPlayer::Play(std::uint16_t Function, std::uint32_t Words, TRecordReader& R) {
  // Simple mode records write the state directly. Mapping records go through the device, which
  // checks their values.
  TDcState& s = FDevice.State();
  switch (Function) {
    case 0x001E: FDevice.SaveDC(); break;
    case 0x0127: FDevice.RestoreDC(R.I16()); break;
    case 0x0102: s.BkMode = R.U16(); break;
    case 0x0103: FDevice.SetMapMode(R.U16()); break;
    case 0x0104: s.Rop2 = R.U16(); break;
    case 0x0106: s.PolyFillMode = R.U16(); break;
    case 0x0107: s.StretchMode = R.U16(); break;
    case 0x012E: s.TextAlign = R.U16(); break;
    case 0x0201: s.BkColor = ColorFromRef(R.U32()); break;
    case 0x0209: s.TextColor = ColorFromRef(R.U32()); break;
    case 0x020B: FDevice.SetWindowOrg(YX(R)); break;
    case 0x020C: FDevice.SetWindowExt(YX(R)); break;
    case 0x020D: FDevice.SetViewportOrg(YX(R)); break;
    case 0x020E: FDevice.SetViewportExt(YX(R)); break;
    // These offset the current origin rather than replacing it: a window origin of (10,20) with an
    // offset of (5,-5) becomes (15,15).
    case 0x020F: FDevice.SetWindowOrg(s.WindowOrg + YX(R)); break;
    case 0x0211: FDevice.SetViewportOrg(s.ViewportOrg + YX(R)); break;
    case 0x0410:
    case 0x0412: {
      // The scale parameters are stored in reverse order, y denominator first.
      const int yDenom = R.I16(), yNum = R.I16(), xDenom = R.I16(), xNum = R.I16();
      if (Function == 0x0410)
        FDevice.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
      else
        FDevice.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
      break;
    }
    case 0x0214: FDevice.MoveTo(YX(R)); break;
    case 0x0213: FDevice.LineTo(YX(R)); break;
    case 0x0324: FDevice.Polygon(Points(R, R.U16())); break;
    case 0x0325: FDevice.Polyline(Points(R, R.U16())); break;
    case 0x0538: {
      const std::size_t count = R.U16();
      // Each polygon size takes 2 bytes, so a count larger than the remaining words is refused
      // before the size vector is allocated.
      if (count > R.Left() / 2) throw TShortRecord{};
      std::vector<std::size_t> sizes(count);
      for (std::size_t& size : sizes) size = R.U16();
      std::vector<QPolygonF> polygons;
      for (const std::size_t size : sizes) polygons.push_back(Points(R, size));
      FDevice.PolyPolygon(polygons);
      break;
    }
    case 0x041B: FDevice.Rectangle(Rect(R)); break;
    case 0x0418: FDevice.Ellipse(Rect(R)); break;
    case 0x061C: {
      const double height = R.I16(), width = R.I16();
      FDevice.RoundRect(Rect(R), QSizeF(width, height));
      break;
    }
    case 0x0817:
    case 0x081A:
    case 0x0830: {
      // The end point comes before the start point, and both come before the bounding rectangle.
      const QPointF end = YX(R), start = YX(R);
      const TArcKind kind = Function == 0x0817   ? TArcKind::akArc
                            : Function == 0x081A ? TArcKind::akPie
                                                 : TArcKind::akChord;
      FDevice.Arc(kind, Rect(R), start, end);
      break;
    }
    case 0x041F: {
      const QColor color = ColorFromRef(R.U32());
      FDevice.SetPixel(YX(R), color);
      break;
    }
    case 0x0521: {
      // The string comes before the point, padded to an even length.
      const std::size_t length = R.U16();
      const std::span<const std::uint8_t> bytes = R.Bytes(length);
      R.Skip(length % 2);
      FDevice.TextOut(YX(R), Text(bytes), 0, std::nullopt, {});
      break;
    }
    case 0x0A32: ExtTextOut(R, Words); break;
    case 0x061D: {
      const std::uint32_t rop = R.U32();
      const double height = R.I16(), width = R.I16();
      const QPointF at = YX(R);
      // A null image makes the device paint with the current brush.
      FDevice.Blit(QRectF(at.x(), at.y(), width, height), QImage(), QRectF(), rop);
      break;
    }
    case 0x0940:
    case 0x0B41:
    case 0x0922:
    case 0x0B23: Bitblt(Function, Words, R); break;
    case 0x0F43: {
      const std::uint32_t rop = R.U32();
      R.Skip(2);  // colour usage
      const double srcHeight = R.I16(), srcWidth = R.I16(), ySrc = R.I16(), xSrc = R.I16();
      const double destHeight = R.I16(), destWidth = R.I16();
      const QPointF dest = YX(R);
      const QImage image = DecodePackedDib(R.Bytes(R.Left()));
      // The source y is flipped for the bottom-up DIB. For an image 100 rows high, ySrc 10 and
      // srcHeight 20 give a top of 100 - 10 - 20 = 70.
      if (image.isNull()) break;
      // The source rectangle of a DIB counts from its bottom row.
      FDevice.Blit(QRectF(dest.x(), dest.y(), destWidth, destHeight), image,
                   QRectF(xSrc, image.height() - ySrc - srcHeight, srcWidth, srcHeight), rop);
      break;
    }
    case 0x0D33: {
      R.Skip(6);  // colour usage, scan count, start scan
      const double yDib = R.I16(), xDib = R.I16(), height = R.I16(), width = R.I16();
      const QPointF dest = YX(R);
      const QImage image = DecodePackedDib(R.Bytes(R.Left()));
      if (image.isNull()) break;
      // The same flip as the stretch record, with the destination size used as the source size.
      FDevice.Blit(QRectF(dest.x(), dest.y(), width, height), image,
                   QRectF(xDib, image.height() - yDib - height, width, height), kSrcCopy);
      break;
    }
    case 0x0416: FDevice.IntersectClipRect(Rect(R)); break;
    case 0x0415: FDevice.ExcludeClipRect(Rect(R)); break;
    case 0x0220: FDevice.OffsetClipRegion(YX(R)); break;
    case 0x012C: {
      // An index that is not a region, or is missing, resets the clip rather than being ignored.
      const TGdiObject* object = FDevice.Objects().Find(R.U16());
      if (object && object->Kind == TGdiObject::TKind::okRegion)
        FDevice.SelectClipRegion(object->Region.Region, TClipMode::cmCopy, false);
      else
        FDevice.SelectClipRegion(std::nullopt, TClipMode::cmCopy, false);
      break;
    }
    case 0x0228: {
      const QRegion region = RegionAt(R.U16());
      const TGdiObject* brush = FDevice.Objects().Find(R.U16());
      if (brush && brush->Kind == TGdiObject::TKind::okBrush) FDevice.FillRegion(region, brush->Brush);
      break;
    }
    // Fills with the currently selected brush instead of one named by index.
    case 0x012B: FDevice.FillRegion(RegionAt(R.U16()), s.Brush); break;
    case 0x012A: FDevice.InvertRegion(RegionAt(R.U16())); break;

    // Object creation: every create record takes a slot, even those not drawn with.
    case 0x02FA: {
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okPen;
      object.Pen.Style = R.U16();
      // A negative width is taken as its magnitude. The skipped word follows the width.
      object.Pen.Width = std::abs(R.I16());
      R.Skip(2);
      object.Pen.Color = ColorFromRef(R.U32());
      Add(std::move(object));
      break;
    }
    case 0x02FC: {
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okBrush;
      object.Brush.Style = R.U16();
      object.Brush.Color = ColorFromRef(R.U32());
      // A record cut short before the hatch gets hatch 0 instead of being skipped.
      object.Brush.Hatch = R.Left() >= 2 ? R.U16() : 0;
      Add(std::move(object));
      break;
    }
    case 0x02FB: CreateFont(R); break;
    case 0x0142: {
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okBrush;
      // A pattern brush always has style 5. Its pattern style 3 picks the 16-bit bitmap decoder,
      // and any other value picks the packed-DIB decoder.
      object.Brush.Style = 5;
      const std::uint16_t style = R.U16();
      R.Skip(2);  // colour usage
      const std::span<const std::uint8_t> payload = R.Bytes(R.Left());
      object.Brush.Pattern = style == 3 ? DecodeBitmap16(payload) : DecodePackedDib(payload);
      Add(std::move(object));
      break;
    }
    case 0x01F9: {
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okBrush;
      object.Brush.Style = 3;
      // A 10-byte bitmap header, 4 bytes of pointer and 18 reserved, then the rows.
      const std::span<const std::uint8_t> header = R.Bytes(10);
      R.Skip(22);
      // The header and rows are joined into one buffer because the decoder expects them to be
      // contiguous, without the 22 bytes between them.
      std::vector<std::uint8_t> bitmap(header.begin(), header.end());
      const std::span<const std::uint8_t> rows = R.Bytes(R.Left());
      bitmap.insert(bitmap.end(), rows.begin(), rows.end());
      object.Brush.Pattern = DecodeBitmap16(bitmap);
      Add(std::move(object));
      break;
    }
    case 0x06FF: {
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okRegion;
      R.Skip(12);
      const double left = R.I16(), top = R.I16(), right = R.I16(), bottom = R.I16();
      // Only the bounding box after the 12-byte region header is used. Normalizing gives reversed
      // corners a positive size.
      const QRectF box = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
      object.Region.Region = QRegion(box.toRect());
      Add(std::move(object));
      break;
    }
    case 0x00F7:
    case 0x02FD:
    case 0x06FE: {
      // Placeholder objects keep the slot numbering in step with the file. Select ignores them.
      TGdiObject object;
      object.Kind = TGdiObject::TKind::okOther;
      Add(std::move(object));
      break;
    }
    case 0x012D: {
      const TGdiObject* object = FDevice.Objects().Find(R.U16());
      // A selection of an empty slot does nothing.
      if (object) FDevice.Select(*object);
      break;
    }
    // A deleted slot becomes free, so the next create record may reuse that index.
    case 0x01F0: FDevice.Objects().Delete(R.U16()); break;
    // Unknown records are skipped whole, since the caller advances by the record's stated length.
    default: break;
  }
}

}  // namespace

void PlayWmf(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
             const QRect& Target) {
  // The device's resolution is scaled to the ratio of target width to header width. For a target
  // 200 pixels wide and a header width of 100, this is 96 / 25.4 * 2 ≈ 7.56 pixels per mm. max(1,
  // …) prevents a division by zero.
  const double pixelsPerMm = 96 / 25.4 * Target.width() / std::max(1, Header.Width);
  // The device pixels are the picture pixels, so DeviceToTarget is the identity.
  TPlaybackDevice device(Painter, Target, QTransform(), QPointF(pixelsPerMm, pixelsPerMm));
  // The picture's window fills the target, as when an application plays a placeable file.
  device.SetMapMode(kMmAnisotropic);
  const TIntRect& w = Header.Window;
  device.SetWindowOrg(QPointF(w.Left, w.Top));
  device.SetWindowExt(QPointF(static_cast<double>(w.Right) - w.Left, static_cast<double>(w.Bottom) - w.Top));
  device.SetViewportOrg(QPointF(Target.topLeft()));
  device.SetViewportExt(QPointF(Target.width(), Target.height()));

  TWmfPlayer player(device);
  // Records follow the header at FirstRecord.
  std::size_t at = Header.FirstRecord;
  // The first test keeps the subtraction from wrapping, and the loop stops when there is no room
  // for a 6-byte record header.
  while (at <= Data.size() && Data.size() - at >= 6) {
    TRecordReader head(Data, at);
    const std::uint32_t words = head.U32();
    const std::uint16_t function = head.U16();
    // A record shorter than its own header, one longer than the data left, or function 0 ends
    // playback. What was drawn so far stays.
    if (words < 3 || words > (Data.size() - at) / 2 || function == 0) break;
    // The reader covers only this record and starts after the size and function, so a field that
    // overruns throws instead of reading the next record.
    TRecordReader record(Data.subspan(at, std::size_t{words} * 2), 6);
    try {
      player.Play(function, words, record);
    } catch (const TShortRecord&) {
      // A record shorter than its fields is skipped.
    }
    // words has been checked against the remaining data, so at never goes past Data.size().
    at += std::size_t{words} * 2;
  }
}

}  // namespace tav::metafile
