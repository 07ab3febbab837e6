#pragma once

#include <cstdint>
#include <string>

namespace tav {

/// The six pixel layouts of a DIB image; all but ifTrueColor carry a palette.
enum class TImageFormat : std::uint8_t {
  ifBlackWhite,  ///< 1 bit per pixel
  ifGray16,      ///< 4 bits, grey palette
  ifGray256,     ///< 8 bits, grey palette
  ifColor16,     ///< 4 bits
  ifColor256,    ///< 8 bits
  ifTrueColor,   ///< 24 bits, blue-green-red
};

/// Bits per pixel; raises EQuorrantError "Internal error: Invalid image format" for a
/// value outside the enumeration.
int ImageFormatBitCount(TImageFormat Format);
/// The display name ("16 shades of gray"); empty for a value outside the enumeration.
std::string ImageFormatName(TImageFormat Format);
/// 1, 4, 8, 24 -> black-and-white, 16 colour, 256 colour, true colour; any other count
/// raises EQuorrantError "Unsupported bit count". Never answers a grey format.
TImageFormat ImageFormatFromBitCount(int BitCount);
/// True for every format but ifTrueColor.
inline bool HasPalette(TImageFormat Format) { return Format != TImageFormat::ifTrueColor; }

/// Bytes of one DIB row: ((Width * BitCount + 31) div 32) * 4, computed in 64 bits.
constexpr std::int64_t DibScanLineSize(std::int64_t Width, std::int64_t BitCount) {
  return ((Width * BitCount + 31) / 32) * 4;
}

/// The most pixel memory one picture may take. No cap per side, so long panoramas load.
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{1} << 30;

/// Raises EOutOfResources with a clear message when a Width x Height picture of BitCount
/// bits per pixel has a side of 0 or less or would need more than kMaxPictureBytes.
/// Decoders call it before they allocate anything.
void CheckPictureLimits(std::int64_t Width, std::int64_t Height, int BitCount);

/// Dots per inch -> pixels per metre and back, rounding halves to even (96 <-> 3780).
std::int32_t DpiToPelsPerMeter(double DotsPerInch);
std::int64_t PelsPerMeterToDpi(std::int64_t PelsPerMeter);
/// A file's pixels per metre as NewImage takes them: 0 (the default) when out of range.
std::uint16_t DpiFromPelsPerMeter(std::int32_t PelsPerMeter);

/// The resolution used wherever a picture gives none.
inline constexpr std::uint16_t kDefaultDotsPerInch = 96;

}  // namespace tav
