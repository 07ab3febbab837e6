#pragma once

#include <memory>

#include "app/metadata/metadata_block.h"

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

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace tav
