#pragma once

#include <QImage>

#include "imaging/dib_graphic.h"

namespace tav {

/// The picture as a top-down RGB32 image of its size, palette pictures through their
/// palette; a null image for an empty picture.
QImage DibToQImage(const TDibGraphic& Graphic);

/// Replaces Graphic by a true-colour picture of Image's size and pixels, resolution 0
/// (the screen's). Alpha is dropped: callers compose over a background first. A null
/// image raises EOutOfResources like any picture of no size.
void QImageToDib(const QImage& Image, TDibGraphic& Graphic);

/// An RGB32 image of the given size filled with Color, for players and icons to draw on;
/// raises EOutOfResources when the picture limit is exceeded or memory runs out.
QImage NewCanvasImage(int Width, int Height, TRgb Color);

}  // namespace tav
