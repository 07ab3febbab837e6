#pragma once

#include <string>

#include "codecs/bundled_fonts.h"

class QTextDocument;

namespace tav {

/// The family captions use when the rich text names no other.
inline constexpr const char* kCaptionFontFamily = kTahomaFamily;
/// The family that draws what the caption font has no glyphs for (Hebrew among others).
inline constexpr const char* kCaptionFallbackFamily = kDejaVuSansFamily;

/// Registers the bundled fonts of the fonts/ folder beside the program with Qt
/// (RegisterBundledFonts: Tahoma, DejaVu Sans, Liberation Sans, Serif and Mono), once per
/// process, and makes the fallback Tahoma's substitute for when Tahoma cannot be found.
/// Tahoma's bold is drawn by emboldening it. Needs the QGuiApplication. Answers an empty
/// text, or a message saying which file is missing or unusable, since without them
/// "Tahoma" would quietly become another font and captions would differ between machines.
std::string RegisterCaptionFonts();

/// Puts the fallback family after the family of every run and paragraph mark of Document,
/// so that characters their font lacks (Hebrew in Tahoma, any script in a family the
/// machine lacks) are drawn from the fallback first on every machine, not from whatever
/// the font configuration ranks best. The first family, which the RTF writer keeps, stays.
void AddCaptionFallbackFamily(QTextDocument& Document);

/// Prepares Document for drawing, so that it is drawn alike on every machine: as
/// AddCaptionFallbackFamily, but the first family of every run and paragraph mark is
/// replaced by the bundled family that stands in for it (Arial and Helvetica by Liberation
/// Sans, Times New Roman by Liberation Serif, Courier New by Liberation Mono, MS Sans
/// Serif by Tahoma: MetricCompatibleFamily), whatever the machine has; a family the
/// machine lacks by the fallback family; others stay.
void UseBundledCaptionFamilies(QTextDocument& Document);

}  // namespace tav
