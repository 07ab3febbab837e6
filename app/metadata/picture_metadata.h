#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/metadata/exif_data.h"
#include "app/metadata/icc_profile.h"
#include "app/metadata/iptc_data.h"
#include "app/metadata/jpeg_comment.h"
#include "app/metadata/metadata_file.h"
#include "app/metadata/png_color_chunks.h"
#include "app/metadata/xmp_data.h"
#include "codecs/container_graphic.h"

namespace tav {

/// Every metadata block of a picture, read together from the source's bytes and written
/// together into the saved file: Exif, IPTC, XMP, the colour profile and the JPEG comment,
/// and a PNG's colour chunks.
/// A plain value: copies are independent, and different threads may use different objects.
class TPictureMetadata {
 public:
  TExifData Exif;
  TIptcData Iptc;
  TXmpData Xmp;
  TIccProfile Icc;
  TJpegComment Comment;
  TPngColorChunks PngColor;

  /// Reads every block of a JPEG, PSD or TIFF file in memory with one parse, replacing
  /// the content; of a PNG, its colour chunks; of a camera raw file, what the library
  /// reads of it; of a HEIF/AVIF, WebP or JPEG XL file, its Exif, XMP and colour profile.
  /// Another format, or metadata that cannot be parsed, empties the blocks; it never
  /// raises for the file's content. The bytes are not kept.
  void LoadFromBytes(const std::uint8_t* Data, std::size_t Size);
  /// Empties every block.
  void Clear();
  /// True when every block is empty.
  bool IsEmpty() const;

  /// Exif and XMP describe an upright picture of Width x Height without the old preview
  /// (TExifData::PrepareForSavedPicture and TXmpData::PrepareForSavedPicture).
  void PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height);
  /// The caption as the picture's description in every block that has one, so photo
  /// managers find it and no field disagrees with another: XMP dc:description (the one
  /// x-default entry), Exif ImageDescription (only plain printable ASCII, else removed),
  /// IPTC Caption in UTF-8 with the UTF-8 character-set record (cut to 2000 bytes at a
  /// character boundary, the standard's limit; XMP and Exif keep the whole text). Blocks
  /// that were empty are created; an empty Utf8 removes the description everywhere.
  void SetDescription(const std::string& Utf8);

  /// The Exif, XMP and colour-profile blocks as a HEIF/AVIF, WebP or JPEG XL encoder
  /// writes them into its file (such files carry no IPTC block or comment). Raises
  /// EMetadataError when a block cannot be encoded.
  TEmbeddedMetadata Embedded() const;

  /// Writes every block into an encoded JPEG, PSD or TIFF in memory, with one parse and
  /// one copy; an empty block removes the file's own. Into an encoded PNG go the source
  /// PNG's colour chunks, or else the colour profile as an iCCP chunk (TPngColorChunks).
  /// Does nothing when every block is empty or the format cannot hold metadata (BMP,
  /// ...). Raises EMetadataError when the blocks cannot be written, leaving Encoded as it
  /// was.
  void WriteTo(std::vector<std::uint8_t>& Encoded) const;
  /// What WriteTo makes of Encoded, without touching it: the bytes that take the place of
  /// its start (of a JPEG, only the markers before the coded data). Raises as WriteTo.
  TRewrittenStart Rewrite(std::span<const std::uint8_t> Encoded) const;
};

}  // namespace tav
