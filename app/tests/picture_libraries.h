#pragma once

#include <stdexcept>
#include <string>

#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "view/platform_picture_loader.h"

namespace tav::testing_support {

/// What the programs do at start-up before pictures load: the imaging library bound, the
/// formats registered, the Qt picture loader installed. Once per test program.
inline void SetUpPictureLibraries() {
  static const bool ready = [] {
    std::string error;
    if (!BindFreeImage(error)) throw std::runtime_error(error);
    RegisterStandardGraphicFormats();
    InstallPlatformPictureLoader();
    return true;
  }();
  (void)ready;
}

}  // namespace tav::testing_support
