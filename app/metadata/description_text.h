#pragma once

// Text checks and conversions for writing a description into the metadata blocks, each
// of which has its own rules for characters.

#include <cstddef>
#include <string>

namespace tav {

/// True when Text has only printable ASCII characters and line breaks (CR, LF): what the
/// Exif ImageDescription, an ASCII field, can hold without readers guessing a code page.
bool IsPlainAscii(const std::string& Text);

/// Text cut to at most MaxBytes bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& Text, std::size_t MaxBytes);

}  // namespace tav
