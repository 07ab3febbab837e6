#pragma once

#include <string>

namespace tav {

/// The family captions use when the rich text names no other.
inline constexpr const char* kCaptionFontFamily = "Tahoma";

/// Registers the caption font (tahoma.ttf) of the fonts/ folder beside the program with
/// Qt, once per process; bold is drawn by emboldening it. Needs the QGuiApplication. Answers an
/// empty text, or a message saying which file is missing or unusable, since without them
/// "Tahoma" would quietly become another font and captions would differ between machines.
std::string RegisterCaptionFonts();

}  // namespace tav
