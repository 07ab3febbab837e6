#pragma once

#include <cstdint>
#include <memory>

#include "app/metadata/metadata_block.h"

namespace Exiv2 {
class ExifData;
}

namespace tav {

/// The Exif block of a picture. The TIFF tags that hold other blocks (XMLPacket,
/// IPTCNAA, InterColorProfile) are not part of it: TXmpData, TIptcData and TIccProfile
/// carry them, and a JPEG would otherwise get a second copy inside its Exif.
class TExifData : public TMetadataBlock {
 public:
  TExifData();
  ~TExifData() override;
  TExifData(const TExifData& Other);
  TExifData& operator=(const TExifData& Other);

  void Clear() override;
  bool IsEmpty() const override;
  std::size_t Count() const override;
  std::string ValueText(const std::string& Key) const override;
  std::vector<std::pair<std::string, std::string>> Entries() const override;
  /// The entries as the metadata library holds them, for reading what it interprets.
  const Exiv2::ExifData& Data() const;
  /// True when the block holds an embedded preview picture.
  bool HasThumbnail() const;

  /// Makes the block describe a saved picture of Width x Height that was turned upright
  /// and captioned: Orientation becomes 1 (when present), PixelXDimension and
  /// PixelYDimension give the size, ImageWidth and ImageLength too where present, and the
  /// embedded preview is removed, since it shows the picture without its caption. An
  /// empty block stays empty.
  void PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height);
  /// Removes what a camera raw file's Exif says of the sensor data rather than of the
  /// photo: the first directory's picture-structure tags (sizes, samples, compression,
  /// strips, tiles), its colour-filter and DNG tags, and the sub-images holding the raw
  /// data and previews. Make, model, dates, exposure, GPS and maker notes stay.
  void DropRawPictureTags();

  /// Exif.Image.ImageDescription becomes Utf8 when that is plain printable ASCII (line
  /// breaks allowed), the only text the ASCII field holds without readers guessing a code
  /// page; any other text, or an empty one, removes the field, so that it cannot
  /// disagree with the other blocks.
  void SetDescription(const std::string& Utf8);

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace tav
