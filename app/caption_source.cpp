#include "app/caption_source.h"

namespace tav {

TCaptionSource CaptionSource(const std::string& TheFilename, const std::string& SourceFilename, const TExifData& Exif) {
  TCaptionSource source;
  source.TheFilename = TheFilename;
  source.SourceFilename = SourceFilename;
  source.DateTimeOriginal = Exif.ValueText("Exif.Photo.DateTimeOriginal");
  source.DateTimeDigitized = Exif.ValueText("Exif.Photo.DateTimeDigitized");
  return source;
}

}  // namespace tav
