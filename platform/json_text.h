#pragma once

#include <string>
#include <string_view>

namespace tav {

/// True when Bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing past
/// U+10FFFF.
bool IsUtf8(std::string_view Bytes);

/// Text as a quoted JSON string. Quotes, backslashes and control characters are escaped;
/// a byte that is not part of well-formed UTF-8 becomes U+FFFD, so the result is always
/// valid JSON (use Base64 where the bytes themselves must survive).
std::string JsonString(std::string_view Text);

/// Bytes in standard base64 (RFC 4648, with padding).
std::string Base64(std::string_view Bytes);

}  // namespace tav
