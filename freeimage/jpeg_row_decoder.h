#pragma once

// Colour JPEGs decoded by libjpeg straight into the picture's rows. The imaging library
// decodes into a bitmap of its own, swaps red and blue row by row and the picture then
// copies it whole; for a photo that is a second picture's memory and a third of the
// decoding time. The same libjpeg with the same settings gives the same pixels.

#include "imaging/dib_graphic.h"
#include "platform/stream.h"

namespace tav {

/// Decodes the JPEG at the stream's position into Graphic as true colour, exactly as the
/// imaging library's JPEG loader does with JPEG_ACCURATE (libjpeg's accurate integer DCT,
/// smooth chroma upsampling, its resolution from the JFIF density), when the file is one
/// it handles: 8-bit samples, three components in YCbCr or RGB. Progress is reported at
/// 0 (once the header is read), 80 and 100 as the library's loads do, and libjpeg's
/// warnings go to the thread's TJpegDamageWatch. Answers false, with the stream back at
/// its start, for any other file and for one libjpeg cannot decode, leaving both to the
/// library and its fallback; Graphic then holds nothing worth keeping. Raises EOutOfResources for a picture beyond
/// the limit, before allocating it.
bool DecodeJpegRows(TStream& Stream, TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress);

}  // namespace tav
