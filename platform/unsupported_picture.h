#pragma once

#include "platform/exceptions.h"

namespace tav {

/// A picture its decoder recognises but cannot decode; the text says what it is ("12-bit
/// JPEG pictures are not supported"), so the command line can tell the user instead of
/// calling the file unreadable.
class EUnsupportedPicture : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

}  // namespace tav
