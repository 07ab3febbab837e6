/*
 * Gathers what a picture's caption placeholders are filled from. That is its two names, its Exif
 * dates and texts, and the printed value of every metadata key that the caption, the loaded file
 * name or the given file name mentions.
 */
#include "app/caption_source.h"

#include "app/metadata/photo_texts.h"
#include "platform/paths.h"

namespace tav {

TCaptionSource CaptionSource(const std::string& TheFilename, const std::string& SourceFilename,
                             const TPictureMetadata& Metadata, std::string_view CaptionRtf) {
  TCaptionSource source;
  source.TheFilename = TheFilename;
  source.SourceFilename = SourceFilename;
  source.DateTimeOriginal = Metadata.Exif.ValueText("Exif.Photo.DateTimeOriginal");
  source.DateTimeDigitized = Metadata.Exif.ValueText("Exif.Photo.DateTimeDigitized");
  source.Camera = CameraText(Metadata.Exif);
  source.Lens = LensText(Metadata.Exif);
  source.Exposure = ExposureText(Metadata.Exif);
  source.Gps = GpsText(Metadata.Exif);
  const std::string loadedName = ExtractFileName(TheFilename);
  const std::string sourceName = ExtractFileName(SourceFilename);
  // The caption is scanned first, then both file names. The count check fills a key named in more
  // than one of them once only, on its first mention.
  for (const std::string_view text : {CaptionRtf, std::string_view(loadedName), std::string_view(sourceName)})
    for (const std::string& key : MetadataKeys(text))
      if (source.MetadataValues.count(key) == 0) source.MetadataValues[key] = PrintedText(Metadata, key);
  return source;
}

}  // namespace tav
