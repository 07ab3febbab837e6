#pragma once

// Whole files as bytes, for tests that compare or damage them.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tav::testing_support {

using TBytes = std::vector<std::uint8_t>;

inline TBytes ReadBytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& File, const TBytes& Bytes) {
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace tav::testing_support
