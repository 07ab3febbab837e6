#include "app/metadata/iptc_data.h"

#include <exiv2/exiv2.hpp>

#include "app/metadata/metadata_values.h"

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

void TIptcData::TakeFrom(Exiv2::Image& Image) {
  FData->Iptc = Image.iptcData();
}
void TIptcData::PutInto(Exiv2::Image& Image) const {
  Image.setIptcData(FData->Iptc);
}

}  // namespace tav
