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

struct TPrimaries {
  heif_color_primaries Code;
  const char* Name;
  double Rx, Ry, Gx, Gy, Bx, By, Wx, Wy;
};

// Chromaticities of the colour primaries code points (ITU-T H.273, table 2).
constexpr TPrimaries kPrimaries[] = {
    {heif_color_primaries_ITU_R_BT_709_5, "BT.709", 0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290},
    {heif_color_primaries_ITU_R_BT_470_6_System_M, "BT.470 System M", 0.67, 0.33, 0.21, 0.71, 0.14, 0.08,
     0.310, 0.316},
    {heif_color_primaries_ITU_R_BT_470_6_System_B_G, "BT.601 625", 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127,
     0.3290},
    {heif_color_primaries_ITU_R_BT_601_6, "BT.601 525", 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127,
     0.3290},
    {heif_color_primaries_SMPTE_240M, "SMPTE 240M", 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127, 0.3290},
    {heif_color_primaries_generic_film, "Generic film", 0.681, 0.319, 0.243, 0.692, 0.145, 0.049, 0.310,
     0.316},
    {heif_color_primaries_ITU_R_BT_2020_2_and_2100_0, "BT.2020", 0.708, 0.292, 0.170, 0.797, 0.131, 0.046,
     0.3127, 0.3290},
    {heif_color_primaries_SMPTE_RP_431_2, "DCI-P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351},
    {heif_color_primaries_SMPTE_EG_432_1, "Display P3", 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127,
     0.3290},
    {heif_color_primaries_EBU_Tech_3213_E, "EBU Tech 3213-E", 0.630, 0.340, 0.295, 0.605, 0.155, 0.077,
     0.3127, 0.3290},
};

const TPrimaries* FindPrimaries(heif_color_primaries Code) {
  for (const TPrimaries& p : kPrimaries)
    if (p.Code == Code) return &p;
  return nullptr;
}

// Parametric curve type 4 of ICC: Y = (a X + b)^g for X >= d, else c X.
using TCurveParameters = std::array<double, 5>;  // g, a, b, c, d

constexpr TCurveParameters kSrgbCurve = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
// The inverse of the BT.709 camera curve V = 1.099 L^0.45 - 0.099 (V < 0.081: L = V / 4.5);
// BT.601 and BT.2020 use the same curve.
constexpr TCurveParameters kBt709Curve = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};

TCurveParameters Gamma(double G) {
  return {G, 1, 0, 0, 0};
}

// PQ and HLG pixels are clipped to 8 bits, not tone mapped, so they are shown as sRGB
// would show them; the same for transfers a profile cannot express.
TCurveParameters TransferCurve(heif_transfer_characteristics Transfer) {
  switch (Transfer) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: return kBt709Curve;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return Gamma(2.2);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return Gamma(2.8);
    case heif_transfer_characteristic_linear: return Gamma(1.0);
    default: return kSrgbCurve;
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
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: return srgbPrimaries;
    default: return false;
  }
}

std::vector<std::uint8_t> MakeNclxIccProfile(const heif_color_profile_nclx& Nclx) {
  // Unspecified and reserved code points have no primaries to describe, nor has SMPTE
  // ST 428-1 (XYZ itself, no display profile).
  const TPrimaries* known = FindPrimaries(Nclx.color_primaries);
  if (known == nullptr) return {};
  const cmsCIExyY white{known->Wx, known->Wy, 1.0};
  const cmsCIExyYTRIPLE primaries{
      {known->Rx, known->Ry, 1.0}, {known->Gx, known->Gy, 1.0}, {known->Bx, known->By, 1.0}};
  const TCurveParameters parameters = TransferCurve(Nclx.transfer_characteristics);
  std::unique_ptr<cmsToneCurve, TCurveDeleter> curve(
      cmsBuildParametricToneCurve(nullptr, 4, parameters.data()));
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  std::unique_ptr<void, TProfileDeleter> profile(cmsCreateRGBProfile(&white, &primaries, curves));
  if (!profile) return {};

  const std::string description = std::string(known->Name) + " (from nclx)";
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
