/*
 * Reads and writes metafile pictures. Loading reads the rest of the stream, parses the header and
 * picks the size, either from the hint or from the header. It then plays the metafile onto a
 * canvas filled with the background colour and turns the canvas into the DIB. Saving builds a
 * placeable WMF from the DIB: a placeable header, a standard header, window origin and extent
 * records, one stretch-DIB record and an end record. CanRead only peeks at the stream.
 */
#include "codecs/metafile_graphic.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <vector>

#include "codecs/metafile/metafile_header.h"
#include "codecs/metafile/metafile_player.h"
#include "codecs/qt_picture.h"
#include "imaging/image_format.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace tav {

namespace {

constexpr std::int64_t kSignatureBytes = 108;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr int kMaxWmfSide = 32767;

// A record of Function with 16-bit parameters Words, plus Payload (even length).
void PutRecord(std::vector<std::uint8_t>& Out, std::uint16_t Function,
               std::initializer_list<std::uint16_t> Words, std::span<const std::uint8_t> Payload,
               std::uint32_t& MaxRecord) {
  // The record size in words counts the 3-word size and function, each parameter, and half the
  // payload. For example, SetWindowOrg with two parameters is 5 words. An odd payload would lose
  // its last byte from the count.
  const std::uint64_t words = 3 + Words.size() + Payload.size() / 2;
  // Tracks the largest record for the standard header's maximum-record field.
  MaxRecord = std::max<std::uint32_t>(MaxRecord, static_cast<std::uint32_t>(words));
  Put32(Out, static_cast<std::uint32_t>(words));
  Put16(Out, Function);
  for (const std::uint16_t w : Words) Put16(Out, w);
  Out.insert(Out.end(), Payload.begin(), Payload.end());
}

}  // namespace

void LoadMetafileWithSizeHint(TStream& Stream, int HintWidth, int HintHeight, TDibGraphic& Graphic) {
  int last = ReportProgress(&Graphic, 0, 0, -1, 100, Graphic.OnReadWriteProgress);
  const std::int64_t left = Stream.Size() - Stream.Position();
  // A stream positioned past its end gives an empty buffer rather than a negative size.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)));
  Stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));

  const metafile::TMetafileHeader header = metafile::ReadMetafileHeader(data);
  // A hint is used only when both sides are positive. Otherwise the header's own size is used,
  // even if one hinted side is positive.
  const bool hinted = HintWidth > 0 && HintHeight > 0;
  const int width = hinted ? HintWidth : header.Width;
  const int height = hinted ? HintHeight : header.Height;
  CheckPictureLimits(width, height, 24);

  last = ReportProgress(&Graphic, 95, 0, last, 100, Graphic.OnReadWriteProgress);
  QImage canvas = NewCanvasImage(width, height, Graphic.BackgroundColor);
  {
    // The painter's scope ends before QImageToDib, so painting has finished when the canvas is
    // read.
    QPainter painter(&canvas);
    metafile::PlayMetafile(data, header, painter, QRect(0, 0, width, height));
  }
  QImageToDib(canvas, Graphic);
  ReportProgress(&Graphic, 100, 0, last, 100, Graphic.OnReadWriteProgress);
}

TMetaFileGraphic::TMetaFileGraphic() {
  BackgroundColor = MakeRgb(255, 255, 255);
}

void TMetaFileGraphic::SingleLoadFromStream(TStream& Stream, int /*ImageToLoad*/) {
  LoadMetafileWithSizeHint(Stream, 0, 0, *this);
}

void TMetaFileGraphic::SaveToStream(TStream& Stream) {
  int last = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  const int width = GetWidth();
  const int height = GetHeight();
  if (width > kMaxWmfSide || height > kMaxWmfSide)
    throw EQuorrantError("The picture is too large for a metafile");
  std::vector<std::uint8_t> dib = AsDibHandle();
  // The payload is padded to an even length so that PutRecord's word count covers every byte.
  if (dib.size() % 2) dib.push_back(0);

  std::vector<std::uint8_t> records;
  std::uint32_t maxRecord = 0;
  // The check above keeps both sides at or below 32767, so they fit in 16 bits.
  const auto w = static_cast<std::uint16_t>(width);
  const auto h = static_cast<std::uint16_t>(height);
  PutRecord(records, 0x020B, {0, 0}, {}, maxRecord);  // SetWindowOrg
  // The extent is stored y before x, as the player's YX reads it. The StretchDIB record below uses
  // the same order and the full picture as both source and destination.
  PutRecord(records, 0x020C, {h, w}, {}, maxRecord);  // SetWindowExt
  // StretchDIB: rop, colour usage, source height/width/y/x, destination height/width/y/x.
  PutRecord(records, 0x0F43, {kSrcCopy & 0xFFFF, kSrcCopy >> 16, 0, h, w, 0, 0, h, w, 0, 0}, dib, maxRecord);
  // Function 0 is the record at which playback stops.
  PutRecord(records, 0x0000, {}, {}, maxRecord);  // end

  std::vector<std::uint8_t> out;
  Put32(out, kPlaceableKey);
  Put16(out, 0);  // handle
  // The bounding box is 0, 0, width, height; at 96 units per inch it reads back at the same pixel
  // size.
  for (const std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0}, w, h}) Put16(out, v);
  Put16(out, 96);  // units per inch
  Put32(out, 0);   // reserved
  std::uint16_t checksum = 0;
  // The checksum is the XOR of the ten 16-bit words written so far, covering the key through the
  // reserved field.
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, checksum);
  // The total size counts the 9-word standard header plus every record. The placeable header is
  // not counted.
  const std::uint64_t totalWords = 9 + records.size() / 2;
  Put16(out, 1);  // memory metafile
  Put16(out, 9);
  Put16(out, 0x0300);
  Put32(out, static_cast<std::uint32_t>(totalWords));
  Put16(out, 0);  // objects
  Put32(out, maxRecord);
  Put16(out, 0);
  out.insert(out.end(), records.begin(), records.end());

  last = ReportProgress(this, 5, 0, last, 100, OnReadWriteProgress);
  Stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  ReportProgress(this, 100, 0, last, 100, OnReadWriteProgress);
}

bool TMetaFileGraphic::CanRead(TStream& Stream) {
  std::array<std::uint8_t, kSignatureBytes> bytes{};
  // Only the bytes actually read are tested, so a stream shorter than 108 bytes is judged on what
  // it holds.
  const std::int64_t read = PeekBuffer(Stream, bytes.data(), kSignatureBytes);
  return read > 0 && metafile::HasMetafileSignature(std::span(bytes.data(), static_cast<std::size_t>(read)));
}

}  // namespace tav
