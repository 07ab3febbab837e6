#include "codecs/heif/nclx_profile.h"

#include <lcms2.h>

#include <array>
#include <memory>
#include <string>

namespace tav::heif {

namespace {

struct TProfileDeleter {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TCurveDeleter {
  void operator()(cmsToneCurve* p) const { cmsFreeToneCurve(p); }
};
struct TMluDeleter {
  void operator()(cmsMLU* p) const { cmsMLUfree(p); }
};

std::string PrimariesName(heif_color_primaries Primaries) {
  switch (Primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
      return "BT.709";
    case heif_color_primaries_ITU_R_BT_470_6_System_M:
      return "BT.470 System M";
    case heif_color_primaries_ITU_R_BT_470_6_System_B_G:
      return "BT.601 625";
    case heif_color_primaries_ITU_R_BT_601_6:
      return "BT.601 525";
    case heif_color_primaries_SMPTE_240M:
      return "SMPTE 240M";
    case heif_color_primaries_generic_film:
      return "Generic film";
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
      return "BT.2020";
    case heif_color_primaries_SMPTE_ST_428_1:
      return "SMPTE ST 428-1";
    case heif_color_primaries_SMPTE_RP_431_2:
      return "DCI-P3";
    case heif_color_primaries_SMPTE_EG_432_1:
      return "Display P3";
    case heif_color_primaries_EBU_Tech_3213_E:
      return "EBU Tech 3213-E";
    default:
      return "Primaries " + std::to_string(static_cast<int>(Primaries));
  }
}

// Parametric curve type 4 of ICC: Y = (a X + b)^g for X >= d, else c X.
using TCurveParameters = std::array<double, 5>;  // g, a, b, c, d

constexpr TCurveParameters kSrgbCurve = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
// The inverse of the BT.709 camera curve V = 1.099 L^0.45 - 0.099 (V < 0.081: L = V / 4.5);
// BT.601 and BT.2020 use the same curve.
constexpr TCurveParameters kBt709Curve = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};

TCurveParameters Gamma(double G) { return {G, 1, 0, 0, 0}; }

// PQ and HLG pixels are clipped to 8 bits, not tone mapped, so they are shown as sRGB
// would show them; the same for transfers a profile cannot express.
TCurveParameters TransferCurve(heif_transfer_characteristics Transfer) {
  switch (Transfer) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      return kBt709Curve;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      return Gamma(2.2);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      return Gamma(2.8);
    case heif_transfer_characteristic_linear:
      return Gamma(1.0);
    default:
      return kSrgbCurve;
  }
}

}  // namespace

bool NclxIsSrgb(const heif_color_profile_nclx& Nclx) {
  const bool srgbPrimaries = Nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                             Nclx.color_primaries == heif_color_primaries_unspecified;
  switch (Nclx.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      return srgbPrimaries;
    default:
      return false;
  }
}

std::vector<std::uint8_t> MakeNclxIccProfile(const heif_color_profile_nclx& Nclx) {
  const cmsCIExyY white{Nclx.color_primary_white_x, Nclx.color_primary_white_y, 1.0};
  const cmsCIExyYTRIPLE primaries{{Nclx.color_primary_red_x, Nclx.color_primary_red_y, 1.0},
                                  {Nclx.color_primary_green_x, Nclx.color_primary_green_y, 1.0},
                                  {Nclx.color_primary_blue_x, Nclx.color_primary_blue_y, 1.0}};
  // Chromaticities come from the file: a y of 0 would divide by zero in lcms2's maths.
  for (double y : {white.y, primaries.Red.y, primaries.Green.y, primaries.Blue.y})
    if (!(y > 0.0 && y <= 1.0)) return {};
  const TCurveParameters parameters = TransferCurve(Nclx.transfer_characteristics);
  std::unique_ptr<cmsToneCurve, TCurveDeleter> curve(cmsBuildParametricToneCurve(nullptr, 4, parameters.data()));
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  std::unique_ptr<void, TProfileDeleter> profile(cmsCreateRGBProfile(&white, &primaries, curves));
  if (!profile) return {};

  const std::string description = PrimariesName(Nclx.color_primaries) + " (from nclx)";
  std::unique_ptr<cmsMLU, TMluDeleter> text(cmsMLUalloc(nullptr, 1));
  if (!text || !cmsMLUsetASCII(text.get(), "en", "US", description.c_str()) ||
      !cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text.get()))
    return {};

  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace tav::heif
