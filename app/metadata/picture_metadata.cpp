/*
 * Reads and writes a picture's metadata blocks as one set. Loading tries the container formats
 * first, else one library parse fills every block while the PNG colour chunks read the same bytes.
 * Writing computes a rewritten file start without touching the input, then WriteTo applies it.
 */
#include "app/metadata/picture_metadata.h"

#include <algorithm>
#include <array>

#include "app/metadata/metadata_file.h"
#include "codecs/container_formats.h"

namespace tav {

void TPictureMetadata::LoadFromBytes(const std::uint8_t* Data, std::size_t Size) {
  const std::array<TMetadataBlock*, 5> blocks{&Exif, &Iptc, &Xmp, &Icc, &Comment};
  TEmbeddedMetadata embedded;
  if (ReadContainerMetadata(Data, Size, embedded)) {
    TMetadataFile::LoadFromEmbedded(embedded, blocks);
    // The container path carries no PNG chunks; clearing them keeps a previous load's chunks out
    // of this picture.
    PngColor.Clear();
    return;
  }
  TMetadataFile::LoadFromBytes(Data, Size, blocks);
  PngColor.LoadFromBytes(Data, Size);
}

TEmbeddedMetadata TPictureMetadata::Embedded() const {
  const std::array<const TMetadataBlock*, 3> blocks{&Exif, &Xmp, &Icc};
  return TMetadataFile::Embed(blocks);
}

void TPictureMetadata::Clear() {
  Exif.Clear();
  Iptc.Clear();
  Xmp.Clear();
  Icc.Clear();
  Comment.Clear();
  PngColor.Clear();
}

bool TPictureMetadata::IsEmpty() const {
  return Exif.IsEmpty() && Iptc.IsEmpty() && Xmp.IsEmpty() && Icc.IsEmpty() && Comment.IsEmpty() &&
         PngColor.IsEmpty();
}

void TPictureMetadata::PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height) {
  Exif.PrepareForSavedPicture(Width, Height);
  Xmp.PrepareForSavedPicture(Width, Height);
}

void TPictureMetadata::SetDescription(const std::string& Utf8) {
  Xmp.SetDescription(Utf8);
  Exif.SetDescription(Utf8);
  Iptc.SetDescription(Utf8);
}

// Rewrite only reads Encoded, so if it raises, Encoded stays unchanged.
void TPictureMetadata::WriteTo(std::vector<std::uint8_t>& Encoded) const {
  Rewrite(Encoded).ApplyTo(Encoded);
}

TRewrittenStart TPictureMetadata::Rewrite(std::span<const std::uint8_t> Encoded) const {
  const std::array<const TMetadataBlock*, 5> blocks{&Exif, &Iptc, &Xmp, &Icc, &Comment};
  // Empty blocks are written too: a file that already holds the source's segments (a
  // lossless copy) must not keep a description or block this object removed.
  TRewrittenStart start;
  // With every block empty, start keeps Replaced 0, and ApplyTo then leaves the file alone.
  if (!std::all_of(blocks.begin(), blocks.end(), [](const TMetadataBlock* B) { return B->IsEmpty(); }))
    start = TMetadataFile::Rewrite(Encoded, blocks, TMetadataFile::TOtherFormat::LeaveAlone);
  if (PngColor.WritesInto(Encoded.data(), Encoded.size(), Icc.Bytes())) {
    // The colour chunks go into the whole file.
    std::vector<std::uint8_t> whole(Encoded.begin(), Encoded.end());
    PngColor.WriteTo(whole, Icc.Bytes());
    // Replaced equals the whole size, so ApplyTo appends nothing after the new bytes, and start is
    // dropped.
    return {std::move(whole), Encoded.size()};
  }
  return start;
}

}  // namespace tav
