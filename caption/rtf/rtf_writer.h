#pragma once

#include <string>

#include <QString>

class QTextDocument;

namespace tav {

/// Writes Document as 7-bit RTF that ReadRtf reads back to the same document: a font
/// table (the document's default family first), a colour table, then one "\pard ... \par"
/// per paragraph with its alignment, indents, spacing, line height, "\rtlpar" for every
/// paragraph Qt lays out right to left (set so, or of no set direction and resolved so from
/// its text; "\ql" and "\qr" are then its start and end, the right and left edge), bullets
/// (written as rich-edit "\pn" bullets with a Symbol font entry), and the character runs
/// with "\f \fs \cf \highlight \b \i \ul \strike" written only where they change.
/// Characters beyond ASCII are "\uN?" (signed 16-bit, surrogate pairs as two).
///
/// Uniformly formatted text is written contiguously (placeholders such as "%date" are
/// searched in this output), and line ends are written only after "\par", never inside
/// text.
std::string WriteRtf(const QTextDocument& Document);

/// Text as it stands in the RTF that WriteRtf writes: "\", "{" and "}" escaped, the
/// characters with symbol words as those words, everything beyond ASCII as "\uN?" (one
/// fallback character, as "\uc1" in that RTF says), the characters the reader drops left
/// out. Text put into such RTF after a control word's delimiter stands for itself.
std::string EscapeRtfText(const QString& Text);

}  // namespace tav
