#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tav {

/// Font is a TrueType or OpenType file; the answer is the same file with every family name
/// of its naming table (name IDs 1, 16 and 21, all platforms and languages) replaced by
/// Family, the table moved to the end of the file. Strings of encodings other than
/// Unicode and Mac Roman are left out. Empty when Font is no such file or its table
/// directory or naming table points outside it.
std::vector<std::uint8_t> WithFontFamilyName(std::span<const std::uint8_t> Font, const std::u16string& Family);

}  // namespace tav
