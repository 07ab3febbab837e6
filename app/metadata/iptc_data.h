#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/metadata/metadata_block.h"

namespace Exiv2 {
class IptcData;
}

namespace tav {

/// The IPTC block of a picture (in JPEG and PSD files inside the Photoshop resources).
class TIptcData : public TMetadataBlock {
 public:
  TIptcData();
  ~TIptcData() override;
  TIptcData(const TIptcData& Other);
  TIptcData& operator=(const TIptcData& Other);

  void Clear() override;
  bool IsEmpty() const override;
  std::size_t Count() const override;
  std::string ValueText(const std::string& Key) const override;
  std::vector<std::pair<std::string, std::string>> Entries() const override;
  /// The entries as the metadata library holds them, for reading what it interprets.
  const Exiv2::IptcData& Data() const;

  /// The longest caption the IPTC standard allows, in bytes.
  static constexpr std::size_t kMaxCaptionBytes = 2000;
  /// Iptc.Application2.Caption becomes Utf8, cut to kMaxCaptionBytes at a character
  /// boundary (the XMP and Exif blocks keep the whole text), and the character-set record
  /// Iptc.Envelope.CharacterSet says UTF-8 (ESC % G). Texts of the block that were in
  /// another character set (not UTF-8 and not marked as such) are converted from
  /// Windows-1252, what readers assume without the record, so that the record does not
  /// make them wrong. An empty Utf8 removes the caption.
  void SetDescription(const std::string& Utf8);

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace tav
