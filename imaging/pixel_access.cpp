#include "imaging/pixel_access.h"

namespace tav {

namespace {

int Get1(const std::uint8_t* Row, int X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }
void Set1(std::uint8_t* Row, int X, int Value) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (X & 7));
  if (Value > 0)
    Row[X >> 3] |= mask;
  else
    Row[X >> 3] &= static_cast<std::uint8_t>(~mask);
}

int Get4(const std::uint8_t* Row, int X) { return (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4); }
void Set4(std::uint8_t* Row, int X, int Value) {
  std::uint8_t& b = Row[X >> 1];
  if (X & 1)
    b = static_cast<std::uint8_t>((b & 0xF0) | (Value & 0x0F));
  else
    b = static_cast<std::uint8_t>((b & 0x0F) | ((Value & 0x0F) << 4));
}

int Get8(const std::uint8_t* Row, int X) { return Row[X]; }
void Set8(std::uint8_t* Row, int X, int Value) { Row[X] = static_cast<std::uint8_t>(Value); }

int Get24(const std::uint8_t* Row, int X) {
  const std::uint8_t* p = Row + 3 * X;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}
void Set24(std::uint8_t* Row, int X, int Value) {
  std::uint8_t* p = Row + 3 * X;
  p[0] = static_cast<std::uint8_t>(Value);
  p[1] = static_cast<std::uint8_t>(Value >> 8);
  p[2] = static_cast<std::uint8_t>(Value >> 16);
}

}  // namespace

TPixelAccess PixelAccessFor(TImageFormat Format) {
  switch (ImageFormatBitCount(Format)) {
    case 1: return {Get1, Set1};
    case 4: return {Get4, Set4};
    case 8: return {Get8, Set8};
    default: return {Get24, Set24};
  }
}

}  // namespace tav
