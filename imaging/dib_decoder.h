#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "imaging/dib_layout.h"

namespace tav {

class TDibGraphic;

/// Decodes a whole JPEG (Compression BI_JPEG) or PNG (BI_PNG) file into Graphic, raising
/// the codec's error when it cannot. The image model knows no JPEG or PNG decoder of its
/// own; the BMP codec supplies one.
using TEmbeddedPictureDecoder =
    std::function<void(std::uint32_t Compression, std::span<const std::uint8_t> File, TDibGraphic& Graphic)>;

/// Replaces Graphic's picture by the DIB that Layout describes: Info holds the header,
/// any masks and Layout.TableEntries colour entries at Layout.TableOffset; Pixels holds
/// the rows or the compressed data.
///
/// Palette bitmaps keep their palette (1, 4 and 8 bits; 2 bits become 4), entries the
/// pixels use beyond a short table are black and a longer table is cut to the depth.
/// Pixels that run-length data never paints take Graphic.BackgroundColor: through an
/// entry of that colour, one added when the table has room, else the picture becomes true
/// colour. 16- and 32-bit pixels become true colour, channels of any width scaled to 0..255
/// by rounding; an alpha mask (BI_BITFIELDS with a 56-byte or longer header,
/// BI_ALPHABITFIELDS) composites the pixels over BackgroundColor unless every alpha is 0.
/// The fourth byte of 32-bit BI_RGB pixels is never alpha.
///
/// Raises EInvalidGraphic with "Invalid bitmap: ..." texts for impossible or truncated
/// data and "Unsupported bitmap compression"; EQuorrantError "Unsupported bit count";
/// EOutOfResources past the picture limit; whatever Embedded raises. Graphic keeps its
/// picture when the header is refused.
void DecodeDib(TDibGraphic& Graphic, const TDibLayout& Layout, std::span<const std::uint8_t> Info,
               std::span<const std::uint8_t> Pixels, const TEmbeddedPictureDecoder& Embedded = {});

}  // namespace tav
