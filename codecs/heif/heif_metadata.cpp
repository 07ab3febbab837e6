// The metadata blocks of a HEIF file's primary picture, read without decoding pixels.

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "codecs/heif/heif_file.h"
#include "codecs/heif/heif_graphic.h"
#include "codecs/heif/nclx_profile.h"

namespace tav {

namespace {

// Empty when the block has size zero or cannot be read, so callers treat both alike.
std::vector<std::uint8_t> MetadataBlock(const heif_image_handle* Handle, heif_item_id Id) {
  std::vector<std::uint8_t> block(heif::Heif().heif_image_handle_get_metadata_size(Handle, Id));
  if (block.empty() ||
      heif::Heif().heif_image_handle_get_metadata(Handle, Id, block.data()).code != heif_error_Ok)
    return {};
  return block;
}

// An Exif item starts with a 32-bit big-endian count of bytes to skip (after the count)
// before the TIFF header; what precedes it is usually "Exif\0\0" or nothing.
std::vector<std::uint8_t> ExifFromItem(const std::vector<std::uint8_t>& Item) {
  if (Item.size() < 4) return {};
  // Computed in 64 bits so 4 plus a huge skip cannot wrap. Example: bytes 0,0,0,6 then "Exif\0\0"
  // give start 10, and at least 18 bytes are needed to hold the 8-byte TIFF header.
  const std::uint64_t skip =
      std::uint64_t{Item[0]} << 24 | std::uint64_t{Item[1]} << 16 | std::uint64_t{Item[2]} << 8 | Item[3];
  const std::uint64_t start = 4 + skip;
  if (start + 8 > Item.size()) return {};
  const std::uint8_t* tiff = Item.data() + start;
  // Only a little- or big-endian TIFF header is accepted; anything else yields no Exif.
  if (std::memcmp(tiff, "II*\0", 4) != 0 && std::memcmp(tiff, "MM\0*", 4) != 0) return {};
  return {Item.begin() + static_cast<std::ptrdiff_t>(start), Item.end()};
}

void ReadMetadataItems(const heif_image_handle* Handle, TEmbeddedMetadata& Out) {
  const int count = heif::Heif().heif_image_handle_get_number_of_metadata_blocks(Handle, nullptr);
  if (count <= 0) return;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed =
      heif::Heif().heif_image_handle_get_list_of_metadata_block_IDs(Handle, nullptr, ids.data(), count);
  // Fewer IDs than counted, or a negative answer, shrinks the list rather than reading unfilled
  // entries.
  ids.resize(static_cast<std::size_t>(std::max(listed, 0)));
  for (heif_item_id id : ids) {
    const std::string_view type = heif::Heif().heif_image_handle_get_metadata_type(Handle, id);
    // Only the first Exif and XMP block that gives bytes is kept; a block that yields nothing
    // leaves the field empty for a later one.
    if (type == "Exif" && Out.Exif.empty()) {
      Out.Exif = ExifFromItem(MetadataBlock(Handle, id));
    } else if (type == "mime" && Out.Xmp.empty() &&
               std::string_view(heif::Heif().heif_image_handle_get_metadata_content_type(Handle, id)) ==
                   "application/rdf+xml") {
      const std::vector<std::uint8_t> xmp = MetadataBlock(Handle, id);
      Out.Xmp.assign(xmp.begin(), xmp.end());
    }
  }
}

void ReadColourProfile(const heif_image_handle* Handle, TEmbeddedMetadata& Out) {
  switch (heif::Heif().heif_image_handle_get_color_profile_type(Handle)) {
    // Both raw profile kinds are copied as they are; an unreadable one leaves Icc empty.
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      std::vector<std::uint8_t> icc(heif::Heif().heif_image_handle_get_raw_color_profile_size(Handle));
      if (!icc.empty() &&
          heif::Heif().heif_image_handle_get_raw_color_profile(Handle, icc.data()).code == heif_error_Ok)
        Out.Icc = std::move(icc);
      return;
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* found = nullptr;
      if (heif::Heif().heif_image_handle_get_nclx_color_profile(Handle, &found).code != heif_error_Ok) return;
      const heif::TNclx nclx(found);
      // sRGB code points give no profile; other code points are turned into an equivalent ICC
      // profile.
      if (nclx && !heif::NclxIsSrgb(*nclx)) Out.Icc = heif::MakeNclxIccProfile(*nclx);
      return;
    }
    default: return;
  }
}

}  // namespace

bool THeifGraphic::ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  // Cleared first so every false answer leaves Out empty.
  Out = {};
  // Without libheif no file is one libheif accepts.
  if (Data == nullptr || !heif::HasHeifBrand(Data, Size) || !heif::HeifAvailable()) return false;
  try {
    heif::TPrimaryImage primary;
    // libheif's refusal is a false answer; Heif() cannot raise here because availability was
    // checked.
    if (heif::OpenPrimaryImage(Data, Size, primary).code != heif_error_Ok) return false;
    ReadMetadataItems(primary.Handle.get(), Out);
    ReadColourProfile(primary.Handle.get(), Out);
  } catch (const std::bad_alloc&) {
    // A block too large for memory is left out; what was read stays.
  }
  // Also true after an allocation failure, since the file itself was accepted.
  return true;
}

}  // namespace tav
