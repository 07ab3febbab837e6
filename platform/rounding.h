#pragma once

#include <cmath>

namespace tav {

/// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4),
/// whatever the current floating-point rounding mode.
inline double RoundHalfEven(double Value) {
  const double lower = std::floor(Value);
  const double diff = Value - lower;
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace tav
