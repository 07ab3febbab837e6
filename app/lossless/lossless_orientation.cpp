/*
 * Turns a JPEG upright by its Exif orientation with libjpeg-turbo's lossless transform, which
 * moves DCT blocks instead of decoding them. TurnFor picks the operation and TurnUprightLosslessly
 * runs it with a transform handle, copying the library-owned output into a vector.
 */
#include "app/lossless/lossless_orientation.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/lossless/lossless_jpeg.h"

namespace tav {

namespace {

// What brings a photo stored with Exif Orientation N upright.
int TurnFor(int Orientation) {
  // Orientation 1, and any value outside 2 to 8, maps to no operation, so the image is passed
  // through untransformed.
  switch (Orientation) {
    case 2: return TJXOP_HFLIP;
    case 3: return TJXOP_ROT180;
    case 4: return TJXOP_VFLIP;
    case 5: return TJXOP_TRANSPOSE;
    case 6: return TJXOP_ROT90;
    case 7: return TJXOP_TRANSVERSE;
    case 8: return TJXOP_ROT270;
    default: return TJXOP_NONE;
  }
}

}  // namespace

std::vector<std::uint8_t> TurnUprightLosslessly(const std::uint8_t* Data, std::size_t Size, int Orientation,
                                                bool Progressive) {
  // The deleter calls tjDestroy on every exit, including the throw below.
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitTransform(), tjDestroy);
  // With no handle to ask, the error text comes from the library's global error.
  if (!handle) throw std::runtime_error(tjGetErrorStr2(nullptr));
  tjtransform transform{};
  transform.op = TurnFor(Orientation);
  // Perfect only: an edge MCU that is partial would otherwise be dropped or garbled.
  transform.options = TJXOPT_PERFECT | (Progressive ? TJXOPT_PROGRESSIVE : 0);
  unsigned char* turned = nullptr;
  unsigned long turnedSize = 0;
  // One transform, no flags; the library allocates the output buffer and reports its size.
  if (tjTransform(handle.get(), Data, static_cast<unsigned long>(Size), 1, &turned, &turnedSize, &transform, 0) != 0) {
    // The buffer may have been allocated before the failure, so it is freed before raising.
    tjFree(turned);
    throw ELosslessRefusal("Exif orientation " + std::to_string(Orientation) +
                           ", and the photo's size does not allow turning it losslessly");
  }
  // Copied so that the caller owns ordinary memory and never calls tjFree.
  std::vector<std::uint8_t> result(turned, turned + turnedSize);
  tjFree(turned);
  return result;
}

}  // namespace tav
