#pragma once

#include <QImage>
#include <cstdint>
#include <span>

namespace tav::metafile {

/// The bitmap of a record as an RGB32 image, or a null image when it cannot be decoded
/// (the record is then skipped). Info holds the BITMAPINFO (header, masks, colour table),
/// Bits the rows.
QImage DecodeDib(std::span<const std::uint8_t> Info, std::span<const std::uint8_t> Bits);
/// The same for a packed DIB, header and rows in one block.
QImage DecodePackedDib(std::span<const std::uint8_t> Dib);
/// A device-dependent bitmap of old WMF records (header of 10 bytes, then top-down rows of
/// WidthBytes): 1 (black and white), 24 and 32 bits per pixel; others give a null image.
QImage DecodeBitmap16(std::span<const std::uint8_t> Bitmap);

}  // namespace tav::metafile
