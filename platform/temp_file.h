#pragma once

#include <string>

namespace tav {

/// Creates a new, empty file in the temporary folder ($TMPDIR, else /tmp) named
/// Prefix + the smallest free decimal number from 0 + Extension (a "." is put in front
/// of a non-empty Extension that lacks one) and answers its full path. Never truncates
/// an existing file. Raises Exception "QrMisc.CreateTempFile.GetTempPath failed" when
/// no temporary folder is usable or no candidate can be created.
std::string CreateTempFile(const std::string& Prefix, const std::string& Extension);

/// The temporary folder with a trailing "/".
std::string TempDirectory();

}  // namespace tav
