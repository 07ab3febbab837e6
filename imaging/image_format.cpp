/*
 * Maps pixel formats to bit counts and display names and back, refuses picture sizes that are not
 * positive or exceed the memory cap, and converts resolutions between dots per inch and pixels per
 * metre, rounding halves to even.
 */
#include "imaging/image_format.h"

#include "imaging/common.h"
#include "platform/format.h"
#include "platform/rounding.h"

namespace tav {

namespace {
constexpr double kPelsPerMeterPerDpi = 39.37007874015748;  // 10000 / 254
}  // namespace

int ImageFormatBitCount(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::ifBlackWhite: return 1;
    case TImageFormat::ifGray16:
    case TImageFormat::ifColor16: return 4;
    case TImageFormat::ifGray256:
    case TImageFormat::ifColor256: return 8;
    case TImageFormat::ifTrueColor: return 24;
  }
  // Reached only for a value outside the enumeration, since every named format returns inside the
  // switch.
  throw EQuorrantError("Internal error: Invalid image format");
}

std::string ImageFormatName(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::ifBlackWhite: return "Black and white";
    case TImageFormat::ifGray16: return "16 shades of gray";
    case TImageFormat::ifGray256: return "256 shades of gray";
    case TImageFormat::ifColor16: return "16 color";
    case TImageFormat::ifColor256: return "256 color";
    case TImageFormat::ifTrueColor: return "True color";
  }
  return {};
}

TImageFormat ImageFormatFromBitCount(int BitCount) {
  switch (BitCount) {
    case 1: return TImageFormat::ifBlackWhite;
    case 4: return TImageFormat::ifColor16;
    case 8: return TImageFormat::ifColor256;
    case 24: return TImageFormat::ifTrueColor;
    default: throw EQuorrantError("Unsupported bit count");
  }
}

void CheckPictureLimits(std::int64_t Width, std::int64_t Height, int BitCount) {
  if (Width <= 0 || Height <= 0)
    throw EOutOfResources(Format("Invalid picture size %d x %d", Width, Height));
  // Width < 2^31 keeps Width * BitCount far inside 64 bits; the product is checked below.
  const std::int64_t rowSize = DibScanLineSize(Width, BitCount);
  // Dividing the cap by Height instead of multiplying the row size by it keeps the test free of
  // overflow. Example: a 24-bit picture of 10000 x 10000 has rows of ((240000 + 31) / 32) * 4 =
  // 30000 bytes; 2^30 / 10000 = 107374, so it passes.
  if (Width > INT32_MAX || Height > INT32_MAX || rowSize > kMaxPictureBytes / Height)
    throw EOutOfResources(Format(
        "The picture of %d x %d pixels is too large: it needs more than %d MiB of memory", Width,
        Height, kMaxPictureBytes >> 20));
}

std::int32_t DpiToPelsPerMeter(double DotsPerInch) {
  return static_cast<std::int32_t>(RoundHalfEven(DotsPerInch * kPelsPerMeterPerDpi));
}

std::int64_t PelsPerMeterToDpi(std::int64_t PelsPerMeter) {
  return static_cast<std::int64_t>(RoundHalfEven(static_cast<double>(PelsPerMeter) / kPelsPerMeterPerDpi));
}

std::uint16_t DpiFromPelsPerMeter(std::int32_t PelsPerMeter) {
  const std::int64_t dpi = PelsPerMeterToDpi(PelsPerMeter);
  // A negative result, or one above 65535, becomes 0 instead of wrapping; 3780 pixels per metre
  // gives 3780 / 39.37 = 96.01, rounded to 96.
  return dpi < 0 || dpi > UINT16_MAX ? 0 : static_cast<std::uint16_t>(dpi);
}

}  // namespace tav
