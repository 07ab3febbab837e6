#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/container_graphic.h"
#include "platform/stream.h"

namespace tav {

/// The class of a HEIF/AVIF, WebP or JPEG XL file recognised by its signature at the
/// stream's position (kept), or null: how a picture whose name does not match its content
/// is still found once every extension has failed.
const TDibGraphicClass* ContainerClassFromContent(TStream& Stream);

/// The metadata blocks of a HEIF/AVIF, WebP or JPEG XL file in memory. False for bytes of
/// any other format; never raises for the file's content.
bool ReadContainerMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out);

}  // namespace tav
