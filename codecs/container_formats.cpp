#include "codecs/container_formats.h"

#include <span>

#include "codecs/heif/heif_graphic.h"
#include "codecs/jxl/jxl_graphic.h"
#include "codecs/webp/webp_graphic.h"

namespace tav {

namespace {

// The container formats, each with its signature test and its metadata reader.
struct TContainerFormat {
  const TDibGraphicClass& Class;
  bool (*ReadMetadata)(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out);
};

std::span<const TContainerFormat> Formats() {
  // AVIF files are read by the same decoder as HEIC; the HEIF class answers for both.
  static const TContainerFormat formats[] = {
      {DibGraphicClassOf<THeifGraphic>(), &THeifGraphic::ReadEmbeddedMetadata},
      {DibGraphicClassOf<TWebpGraphic>(), &TWebpGraphic::ReadEmbeddedMetadata},
      {DibGraphicClassOf<TJxlGraphic>(), &TJxlGraphic::ReadEmbeddedMetadata},
  };
  return formats;
}

}  // namespace

const TDibGraphicClass* ContainerClassFromContent(TStream& Stream) {
  for (const TContainerFormat& format : Formats())
    if (format.Class.CanRead(Stream)) return &format.Class;
  return nullptr;
}

bool ReadContainerMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  for (const TContainerFormat& format : Formats()) {
    Out = {};
    if (format.ReadMetadata(Data, Size, Out)) return true;
  }
  Out = {};
  return false;
}

}  // namespace tav
