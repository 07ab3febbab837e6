#pragma once

#include <string>

class QTextDocument;

namespace tav {

/// The family captions use when the rich text names no other.
inline constexpr const char* kCaptionFontFamily = "Tahoma";
/// The family that draws what the caption font has no glyphs for (Hebrew among others).
inline constexpr const char* kCaptionFallbackFamily = "DejaVu Sans";

/// Registers the caption font (tahoma.ttf) and its fallback (DejaVuSans.ttf and
/// DejaVuSans-Bold.ttf) of the fonts/ folder beside the program with Qt, once per process,
/// and makes the fallback Tahoma's substitute for when Tahoma cannot be found. Tahoma's
/// bold is drawn by emboldening it. Needs the QGuiApplication. Answers an empty text, or a
/// message saying which file is missing or unusable, since without them "Tahoma" would
/// quietly become another font and captions would differ between machines.
std::string RegisterCaptionFonts();

/// Puts the fallback family after the family of every run and paragraph mark of Document,
/// so that characters their font lacks (Hebrew in Tahoma, any script in a family the
/// machine lacks) are drawn from the fallback first on every machine, not from whatever
/// the font configuration ranks best. The first family, which the RTF writer keeps, stays.
void AddCaptionFallbackFamily(QTextDocument& Document);

}  // namespace tav
