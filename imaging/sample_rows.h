#pragma once

// Rows of decoded samples, as libraries hand them out, written into a true-colour DIB row.
// Every new-format decoder uses these, so alpha and deep samples are reduced one way.

#include <cstdint>

#include "imaging/color.h"

namespace tav {

/// One 16-bit sample as an 8-bit one: its high byte, as 16-bit TIFFs are reduced.
constexpr std::uint8_t Sample16To8(std::uint16_t Sample) { return static_cast<std::uint8_t>(Sample >> 8); }

/// Width pixels of red, green, blue bytes as a blue-green-red row.
void RgbRowToBgr(const std::uint8_t* Rgb, std::uint8_t* Bgr, int Width);

/// Width pixels of red, green, blue, alpha bytes (not premultiplied) as a blue-green-red
/// row, each laid over Background by its alpha, rounded to nearest.
void RgbaRowToBgr(const std::uint8_t* Rgba, std::uint8_t* Bgr, int Width, TRgb Background);

/// The same for 16-bit samples in the machine's byte order: each sample is reduced with
/// Sample16To8 first, then laid over Background. Channels is 3 (no alpha) or 4.
void Rgb16RowToBgr(const std::uint16_t* Samples, int Channels, std::uint8_t* Bgr, int Width, TRgb Background);

}  // namespace tav
