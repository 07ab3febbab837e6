/*
 * Keeps a picture's embedded colour profile as raw bytes. TakeFrom copies them out of the opened
 * image, and PutInto writes them into JPEG and TIFF images or clears the profile there. The block
 * shows up as one entry, "Icc.Profile", whose value is the size.
 */
#include "app/metadata/icc_profile.h"

#include <exiv2/exiv2.hpp>

namespace tav {
namespace {

constexpr const char* kProfileKey = "Icc.Profile";

}  // namespace

TIccProfile::TIccProfile() = default;
TIccProfile::~TIccProfile() = default;
TIccProfile::TIccProfile(const TIccProfile& Other) = default;
TIccProfile& TIccProfile::operator=(const TIccProfile& Other) = default;

void TIccProfile::Clear() {
  FBytes.clear();
}
bool TIccProfile::IsEmpty() const {
  return FBytes.empty();
}
std::size_t TIccProfile::Count() const {
  return FBytes.empty() ? 0 : 1;
}
std::string TIccProfile::ValueText(const std::string& Key) const {
  if (Key != kProfileKey || FBytes.empty()) return {};
  // A 3144-byte profile reads "3144 bytes"; any other key gives an empty text.
  return std::to_string(FBytes.size()) + " bytes";
}
std::vector<std::pair<std::string, std::string>> TIccProfile::Entries() const {
  if (FBytes.empty()) return {};
  return {{kProfileKey, ValueText(kProfileKey)}};
}
const std::vector<std::uint8_t>& TIccProfile::Bytes() const {
  return FBytes;
}

void TIccProfile::TakeFrom(Exiv2::Image& Image) {
  const Exiv2::DataBuf* profile = Image.iccProfile();
  // A missing or empty buffer clears the bytes, so no profile from an earlier load lingers.
  if (profile == nullptr || profile->pData_ == nullptr || profile->size_ <= 0) {
    FBytes.clear();
    return;
  }
  FBytes.assign(profile->pData_, profile->pData_ + profile->size_);
}

void TIccProfile::PutInto(Exiv2::Image& Image) const {
  const int type = Image.imageType();
  // Other types are left untouched, neither written nor cleared.
  if (type != Exiv2::ImageType::jpeg && type != Exiv2::ImageType::tiff) return;
  if (FBytes.empty()) {
    // An empty block removes the image's existing profile.
    Image.clearIccProfile();
    return;
  }
  Exiv2::DataBuf profile(FBytes.data(), static_cast<long>(FBytes.size()));
  // Unchecked: a profile whose header disagrees with its size is still the photo's own.
  Image.setIccProfile(profile, false);
}

}  // namespace tav
