#pragma once

#include <cstdint>
#include <span>

#include "imaging/dib_decoder.h"

namespace tav {

class TDibGraphic;

/// Replaces Graphic's picture by the BMP file File: the 14-byte file header ("BM"), then
/// a DIB with a header of any generation, decoded as DecodeDib describes. The pixels
/// start at bfOffBits when that lies between the end of the header (and masks) and the
/// end of the file; the colour table then holds what fits before them. A bfOffBits that
/// points into the header (writers that leave it 0) falls back to the packed layout.
/// Embedded decodes BI_JPEG and BI_PNG pixels; without it they are refused.
///
/// Raises EInvalidGraphic "Invalid bitmap: the data is shorter than a bitmap header"
/// for a file shorter than both headers, "Invalid bitmap: the file does not start with
/// BM" for anything else than a BMP file, "Invalid bitmap: the pixel data is incomplete"
/// for a bfOffBits past the end, and DecodeDib's errors.
void LoadBmpFile(TDibGraphic& Graphic, std::span<const std::uint8_t> File,
                 const TEmbeddedPictureDecoder& Embedded = {});

}  // namespace tav
