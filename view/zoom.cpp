#include "view/zoom.h"

#include <algorithm>
#include <cmath>

namespace tav {

namespace {

// The ratio of the view to the picture in extended precision, kept as a single.
float Ratio(int Client, int Size) {
  return static_cast<float>(static_cast<long double>(Client) / Size);
}

float Percent(float Ratio) {
  return static_cast<float>(100.0L * Ratio);
}

float FullPagePercent(TScrollGeometry& Geometry, int SourceWidth, int SourceHeight) {
  Geometry.VertBar = false;
  const float a = Ratio(Geometry.ClientWidth(), SourceWidth);
  Geometry.HorzBar = false;
  const float b = Ratio(Geometry.ClientHeight(), SourceHeight);
  return Percent(a >= b ? b : a);
}

}  // namespace

float ComputeZoomPercent(TZoomMode Mode, float Current, TScrollGeometry& Geometry, int SourceWidth,
                         int SourceHeight) {
  switch (Mode) {
    case TZoomMode::zmOriginalSize: return 100.0f;
    case TZoomMode::zmFullPage: return FullPagePercent(Geometry, SourceWidth, SourceHeight);
    case TZoomMode::zmFitToPage:
      return std::min(FullPagePercent(Geometry, SourceWidth, SourceHeight), 100.0f);
    case TZoomMode::zmFitWidth: return Percent(Ratio(Geometry.ClientWidth(), SourceWidth));
    case TZoomMode::zmFitHeight:
      Geometry.VertBar = false;
      Geometry.HorzBar = false;
      return Percent(Ratio(Geometry.ClientHeight(), SourceHeight));
    case TZoomMode::zmPercent: return Current;
  }
  return Current;
}

int DisplayedExtent(int Size, float ZoomPercent) {
  const long double extent = Size * (static_cast<long double>(ZoomPercent) / 100.0L);
  // Beyond int the picture limits reject the size anyway; clamp so the cast stays defined.
  if (extent >= 2147483647.0L) return 2147483647;
  return std::max(1, static_cast<int>(extent));
}

void UpdateScrollBars(TScrollGeometry& Geometry, int DisplayedWidth, int DisplayedHeight) {
  Geometry.HorzBar = DisplayedWidth > Geometry.ClientWidth();
  Geometry.VertBar = DisplayedHeight > Geometry.ClientHeight();
}

int CenteredOffset(int View, int Displayed) {
  return Displayed < View ? (View - Displayed) / 2 : 0;
}

namespace {

// A single-precision zoom is within 1e-7 of its double; in steps of log 1.25 that is far
// below this margin, and no two steps are this close.
constexpr double kStepMargin = 1e-4;

// The zoom as a (fractional) number of steps from 100 percent.
double StepsFrom100(double Percent) {
  return std::log(Percent / 100.0) / std::log(kZoomStepFactor);
}

double StepPercent(double Steps) {
  return 100.0 * std::pow(kZoomStepFactor, Steps);
}

}  // namespace

double ZoomStepIn(double Current) {
  return StepPercent(std::floor(StepsFrom100(Current) + kStepMargin) + 1);
}

double ZoomStepOut(double Current) {
  return StepPercent(std::ceil(StepsFrom100(Current) - kStepMargin) - 1);
}

double ZoomStepLimit(int Width, int Height, double MaxZoomPercent) {
  const double pixels = static_cast<double>(Width) * Height;
  const double budget = std::max(pixels, static_cast<double>(kMaxMagnifiedPixels));
  // Each side grows by the zoom, so the pixels by its square.
  return std::min(MaxZoomPercent, 100.0 * std::sqrt(budget / pixels));
}

int AnchoredScrollPosition(int Anchor, int OldOrigin, int OldExtent, int NewLeft, int NewExtent,
                           int NewClient) {
  const std::int64_t inPicture = std::clamp(Anchor - OldOrigin, 0, std::max(0, OldExtent));
  const std::int64_t scaled = OldExtent > 0 ? (inPicture * NewExtent + OldExtent / 2) / OldExtent : 0;
  const int shownAt = std::min(Anchor, std::max(0, NewClient - 1));
  return static_cast<int>(NewLeft + scaled - shownAt);
}

}  // namespace tav
