/*
 * Fills a document from text that is not RTF. It decodes the bytes and normalises line ends, then
 * writes one left-aligned, left-to-right paragraph per line in a character format built from the
 * default font.
 */
#include "caption/rtf/plain_text_reader.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include "caption/rtf/rtf_tables.h"
#include "platform/code_page.h"

namespace tav {

void ReadPlainText(std::string_view Source, QTextDocument& Document, const QFont& DefaultFont) {
  // 65001 is the UTF-8 code page; a single invalid sequence makes the whole text use the default
  // code page instead.
  const int codePage = IsValidUtf8(Source) ? 65001 : kDefaultCodePage;
  QString text = QString::fromStdU16String(DecodeCodePage(Source, codePage));
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  // A final line end closes the last line rather than opening an empty one.
  if (text.endsWith(QChar('\n'))) text.chop(1);

  QTextCharFormat format;
  format.setFontFamilies({DefaultFont.family()});
  // A size given in pixels is converted at 96 per inch, so 12 px gives 9 pt; a font with neither
  // size takes the RTF default half-points, halved.
  format.setFontPointSize(DefaultFont.pointSizeF() > 0  ? DefaultFont.pointSizeF()
                          : DefaultFont.pixelSize() > 0 ? DefaultFont.pixelSize() * 72.0 / 96.0
                                                        : kRtfDefaultHalfPoints / 2.0);
  format.setFontWeight(DefaultFont.bold() ? QFont::Bold : QFont::Normal);
  format.setFontItalic(DefaultFont.italic());
  QTextBlockFormat block;
  block.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  block.setLayoutDirection(Qt::LeftToRight);

  QTextCursor cursor(&Document);
  const QStringList lines = text.split(QChar('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // The cursor starts in the document's existing first block, so only later lines open a new
    // one; even an empty line's block gets both formats.
    if (i > 0) cursor.insertBlock();
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(format);
    QString line = lines[i];
    line.removeIf([](QChar c) { return IsDroppedTextChar(c.unicode()); });
    if (!line.isEmpty()) cursor.insertText(line, format);
  }
}

}  // namespace tav
