#pragma once

#include <cstdint>
#include <vector>

#include "app/metadata/metadata_block.h"

namespace tav {

/// The embedded colour profile of a picture: APP2 segments in a JPEG, tag 34675 in a
/// TIFF. Carried byte for byte; the library reads none from PSD files and writes none
/// into them. Writing it into a JPEG that already has a profile replaces that one (the
/// library drops the file's profile segments), so the file ends with one profile.
class TIccProfile : public TMetadataBlock {
 public:
  TIccProfile();
  ~TIccProfile() override;
  TIccProfile(const TIccProfile& Other);
  TIccProfile& operator=(const TIccProfile& Other);

  void Clear() override;
  bool IsEmpty() const override;
  /// 1 with a profile, 0 without.
  std::size_t Count() const override;
  /// "Icc.Profile": the profile's size ("3144 bytes").
  std::string ValueText(const std::string& Key) const override;
  std::vector<std::pair<std::string, std::string>> Entries() const override;
  /// The profile as it is stored.
  const std::vector<std::uint8_t>& Bytes() const;

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  std::vector<std::uint8_t> FBytes;
};

}  // namespace tav
