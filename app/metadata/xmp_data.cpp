#include "app/metadata/xmp_data.h"

#include <exiv2/exiv2.hpp>

#include "app/metadata/metadata_values.h"

namespace tav {

struct TXmpData::TData {
  Exiv2::XmpData Xmp;
  // The file's packet as it came; empty once the block was changed.
  std::string Packet;
  bool Modified = false;
};

TXmpData::TXmpData() : FData(std::make_unique<TData>()) {}
TXmpData::~TXmpData() = default;
TXmpData::TXmpData(const TXmpData& Other) : TMetadataBlock(Other), FData(std::make_unique<TData>(*Other.FData)) {}

TXmpData& TXmpData::operator=(const TXmpData& Other) {
  if (this != &Other) *FData = *Other.FData;
  return *this;
}

void TXmpData::Clear() {
  FData->Xmp.clear();
  FData->Packet.clear();
  FData->Modified = false;
}

bool TXmpData::IsEmpty() const {
  return FData->Xmp.empty() && FData->Packet.empty();
}
std::size_t TXmpData::Count() const {
  return static_cast<std::size_t>(FData->Xmp.count());
}
std::string TXmpData::ValueText(const std::string& Key) const {
  return FindValueText(FData->Xmp, Key);
}
std::vector<std::pair<std::string, std::string>> TXmpData::Entries() const {
  return ListEntries(FData->Xmp);
}
const Exiv2::XmpData& TXmpData::Data() const {
  return FData->Xmp;
}
bool TXmpData::IsModified() const {
  return FData->Modified;
}

void TXmpData::PrepareForSavedPicture(std::uint32_t Width, std::uint32_t Height) {
  Exiv2::XmpData& xmp = FData->Xmp;
  bool changed = false;
  const auto setWherePresent = [&](const char* Key, const std::string& Value) {
    for (auto it = xmp.begin(); it != xmp.end(); ++it) {
      if (it->key() != Key || it->toString() == Value) continue;
      it->setValue(Value);
      changed = true;
    }
  };
  setWherePresent("Xmp.tiff.Orientation", "1");
  setWherePresent("Xmp.exif.PixelXDimension", std::to_string(Width));
  setWherePresent("Xmp.exif.PixelYDimension", std::to_string(Height));
  setWherePresent("Xmp.tiff.ImageWidth", std::to_string(Width));
  setWherePresent("Xmp.tiff.ImageLength", std::to_string(Height));
  // The preview is a structure: the array and every field of its items.
  const std::string thumbnails = "Xmp.xmp.Thumbnails";
  for (auto it = xmp.begin(); it != xmp.end();) {
    const std::string key = it->key();
    if (key == thumbnails || key.starts_with(thumbnails + "[")) {
      it = xmp.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) {
    FData->Modified = true;
    FData->Packet.clear();
  }
}

void TXmpData::SetDescription(const std::string& Utf8) {
  Exiv2::XmpData& xmp = FData->Xmp;
  const std::string key = "Xmp.dc.description";
  for (auto it = xmp.begin(); it != xmp.end();) {
    if (it->key() == key || it->key().starts_with(key + "[")) {
      it = xmp.erase(it);
    } else {
      ++it;
    }
  }
  if (!Utf8.empty()) {
    // Filled directly: read() would take a text starting with lang="..." as a language.
    Exiv2::LangAltValue value;
    value.value_["x-default"] = Utf8;
    xmp.add(Exiv2::XmpKey(key), &value);
  }
  FData->Modified = true;
  FData->Packet.clear();
}

void TXmpData::TakeFrom(Exiv2::Image& Image) {
  const Exiv2::Image& image = Image;
  // The const accessor: the other one serialises the parsed properties into the packet first.
  FData->Packet = image.xmpPacket();
  // A TIFF's packet stays with the parsed properties only.
  if (FData->Packet.empty()) FData->Packet = image.xmpData().xmpPacket();
  FData->Xmp = image.xmpData();
  FData->Modified = false;
}

void TXmpData::PutInto(Exiv2::Image& Image) const {
  if (FData->Modified) {
    // Serialised anew from the properties, for every format.
    Exiv2::XmpData xmp = FData->Xmp;
    xmp.usePacket(false);
    Image.setXmpData(xmp);
    return;
  }
  // JPEG and PSD write the image's packet, TIFF the packet inside the properties.
  Exiv2::XmpData xmp = FData->Xmp;
  xmp.setPacket(FData->Packet);
  xmp.usePacket(true);
  Image.setXmpData(xmp);
  Image.writeXmpFromPacket(true);
  Image.xmpPacket() = FData->Packet;
}

}  // namespace tav
