#pragma once

#include <QImage>

#include "imaging/dib_graphic.h"

class QClipboard;

namespace tav {

/// The clipboard's bitmap format, the only one pictures are exchanged in.
inline constexpr int CF_BITMAP = 2;

/// Replaces Graphic by the clipboard bitmap Data (see ImportBitmap). Any Format but
/// CF_BITMAP, or a null Data, raises EInvalidGraphic "Unknown clipboard format, %d".
void LoadFromClipboardFormat(TDibGraphic& Graphic, int Format, const QImage& Data);

/// The picture as the clipboard's bitmap: sets Format to CF_BITMAP and answers the
/// bitmap (BitmapFromGraphic). Raises EQuorrantError "CopyBitmap: CreateBitmap failed"
/// when no bitmap can be made (an empty picture).
QImage SaveToClipboardFormat(const TDibGraphic& Graphic, int& Format);

/// True when the clipboard holds a picture.
bool ClipboardHasBitmap(const QClipboard& Clipboard);

/// Assigns the clipboard's picture to Graphic: frames removed, then the clipboard load.
/// A clipboard without a picture raises "Unknown clipboard format, 2". Qt's clipboard
/// belongs to the GUI thread: call this there.
void AssignFromClipboard(TDibGraphic& Graphic, const QClipboard& Clipboard);

/// Puts the picture on the clipboard as its bitmap (GUI thread only).
void CopyToClipboard(const TDibGraphic& Graphic, QClipboard& Clipboard);

}  // namespace tav
