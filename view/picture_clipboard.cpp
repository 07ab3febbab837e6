/*
 * Moves pictures between a TDibGraphic and the Qt clipboard, always in the one bitmap format
 * CF_BITMAP. Pasting passes the clipboard image to LoadFromClipboardFormat, which accepts only
 * that format with a non-null image and gives it to ImportBitmap. Copying builds the image with
 * BitmapFromGraphic through SaveToClipboardFormat.
 */
#include "view/picture_clipboard.h"

#include <QClipboard>
#include <QMimeData>

#include "imaging/common.h"
#include "platform/format.h"
#include "view/bitmap_import.h"

namespace tav {

void LoadFromClipboardFormat(TDibGraphic& Graphic, int Format, const QImage& Data) {
  // The format number goes into the message even when only the image is null, so an empty
  // clipboard reads "Unknown clipboard format, 2".
  if (Format != CF_BITMAP || Data.isNull())
    throw EInvalidGraphic(tav::Format("Unknown clipboard format, %d", Format));
  ImportBitmap(Graphic, Data);
}

QImage SaveToClipboardFormat(const TDibGraphic& Graphic, int& Format) {
  Format = CF_BITMAP;
  QImage bitmap = BitmapFromGraphic(Graphic);
  if (bitmap.isNull()) throw EQuorrantError("CopyBitmap: CreateBitmap failed");
  return bitmap;
}

bool ClipboardHasBitmap(const QClipboard& Clipboard) {
  const QMimeData* data = Clipboard.mimeData();
  return data != nullptr && data->hasImage();
}

void AssignFromClipboard(TDibGraphic& Graphic, const QClipboard& Clipboard) {
  // Frames are dropped before the load, so a failed paste still leaves the picture without its
  // frames.
  Graphic.ClearFrames();
  LoadFromClipboardFormat(Graphic, CF_BITMAP, Clipboard.image());
}

void CopyToClipboard(const TDibGraphic& Graphic, QClipboard& Clipboard) {
  int format = 0;
  Clipboard.setImage(SaveToClipboardFormat(Graphic, format));
}

}  // namespace tav
