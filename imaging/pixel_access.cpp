#include "imaging/pixel_access.h"

namespace tav {

namespace {

template <int Bits>
int Get(const std::uint8_t* Row, int X) {
  return static_cast<int>(ReadPixel<Bits>(Row, X));
}

// A 1-bit write sets the bit for any value above 0, so negative values clear it.
template <int Bits>
void Set(std::uint8_t* Row, int X, int Value) {
  WritePixel<Bits>(Row, X, Bits == 1 ? (Value > 0 ? 1u : 0u) : static_cast<std::uint32_t>(Value));
}

}  // namespace

TPixelAccess PixelAccessFor(TImageFormat Format) {
  switch (ImageFormatBitCount(Format)) {
    case 1: return {Get<1>, Set<1>};
    case 4: return {Get<4>, Set<4>};
    case 8: return {Get<8>, Set<8>};
    default: return {Get<24>, Set<24>};
  }
}

}  // namespace tav
