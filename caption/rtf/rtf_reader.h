#pragma once

#include <string_view>

class QFont;
class QTextDocument;

namespace tav {

/// True when Source, after leading whitespace, starts with "{\rtf".
bool IsRtf(std::string_view Source);

/// Replaces Document's content with Source.
///
/// RTF (see IsRtf) is read as Windows rich-edit controls and word processors write it:
/// fonts with their character sets (bytes decoded in the font's code page, else the
/// document's "\ansicpg"), colours, bold, italic, underline, strike-out, sizes, hidden text
/// dropped, paragraph direction (left-to-right unless "\rtlpar") and alignment (physical,
/// Qt::AlignAbsolute, left to right; logical right to left, where "\ql" is the right edge),
/// indents, spacing, line height, "\uN" characters and bulleted paragraphs
/// (old "\pn" and "\ls" lists), which join one QTextList (disc) per run. Destinations that
/// hold no caption text (pictures, style sheet, document information, field instructions...)
/// are skipped. A "\par" at the very end leaves no empty paragraph behind, as WriteRtf ends
/// every paragraph with one. Text without a font size is 12 points; a font missing from
/// the font table is the document's default font ("\deff"), else DefaultFont's family.
/// Colour index 0 is the automatic colour: no explicit foreground or background.
/// Character direction ("\rtlch", "\ltrch") is left to Qt's bidirectional algorithm,
/// which orders runs by their characters.
///
/// Anything else is plain text: one paragraph per line (CRLF, LF or CR), UTF-8 when the
/// bytes are valid UTF-8, otherwise Windows-1252, in DefaultFont.
///
/// Never fails: truncated or malformed input loads what it holds, and nesting, sizes and
/// counts are bounded so hostile input cannot exhaust the stack or memory.
void ReadRtf(std::string_view Source, QTextDocument& Document, const QFont& DefaultFont);

}  // namespace tav
