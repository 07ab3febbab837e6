/*
 * Holds a picture's Exif entries and the byte order they came with, behind a private TData.
 * TakeFrom fills it from an opened image, leaving out the XMP, IPTC and colour-profile tags that
 * other blocks carry. SetDescription, PrepareForSavedPicture and DropRawPictureTags edit the
 * entries in place. PutInto hands them back and passes on the stored byte order only to an image
 * that has none of its own.
 */
#include "app/metadata/exif_data.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <iterator>

#include "app/metadata/description_text.h"
#include "app/metadata/metadata_values.h"

namespace tav {

// Separate from the header so that Exiv2 types stay out of it; copies of TExifData copy this whole
// struct.
struct TExifData::TData {
  Exiv2::ExifData Exif;
  // The byte order of the file the block came from, kept for a file that has none yet.
  Exiv2::ByteOrder Order = Exiv2::invalidByteOrder;
};

TExifData::TExifData() : FData(std::make_unique<TData>()) {}
TExifData::~TExifData() = default;
TExifData::TExifData(const TExifData& Other)
    : TMetadataBlock(Other), FData(std::make_unique<TData>(*Other.FData)) {}

TExifData& TExifData::operator=(const TExifData& Other) {
  // Replaces the held entries and byte order with a copy of the other's; self-assignment leaves
  // them as they are.
  if (this != &Other) *FData = *Other.FData;
  return *this;
}

// The byte order is reset too, so a later PutInto imposes no order from an earlier load.
void TExifData::Clear() {
  FData->Exif.clear();
  FData->Order = Exiv2::invalidByteOrder;
}

bool TExifData::IsEmpty() const {
  return FData->Exif.empty();
}
std::size_t TExifData::Count() const {
  return FData->Exif.count();
}
std::string TExifData::ValueText(const std::string& Key) const {
  return FindValueText(FData->Exif, Key);
}
std::vector<std::pair<std::string, std::string>> TExifData::Entries() const {
  return ListEntries(FData->Exif);
}
const Exiv2::ExifData& TExifData::Data() const {
  return FData->Exif;
}

bool TExifData::HasThumbnail() const {
  const Exiv2::ExifData& exif = FData->Exif;
  // A preview is stored either as one JPEG stream or as strips, so either key counts.
  return exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.JPEGInterchangeFormat")) != exif.end() ||
         exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.StripOffsets")) != exif.end();
}

void TExifData::PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height) {
  Exiv2::ExifData& exif = FData->Exif;
  if (exif.empty()) return;
  // Only existing keys change, and the stored type follows Value's type, so a uint16_t writes
  // SHORT.
  const auto setWherePresent = [&exif](const char* Key, auto Value) {
    const auto it = exif.findKey(Exiv2::ExifKey(Key));
    if (it != exif.end()) *it = Value;
  };
  setWherePresent("Exif.Image.Orientation", std::uint16_t{1});
  // Sizes are stored as LONG: a SHORT could not hold sizes past 65535.
  setWherePresent("Exif.Image.ImageWidth", Width);
  setWherePresent("Exif.Image.ImageLength", Height);
  // operator[] adds these two when missing, unlike setWherePresent above.
  exif["Exif.Photo.PixelXDimension"] = Width;
  exif["Exif.Photo.PixelYDimension"] = Height;
  // The preview shows the picture as it was before it was turned and captioned.
  Exiv2::ExifThumb(exif).erase();
}

void TExifData::DropRawPictureTags() {
  // Picture structure of TIFF's first directory (Orientation, resolution and YCbCr
  // positioning describe the photo and stay).
  static constexpr std::uint16_t kStructure[] = {254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 273, 277,
                                                 278, 279, 280, 281, 284, 317, 320, 322, 323, 324, 325, 330, 338,
                                                 339, 340, 341, 512, 513, 514, 515, 517, 518, 519, 520, 521, 529, 530};
  // Whole SubImage and SubThumb groups go; any group other than Image is kept, so Exif.Photo
  // entries return false here.
  const auto isRawTag = [](const Exiv2::Exifdatum& Datum) {
    const std::string group = Datum.groupName();
    if (group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0) return true;
    if (group != "Image") return false;
    const std::uint16_t tag = Datum.tag();
    // Colour-filter pattern (33421, 33422) and the DNG tags (50706 onwards).
    return tag == 33421 || tag == 33422 || tag >= 50706 ||
           std::find(std::begin(kStructure), std::end(kStructure), tag) != std::end(kStructure);
  };
  Exiv2::ExifData& exif = FData->Exif;
  // erase returns the next iterator, which keeps the loop valid while removing.
  for (auto it = exif.begin(); it != exif.end();) it = isRawTag(*it) ? exif.erase(it) : std::next(it);
}

void TExifData::SetDescription(const std::string& Utf8) {
  Exiv2::ExifData& exif = FData->Exif;
  const Exiv2::ExifKey key("Exif.Image.ImageDescription");
  // Searches again after each erase, so every duplicate of the field is removed, not just the
  // first.
  for (auto it = exif.findKey(key); it != exif.end(); it = exif.findKey(key)) exif.erase(it);
  // For example "Café" fails IsPlainAscii, so the field stays removed.
  if (!Utf8.empty() && IsPlainAscii(Utf8)) exif["Exif.Image.ImageDescription"] = Utf8;
}

void TExifData::TakeFrom(Exiv2::Image& Image) {
  FData->Exif = Image.exifData();
  FData->Order = Image.byteOrder();
  // These tags are carried by TXmpData, TIptcData and TIccProfile; every copy is erased, as in
  // SetDescription.
  for (const char* key : {"Exif.Image.XMLPacket", "Exif.Image.IPTCNAA", "Exif.Image.InterColorProfile"}) {
    const Exiv2::ExifKey other(key);
    for (auto it = FData->Exif.findKey(other); it != FData->Exif.end(); it = FData->Exif.findKey(other))
      FData->Exif.erase(it);
  }
}

void TExifData::PutInto(Exiv2::Image& Image) const {
  // The image's own byte order wins; the stored one only fills a gap.
  if (Image.byteOrder() == Exiv2::invalidByteOrder && FData->Order != Exiv2::invalidByteOrder)
    Image.setByteOrder(FData->Order);
  Image.setExifData(FData->Exif);
}

}  // namespace tav
