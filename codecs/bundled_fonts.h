#pragma once

#include <QString>
#include <span>
#include <string>

namespace tav {

/// The families of the fonts the programs carry in fonts/ beside them, so that text is
/// drawn alike on every machine whatever fonts it has. DejaVu Sans and Liberation are
/// registered under names of their own: a machine may have other versions of them
/// (Debian's fonts-liberation is Liberation 1), and Qt would draw some faces from those.
inline constexpr const char* kTahomaFamily = "Tahoma";
inline constexpr const char* kDejaVuSansFamily = "Tavlume DejaVu Sans";
inline constexpr const char* kLiberationSansFamily = "Tavlume Liberation Sans";
inline constexpr const char* kLiberationSerifFamily = "Tavlume Liberation Serif";
inline constexpr const char* kLiberationMonoFamily = "Tavlume Liberation Mono";

/// One font file of the fonts/ folder, the family it is registered under, whether that is
/// a name of our own (given to the file's naming table before registering), and the
/// Debian package it comes from.
struct TBundledFontFile {
  const char* Name;
  const char* Family;
  bool Renamed;
  const char* Package;
};

/// The files RegisterBundledFonts registers.
std::span<const TBundledFontFile> BundledFontFiles();

/// Registers the font files of the fonts/ folder beside the program with Qt, once per
/// process: Tahoma's regular face (tahoma.ttf), DejaVu Sans regular and bold, and the four
/// faces each of Liberation Sans, Serif and Mono, the latter two under our own names. Needs the QGuiApplication; safe to call
/// again from any thread. Answers an empty text, or a message naming each file that is
/// missing (with the Debian package that has it) or unusable, since without them text
/// would quietly be drawn in whatever the machine offers.
std::string RegisterBundledFonts();

/// The bundled family whose letters have the widths of Family's: Liberation Sans for
/// Arial and Helvetica, Liberation Serif for Times New Roman and Times, Liberation Mono for
/// Courier New and Courier, Tahoma for Tahoma and MS Sans Serif, the bundled family of
/// DejaVu Sans and the Liberation families under their own names, and each bundled family
/// itself. Case is ignored, and so
/// is a code-page suffix of the old Windows names ("Arial CE", "Times New Roman Cyr").
/// Empty for any other family.
QString MetricCompatibleFamily(const QString& Family);

/// The bundled family that draws text asked for in Family: its metric-compatible family,
/// DejaVu Sans for everything else. What metafiles name is drawn with this.
QString BundledFamily(const QString& Family);

}  // namespace tav
