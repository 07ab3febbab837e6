/*
 * Reads little-endian fields from a raw pointer and appends them to a vector lowest byte first;
 * Put32 writes the low half, then the high half.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace tav {

// Little-endian fields of file formats (icons, metafiles, EPS headers).

inline std::uint16_t Get16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | P[1] << 8); }

// Widening each byte before shifting keeps a top byte of 0x80 or more out of int's sign bit.
inline std::uint32_t Get32(const std::uint8_t* P) {
  return std::uint32_t{P[0]} | std::uint32_t{P[1]} << 8 | std::uint32_t{P[2]} << 16 | std::uint32_t{P[3]} << 24;
}

inline void Put16(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

inline void Put32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

}  // namespace tav
