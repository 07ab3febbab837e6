#include "codecs/container_formats.h"

namespace tav {

const TDibGraphicClass* ContainerClassFromContent(TStream& Stream) {
  (void)Stream;
  return nullptr;
}

bool ReadContainerMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  (void)Data;
  (void)Size;
  Out = {};
  return false;
}

}  // namespace tav
