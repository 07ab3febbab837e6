#pragma once

#include <QImage>

#include "imaging/dib_graphic.h"

namespace tav {

/// Replaces Graphic's picture by a copy of Bitmap, as the import of a platform bitmap
/// does: 16- and 32-bit sources (every direct-colour QImage) become ifTrueColor; indexed
/// and one-bit sources keep their palette, with the format from the palette's size (2
/// colours or fewer ifBlackWhite, 16 or fewer ifColor16, else ifColor256; a grey palette
/// stays a colour format); 8-bit grey sources become ifColor256 with a grey ramp.
/// Transparent pixels and palette entries are composited over Graphic's BackgroundColor.
/// The resolution is the bitmap's, 96 dpi when it has none. Frames are left alone.
/// A null bitmap raises EInvalidGraphic "Invalid bitmap"; the picture is then unchanged.
void ImportBitmap(TDibGraphic& Graphic, const QImage& Bitmap);

/// The assignment of a platform bitmap to a picture: removes the frames, imports the
/// bitmap and, for a palette bitmap, keeps its palette as the picture's palette handle.
void AssignFromBitmap(TDibGraphic& Graphic, const QImage& Bitmap);

/// The picture as a platform bitmap, nothing lost: ifBlackWhite as Format_Mono, the
/// other palette formats as Format_Indexed8 with their palette, true colour as
/// Format_RGB32; resolution kept. An empty picture gives a null image.
QImage BitmapFromGraphic(const TDibGraphic& Graphic);

}  // namespace tav
