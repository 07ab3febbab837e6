#pragma once

// Reading and writing blocks through the metadata library: one parse of a file hands its
// metadata to any number of blocks, one write puts any number of blocks into a file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/metadata/metadata_block.h"
#include "codecs/container_graphic.h"

namespace tav {

/// What a metadata write makes of a file: Bytes take the place of the file's first
/// Replaced bytes, and the rest of the file follows unchanged.
struct TRewrittenStart {
  std::vector<std::uint8_t> Bytes;
  std::size_t Replaced = 0;

  /// Makes Encoded the rewritten file.
  void ApplyTo(std::vector<std::uint8_t>& Encoded) && {
    if (Replaced == 0) return;
    Bytes.insert(Bytes.end(), Encoded.begin() + static_cast<std::ptrdiff_t>(Replaced), Encoded.end());
    Encoded.swap(Bytes);
  }
};

class TMetadataFile {
 public:
  /// What a write does with a file of a format that cannot hold metadata.
  enum class TOtherFormat { Refuse, LeaveAlone };

  /// Gives every block the metadata of the file in memory, from one parse; a format
  /// without metadata or damaged metadata empties them all.
  static void LoadFromBytes(const std::uint8_t* Data, std::size_t Size, std::span<TMetadataBlock* const> Blocks);
  /// As LoadFromBytes for a file; raises EFOpenError when it cannot be opened.
  static void LoadFromGraphic(const std::string& FileName, std::span<TMetadataBlock* const> Blocks);
  /// Gives every block the metadata a container file (HEIF, WebP, JPEG XL) keeps as
  /// bytes; blocks such files do not carry (IPTC, the JPEG comment) and blocks that cannot
  /// be parsed are emptied.
  static void LoadFromEmbedded(const TEmbeddedMetadata& Embedded, std::span<TMetadataBlock* const> Blocks);
  /// The Exif, XMP and colour-profile blocks among Blocks as such a container takes them;
  /// the others are not carried. Raises EMetadataError when a block cannot be encoded.
  static TEmbeddedMetadata Embed(std::span<const TMetadataBlock* const> Blocks);
  /// Puts every block into the encoded file, from one parse and one copy. Another format
  /// raises EUnsupportedGraphicFormat or is left alone, as Other says; a failure raises
  /// EMetadataError with Encoded as it was.
  static void Write(std::vector<std::uint8_t>& Encoded, std::span<const TMetadataBlock* const> Blocks,
                    TOtherFormat Other);
  /// As Write, without touching Encoded: of a JPEG only the markers before its first scan
  /// are rewritten (the coded data, most of the file, follows them unchanged); other
  /// files are rewritten whole. A format left alone gives nothing replaced.
  static TRewrittenStart Rewrite(std::span<const std::uint8_t> Encoded,
                                 std::span<const TMetadataBlock* const> Blocks, TOtherFormat Other);
};

}  // namespace tav
