#pragma once

#include <string>

#include "app/metadata/exif_data.h"
#include "caption/caption_text.h"

namespace tav {

/// What a picture's placeholders are filled from: its names and its Exif dates.
TCaptionSource CaptionSource(const std::string& TheFilename, const std::string& SourceFilename, const TExifData& Exif);

}  // namespace tav
