#include "codecs/icon_graphic.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "codecs/qt_picture.h"
#include "imaging/common.h"
#include "imaging/image_format.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

constexpr const char* kInvalidIcon = "Invalid icon file";
constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;

QByteArray ReadToEnd(TStream& Stream) {
  const std::int64_t remaining = Stream.Size() - Stream.Position();
  if (remaining <= 0) return {};
  if (remaining > kMaxPictureBytes) throw EInvalidGraphic(kInvalidIcon);
  QByteArray bytes(static_cast<qsizetype>(remaining), Qt::Uninitialized);
  const std::int64_t got = Stream.Read(bytes.data(), remaining);
  bytes.truncate(static_cast<qsizetype>(got));
  return bytes;
}

// The colour depth an entry of the directory declares: its bit count, else what its
// colour count implies. Entries past the data count as 0.
int DeclaredDepth(const QByteArray& File, int Index) {
  const qsizetype at = kDirectorySize + static_cast<qsizetype>(Index) * kEntrySize;
  if (at + kEntrySize > File.size()) return 0;
  const auto* entry = reinterpret_cast<const std::uint8_t*>(File.constData()) + at;
  if (const int bitCount = Get16(entry + 6); bitCount != 0) return bitCount;
  switch (entry[2]) {
    case 2: return 1;
    case 16: return 4;
    default: return 8;
  }
}

// The largest image, then the deepest, among the entries Qt's icon handler decodes;
// entries that fail (a truncated file) are passed over.
QImage ReadBestIconImage(TStream& Stream) {
  QByteArray file = ReadToEnd(Stream);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QImage best;
  std::int64_t bestArea = 0;
  int bestDepth = -1;
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) continue;
    QImage image = reader.read();
    if (image.isNull()) continue;
    const std::int64_t area = std::int64_t{image.width()} * image.height();
    const int depth = DeclaredDepth(file, i);
    if (area > bestArea || (area == bestArea && depth > bestDepth)) {
      best = std::move(image);
      bestArea = area;
      bestDepth = depth;
    }
  }
  if (best.isNull()) throw EInvalidGraphic(kInvalidIcon);
  return best.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void TIconGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  const QImage icon = ReadBestIconImage(Stream);
  percent = ReportProgress(this, 95, 0, percent, 100, OnReadWriteProgress);
  QImage picture = NewCanvasImage(icon.width(), icon.height(), BackgroundColor);
  {
    QPainter painter(&picture);
    painter.drawImage(0, 0, icon);
  }
  QImageToDib(picture, *this);
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

void TIconGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  const QImage picture = DibToQImage(*this);
  const auto width = static_cast<std::uint32_t>(GetWidth());
  const auto height = static_cast<std::uint32_t>(GetHeight());
  const auto colorBytes = static_cast<std::uint64_t>(width) * 4 * height;
  const auto maskBytes = static_cast<std::uint64_t>(DibScanLineSize(width, 1)) * height;
  const std::uint64_t imageBytes = kInfoHeaderSize + colorBytes + maskBytes;
  if (imageBytes > 0xFFFFFFFFu) throw EQuorrantError("The picture is too large for the icon format");

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(kDirectorySize + kEntrySize + imageBytes));
  // Directory: one icon image.
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // Its entry; a size byte of 0 stands for 256 and more, the header holds the real size.
  out.push_back(static_cast<std::uint8_t>(width >= 256 ? 0 : width));
  out.push_back(static_cast<std::uint8_t>(height >= 256 ? 0 : height));
  out.push_back(0);  // colour count: not a palette image
  out.push_back(0);
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, static_cast<std::uint32_t>(imageBytes));
  Put32(out, kDirectorySize + kEntrySize);
  // The image: a DIB header of twice the height (colour rows, then mask rows).
  Put32(out, kInfoHeaderSize);
  Put32(out, width);
  Put32(out, height * 2);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<std::uint32_t>(colorBytes + maskBytes));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = static_cast<int>(height) - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (std::uint32_t x = 0; x < width; ++x) Put32(out, row[x] | 0xFF000000u);
  }
  // An all-zero AND mask: every pixel opaque.
  out.resize(out.size() + static_cast<std::size_t>(maskBytes), 0);

  percent = ReportProgress(this, 10, 0, percent, 100, OnReadWriteProgress);
  Stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

bool TIconGraphic::CanRead(TStream& Stream) {
  std::uint8_t header[kDirectorySize + kEntrySize];
  if (PeekBuffer(Stream, header, sizeof header) != static_cast<std::int64_t>(sizeof header)) return false;
  const std::uint16_t type = Get16(header + 2);
  const std::uint16_t count = Get16(header + 4);
  auto acceptedSide = [](std::uint8_t Side) { return Side == 16 || Side == 32 || Side == 64; };
  return (type == 0 || type == 1) && count != 0 && acceptedSide(header[6]) && acceptedSide(header[7]);
}

void TIcon::Assign(const TPersistent* Source) {
  const auto* graphic = dynamic_cast<const TDibGraphic*>(Source);
  if (!graphic) {
    TPersistent::Assign(Source);
    return;
  }
  // Icon readers take a size byte of 0 as 256, so the icon file of a larger picture
  // would read back as nothing; that file holds the picture exactly, fully opaque.
  if (graphic->GetWidth() > 256 || graphic->GetHeight() > 256) {
    FImage = DibToQImage(*graphic).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return;
  }
  TMemoryStream stream;
  if (const auto* icon = dynamic_cast<const TIconGraphic*>(graphic)) {
    // SaveToStream reports progress through the picture, so it is not const.
    const_cast<TIconGraphic*>(icon)->SaveToStream(stream);
  } else {
    TIconGraphic temporary;
    temporary.Assign(graphic);
    temporary.SaveToStream(stream);
  }
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TIcon::LoadFromStream(TStream& Stream) { FImage = ReadBestIconImage(Stream); }

}  // namespace tav
