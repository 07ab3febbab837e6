#pragma once

#include <string_view>

class QFont;
class QTextDocument;

namespace tav {

/// Appends Source to an empty Document as plain text: one paragraph per line (CRLF, LF or
/// CR; a final line end opens no empty line), UTF-8 when the bytes are valid UTF-8,
/// otherwise Windows-1252, in DefaultFont's family, size and style. Characters a caption
/// never holds (see IsDroppedTextChar) are dropped.
void ReadPlainText(std::string_view Source, QTextDocument& Document, const QFont& DefaultFont);

}  // namespace tav
