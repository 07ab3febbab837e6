#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav {

/// Called with the library's bitmap: after decoding (to read metadata) or before
/// encoding (to add metadata).
using TFreeImageBitmapEvent = std::function<void(FIBITMAP* Bitmap)>;

/// A set of image formats.
class TImageFormats {
 public:
  TImageFormats(std::initializer_list<TImageFormat> Formats) {
    for (TImageFormat f : Formats) FBits |= 1u << static_cast<unsigned>(f);
  }
  bool Contains(TImageFormat Format) const { return (FBits >> static_cast<unsigned>(Format)) & 1u; }
  static TImageFormats All() {
    return {TImageFormat::ifBlackWhite, TImageFormat::ifGray16,   TImageFormat::ifGray256,
            TImageFormat::ifColor16,    TImageFormat::ifColor256, TImageFormat::ifTrueColor};
  }

 private:
  unsigned FBits = 0;
};

/// A decoder tried when the library cannot decode a BMP, JPEG, PNG, TIFF or GIF stream.
/// It reads the whole stream from its beginning and answers whether it produced a
/// picture in Graphic.
using TFallbackDecoder = std::function<bool(TStream& Stream, TDibGraphic& Graphic)>;

/// Installs the fallback decoder (the program does so at start-up); none by default.
void SetFallbackDecoder(TFallbackDecoder Decoder);

/// Decodes picture ImageIndex (1 = first) of Fif from the stream's position into
/// Graphic, flattening transparency onto Graphic's BackgroundColor (or the file's own
/// background) and converting to one of the six image formats. Raises EInvalidGraphic
/// "Unable to load with class %s" when no picture results, Exception "Unable to convert
/// to internal bitmap format" when the decoded picture cannot be converted or the page
/// does not exist, EOutOfResources when the file claims a picture beyond the limit.
void LoadWithFreeImage(TStream& Stream, FREE_IMAGE_FORMAT Fif, int ImageIndex, int Flags, TDibGraphic& Graphic,
                       const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeConvert = {},
                       const TFreeImageBitmapEvent& AfterConvert = {});

/// The number of pages of the stream from its position; the position is kept.
int GetFreeImagePageCount(TStream& Stream, FREE_IMAGE_FORMAT Fif);

/// Encodes Graphic into the stream at its position. Formats outside AllowedFormats are
/// first converted (optimized palette, dithered) to TargetFormat. Raises EQuorrantError
/// "Unable to save with class %s" when the library refuses.
void SaveWithFreeImage(TDibGraphic& Graphic, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                       const TQuorrantProgressEvent& OnProgress, TImageFormats AllowedFormats,
                       TImageFormat TargetFormat, const TFreeImageBitmapEvent& BeforeSave = {});

/// Encodes a library bitmap the caller built into the stream at its position, without
/// progress. Raises EQuorrantError "Unable to save with class %s" (Graphic's class) when
/// Bitmap is null or the library refuses.
void SaveBitmapWithFreeImage(FIBITMAP* Bitmap, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                             const TDibGraphic& Graphic);

/// Appends Graphic, in its own format, as a new page to the multi-page file. Raises
/// EQuorrantError "Unable to save with class %s" when the file cannot be opened or
/// written.
void AppendFileWithFreeImage(TDibGraphic& Graphic, const std::string& FileName, FREE_IMAGE_FORMAT Fif, int Flags,
                             const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeSave = {});

/// The same for a multi-page file held in a stream, which is rewritten whole (through a
/// work file in the temporary folder).
void AppendStreamWithFreeImage(TDibGraphic& Graphic, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                               const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeSave = {});

/// A new library bitmap holding the picture, copied straight from its own rows, or null
/// when the library cannot allocate it. IsTiff as for DibHandleToFreeImage. Raises
/// EQuorrantError "Graphic is empty" for an empty picture.
FIBITMAP* DibGraphicToFreeImage(const TDibGraphic& Graphic, bool IsTiff);
/// The library's bitmap as a packed DIB (colour table blue, green, red, reserved).
std::vector<std::uint8_t> FreeImageToDibHandle(FIBITMAP* Bitmap);
/// A new library bitmap from a packed DIB, or null. For TIFF, a 1-bit picture's two
/// palette entries are exchanged and its pixels inverted (the picture looks the same).
FIBITMAP* DibHandleToFreeImage(const std::vector<std::uint8_t>& Dib, bool IsTiff);

/// Unloads a library bitmap when it goes out of scope.
struct TFreeImageBitmapDeleter {
  void operator()(FIBITMAP* Bitmap) const noexcept;
};
using TFreeImageBitmap = std::unique_ptr<FIBITMAP, TFreeImageBitmapDeleter>;

}  // namespace tav
