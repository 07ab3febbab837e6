#pragma once

#include <string>
#include <vector>

namespace tav {

/// Every extension pictures are read under, lower-case, without a dot, sorted: the
/// registered formats', those of our own readers for unregistered extensions (BMP, icons,
/// metafiles) and those Qt's installed image readers take. Call after the formats are
/// registered.
std::vector<std::string> ReadablePictureExtensions();

/// True when Name's extension (any letter case) is one of Extensions (as above).
bool HasExtensionIn(const std::string& Name, const std::vector<std::string>& Extensions);

}  // namespace tav
