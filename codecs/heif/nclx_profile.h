#pragma once

// ICC profiles for colour that a file describes only by code points (an "nclx" colour
// box: primaries, transfer, matrix), so that the colour reaches formats that know only ICC.

#include <libheif/heif.h>

#include <cstdint>
#include <vector>

namespace tav::heif {

/// True when the code points describe sRGB closely enough that no profile is needed:
/// BT.709 (or unspecified) primaries with the sRGB, BT.709/601/2020 or an unspecified
/// transfer (their curves differ from sRGB's by less than a level in 8 bits over most of
/// the range, and every reader takes an untagged picture as sRGB).
bool NclxIsSrgb(const heif_color_profile_nclx& Nclx);

/// An RGB display profile (ICC v4) equivalent to the code points: primaries and white
/// point of the primaries code point, the transfer as a parametric curve (sRGB's for
/// sRGB, PQ, HLG and anything unknown, BT.709's for BT.709/601/2020, gamma 2.2, 2.8 and
/// linear where the code point says so), and a description naming the primaries, e.g.
/// "Display P3 (from nclx)". Empty for unspecified, reserved or XYZ primaries.
std::vector<std::uint8_t> MakeNclxIccProfile(const heif_color_profile_nclx& Nclx);

}  // namespace tav::heif
