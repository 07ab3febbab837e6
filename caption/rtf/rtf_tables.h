#pragma once

#include <string_view>

namespace tav {

/// RTF measures in twips (1440 an inch); the caption is laid out at 96 pixels an inch.
inline constexpr double kRtfTwipsPerPixel = 15.0;
/// "\fs" counts half points; RTF without one means 12 points.
inline constexpr int kRtfDefaultHalfPoints = 24;

/// The character attributes the reader and the writer carry between RTF's words ("\f",
/// "\fs", "\cf", "\highlight", "\b", "\i", "\ul", "\strike"); colours are 1-based
/// colour-table indices, 0 for automatic.
struct TRtfCharAttributes {
  int Font = 0;
  int HalfPoints = kRtfDefaultHalfPoints;
  int Fore = 0;
  int Back = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  bool operator==(const TRtfCharAttributes&) const = default;
};
/// "\sl" with "\slmult1" counts 240ths of single spacing.
inline constexpr double kRtfLineMultipleUnit = 240.0;

/// The character a control word such as "\tab", "\line" or "\emdash" stands for, or 0.
char16_t RtfSymbolWordChar(std::string_view Name);
/// The control word that stands for a character ("tab" for U+0009), or an empty view.
std::string_view RtfSymbolWordFor(char16_t Char);

/// True for destinations whose content never reaches the caption: document information,
/// style sheet, pictures, objects, headers and footers, field instructions, shape
/// properties and the like. Starred ("{\*\...}") destinations are skipped anyway.
bool IsSkippedRtfDestination(std::string_view Name);

/// True for characters a caption paragraph never holds: control characters other than
/// tab, DEL, the paragraph separator and the object replacement character. Reader and
/// writer both drop them, so what is written reads back the same.
bool IsDroppedTextChar(char16_t Char);

/// True for the underline control words that switch underlining on (every style of it),
/// not "\ulnone" and not the underline colour "\ulc".
bool IsRtfUnderlineWord(std::string_view Name);

}  // namespace tav
