/*
 * Holds a picture's IPTC records as Exiv2 keeps them, behind a private TData. TakeFrom and PutInto
 * copy the whole block to and from an image. SetDescription replaces the caption and marks the
 * block as UTF-8, first converting older unmarked texts so that the mark does not make them wrong.
 */
#include "app/metadata/iptc_data.h"

#include <exiv2/exiv2.hpp>

#include "app/metadata/description_text.h"
#include "app/metadata/metadata_values.h"
#include "platform/code_page.h"

namespace tav {

struct TIptcData::TData {
  Exiv2::IptcData Iptc;
};

TIptcData::TIptcData() : FData(std::make_unique<TData>()) {}
TIptcData::~TIptcData() = default;
TIptcData::TIptcData(const TIptcData& Other)
    : TMetadataBlock(Other), FData(std::make_unique<TData>(*Other.FData)) {}

TIptcData& TIptcData::operator=(const TIptcData& Other) {
  if (this != &Other) *FData = *Other.FData;
  return *this;
}

void TIptcData::Clear() {
  FData->Iptc.clear();
}
bool TIptcData::IsEmpty() const {
  return FData->Iptc.empty();
}
std::size_t TIptcData::Count() const {
  return FData->Iptc.count();
}
std::string TIptcData::ValueText(const std::string& Key) const {
  return FindValueText(FData->Iptc, Key);
}
std::vector<std::pair<std::string, std::string>> TIptcData::Entries() const {
  return ListEntries(FData->Iptc);
}
const Exiv2::IptcData& TIptcData::Data() const {
  return FData->Iptc;
}

void TIptcData::SetDescription(const std::string& Utf8) {
  Exiv2::IptcData& iptc = FData->Iptc;
  const Exiv2::IptcKey captionKey("Iptc.Application2.Caption");
  // Every Caption record is removed; IPTC allows repeats.
  for (auto it = iptc.findKey(captionKey); it != iptc.end(); it = iptc.findKey(captionKey)) iptc.erase(it);
  // With no new caption, the character-set record and the other texts stay as they were.
  if (Utf8.empty()) return;
  const std::string utf8Mark = "\x1b%G";
  const auto charset = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
  // A block already marked UTF-8 needs no conversion.
  if (charset == iptc.end() || charset->toString() != utf8Mark) {
    for (Exiv2::Iptcdatum& datum : iptc) {
      // Only string records are checked; records of other types stay as they are.
      if (datum.typeId() != Exiv2::string) continue;
      // Texts that are already valid UTF-8, pure ASCII included, are kept; a lone 0xE9 byte fails
      // and becomes "é".
      const std::string text = datum.toString();
      // Readers take unmarked IPTC text as Windows-1252.
      if (!IsValidUtf8(text)) datum.setValue(DecodeCodePageToUtf8(text, 1252));
    }
  }
  // Set after the conversion, so that the mark and the texts agree.
  iptc["Iptc.Envelope.CharacterSet"] = utf8Mark;
  // A 2500-byte text is cut to at most 2000 bytes, ending before any character that would be
  // split.
  iptc["Iptc.Application2.Caption"] = CutUtf8(Utf8, kMaxCaptionBytes);
}

void TIptcData::TakeFrom(Exiv2::Image& Image) {
  FData->Iptc = Image.iptcData();
}
void TIptcData::PutInto(Exiv2::Image& Image) const {
  Image.setIptcData(FData->Iptc);
}

}  // namespace tav
