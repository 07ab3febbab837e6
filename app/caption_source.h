#pragma once

#include <string>
#include <string_view>

#include "app/metadata/picture_metadata.h"
#include "caption/caption_text.h"

namespace tav {

/// What a picture's placeholders are filled from: its names, its Exif dates and the
/// metadata texts, "%[Key]" entries only for the keys CaptionRtf names (and a file name,
/// which "%name" brings in before the keys are filled).
TCaptionSource CaptionSource(const std::string& TheFilename, const std::string& SourceFilename,
                             const TPictureMetadata& Metadata, std::string_view CaptionRtf);

}  // namespace tav
