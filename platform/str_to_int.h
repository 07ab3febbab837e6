#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tav {

/// The platform's text-to-integer conversion: the whole text must be one 32-bit number,
/// with leading blanks, an optional sign and decimal digits or hexadecimal digits after
/// "$" or "0x" (hexadecimal up to FFFFFFFF, taken as its two's-complement value).
/// Nothing when the text is not such a number (trailing characters, overflow, empty).
std::optional<std::int32_t> TryStrToInt(const std::string& Text);

/// As TryStrToInt; raises EConvertError "'%s' is not a valid integer value" with the
/// text when it is not a number.
std::int32_t StrToInt(const std::string& Text);

}  // namespace tav
