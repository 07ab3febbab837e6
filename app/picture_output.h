#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/encoded_file.h"
#include "app/metadata/picture_metadata.h"

namespace tav {

/// How saved pictures are written: the command line's safety and metadata choices. The
/// window program uses the defaults.
struct TOutputRules {
  bool NoClobber = false;  ///< an existing target is kept: the save raises EFileExists
  bool Backup = false;     ///< the replaced file is kept as NAME.EXT.orig, a hard link
  bool KeepTime = false;   ///< the output takes its source's modification time
  bool Describe = false;   ///< the caption's plain text goes into the descriptions
};

/// Metadata (the source's blocks) made to describe an upright saved picture of Width x
/// Height, with Description when one is given.
TPictureMetadata MetadataForSavedPicture(TPictureMetadata Metadata, std::uint32_t Width, std::uint32_t Height,
                                         const std::optional<std::string>& Description);

/// Writes an encoded picture to Target as every save does: Metadata (already made for the
/// saved picture) goes into JPEG, TIFF and PNG files (container formats took theirs when
/// they were encoded); then one safe write by Rules, so a failure never leaves a
/// half-written file. Of a JPEG only the markers before the coded data are rewritten; the
/// pieces are written from where they lie. Raises on failure; EFileExists when Rules keep
/// an existing target or backup.
void WritePictureFile(const TEncodedFile& Encoded, const TPictureMetadata& Metadata, const std::string& Source,
                      const std::string& Target, const TOutputRules& Rules);

/// MetadataForSavedPicture, then WritePictureFile.
void WriteSavedPicture(const TEncodedFile& Encoded, TPictureMetadata Metadata, std::uint32_t Width,
                       std::uint32_t Height, const std::optional<std::string>& Description, const std::string& Source,
                       const std::string& Target, const TOutputRules& Rules);

}  // namespace tav
