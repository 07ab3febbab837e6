#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/metadata/metadata_block.h"

namespace Exiv2 {
class XmpData;
}

namespace tav {

/// The XMP block of a picture. It keeps the file's own packet: while nothing is changed
/// the packet is written back byte for byte (padding, formatting and properties the
/// library does not know included), and a packet the library cannot parse is carried
/// over as it is. Once something is changed, the block is written anew from the parsed
/// properties (for a packet that could not be parsed, only what was set).
class TXmpData : public TMetadataBlock {
 public:
  TXmpData();
  ~TXmpData() override;
  TXmpData(const TXmpData& Other);
  TXmpData& operator=(const TXmpData& Other);

  void Clear() override;
  /// False for a packet that could not be parsed: it is still written.
  bool IsEmpty() const override;
  /// The parsed properties (a language alternative or a list counts once).
  std::size_t Count() const override;
  /// Keys are the library's: "Xmp.dc.description", "Xmp.tiff.Orientation", "Xmp.dc.subject".
  std::string ValueText(const std::string& Key) const override;
  std::vector<std::pair<std::string, std::string>> Entries() const override;
  /// The entries as the metadata library holds them, for reading what it interprets.
  const Exiv2::XmpData& Data() const;
  /// True when the packet will be written anew rather than as it came.
  bool IsModified() const;

  /// Makes the block describe an upright saved picture of Width x Height, as
  /// TExifData::PrepareForSavedPicture does: tiff:Orientation becomes 1 and
  /// exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth and tiff:ImageLength
  /// give the size, each where present; an embedded xmp:Thumbnails preview (the picture
  /// without its caption) is removed. The packet stays as it came when nothing differs.
  void PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height);
  /// dc:description becomes Utf8 as its one x-default entry (other languages removed);
  /// an empty Utf8 removes dc:description.
  void SetDescription(const std::string& Utf8);

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace tav
