/*
 * Test helpers that turn a QTextDocument into text that can be compared. Load reads RTF into a
 * fresh document, handing ReadRtf a Tahoma 8 pt font. Describe prints one line per paragraph and
 * one per run of equal character attributes, and FirstDifference reports the first line where two
 * such descriptions differ. LaidOutSide lets Qt lay out a single paragraph and reports which side
 * the text ends up on. PlainText gives only the characters. Describe multiplies lengths by 15, so
 * a spacing of 20 prints as 300.
 */
#include "caption/rtf/tests/rtf_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextLayout>
#include <QTextList>
#include <cmath>
#include <fstream>
#include <iterator>

#include "caption/rtf/rtf_reader.h"

namespace tav::testing_rtf {
namespace {

// Gives a #rrggbb name only when the property is set and its brush paints something. Otherwise it
// gives "auto", so an unset colour and an explicit NoBrush compare equal.
QString Colour(const QTextCharFormat& Format, QTextFormat::Property Property) {
  const QBrush brush = Format.brushProperty(Property);
  return Format.hasProperty(Property) && brush.style() != Qt::NoBrush ? brush.color().name()
                                                                      : QStringLiteral("auto");
}

// Attributes as the caption sees them: defaults resolved against the document's font.
QString Character(const QTextDocument& Document, const QTextCharFormat& f) {
  const QStringList families = f.fontFamilies().toStringList();
  const QFont base = Document.defaultFont();
  // A default font given only in pixels has a point size of 0 or less, so its pixels are turned
  // into points at 72/96. For example, 16 px becomes 12 pt.
  qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 0.75;
  // A size set on the format itself overrides the document default.
  if (f.hasProperty(QTextFormat::FontPointSize)) points = f.fontPointSize();
  // Reads for example "Tahoma 8pt B fg=#ff0000 bg=auto". Any weight from DemiBold up counts as
  // bold.
  return QStringLiteral("%1 %2pt%3%4%5%6 fg=%7 bg=%8")
      .arg(families.isEmpty() ? base.family() : families.first())
      .arg(points)
      .arg(f.fontWeight() >= QFont::DemiBold ? " B" : "")
      .arg(f.fontItalic() ? " I" : "")
      .arg(f.fontUnderline() ? " U" : "")
      .arg(f.fontStrikeOut() ? " S" : "")
      .arg(Colour(f, QTextFormat::ForegroundBrush))
      .arg(Colour(f, QTextFormat::BackgroundBrush));
}

// The side a paragraph is aligned to on the page, whichever way its format says it.
QString Alignment(const QTextBlock& Block) {
  const Qt::Alignment a = Block.blockFormat().alignment();
  // Centre and justify are checked before the left/right bits, so they win whatever direction the
  // paragraph has.
  if (a & Qt::AlignHCenter) return QStringLiteral("centre");
  if (a & Qt::AlignJustify) return QStringLiteral("justify");
  // textDirection resolves an automatic direction from the text. Without AlignAbsolute, Qt's left
  // and right are logical and swap in a right-to-left paragraph.
  const bool mirrored = Block.textDirection() == Qt::RightToLeft && !(a & Qt::AlignAbsolute);
  // The right bit is flipped when mirrored. A right-to-left block with AlignLeft has no right bit,
  // so false != true gives "right".
  return ((a & Qt::AlignRight) != 0) != mirrored ? QStringLiteral("right") : QStringLiteral("left");
}

}  // namespace

std::string ReadData(const char* Name) {
  // A missing file opens as a failed stream, and the iterators then read nothing, so the result is
  // an empty string rather than an error.
  std::ifstream file(std::string(TAVLUME_TEST_DATA) + "/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::unique_ptr<QTextDocument> Load(std::string_view Source) {
  auto document = std::make_unique<QTextDocument>();
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  ReadRtf(Source, *document, font);
  return document;
}

QString Describe(const QTextDocument& Document) {
  QString out;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat b = block.blockFormat();
    const QTextList* list = block.textList();
    // The block's indent and its list's indent are both counted in indent widths and added to the
    // margin. A list with indent 1 and an indentWidth of 40 then prints li=600, the same as a
    // plain 40 margin.
    const qreal left =
        b.leftMargin() + (b.indent() + (list ? list->format().indent() : 0)) * Document.indentWidth();
    // fi is forced to 0 in list paragraphs. Single line height prints as 0 whatever value is
    // stored, and a height of 0 hides its type.
    out += QStringLiteral("P %1%2 li=%3 ri=%4 fi=%5 sb=%6 sa=%7 lh=%8/%9%10\n")
               .arg(Alignment(block))
               .arg(block.textDirection() == Qt::RightToLeft ? " rtl" : "")
               .arg(qRound(left * 15))
               .arg(qRound(b.rightMargin() * 15))
               .arg(list ? 0 : qRound(b.textIndent() * 15))
               .arg(qRound(b.topMargin() * 15))
               .arg(qRound(b.bottomMargin() * 15))
               .arg(b.lineHeightType() == QTextBlockFormat::SingleHeight ? 0 : b.lineHeight())
               .arg(b.lineHeight() == 0 ? 0 : b.lineHeightType())
               .arg(list ? " bullet" : "");
    // A length of 1 is only the paragraph separator, which has no fragments. The block's character
    // format is printed instead, so the font of an empty line still takes part in the comparison.
    if (block.length() <= 1)
      out += QStringLiteral("  mark %1\n").arg(Character(Document, block.charFormat()));
    // Neighbouring fragments with equal attributes are one run, however Qt split them.
    QString runText, runFormat;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString format = Character(Document, fragment.charFormat());
      // A run is flushed only when the attributes change, so adjacent fragments with equal
      // descriptions print as one line.
      if (format != runFormat && !runText.isEmpty()) {
        out += QStringLiteral("  \"%1\" %2\n").arg(runText, runFormat);
        runText.clear();
      }
      runFormat = format;
      runText += fragment.text();
    }
    if (!runText.isEmpty()) out += QStringLiteral("  \"%1\" %2\n").arg(runText, runFormat);
  }
  return out;
}

std::string FirstDifference(const QString& Expected, const QString& Actual) {
  // A trailing newline gives both lists a final empty element, so the lists stay aligned.
  const QStringList expected = Expected.split(QLatin1Char('\n'));
  const QStringList actual = Actual.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const QString e = expected.value(i, QStringLiteral("<end>"));
    // The shorter side reads "<end>" past its last line, so a missing or extra line is reported
    // rather than skipped.
    const QString a = actual.value(i, QStringLiteral("<end>"));
    if (e != a)
      return QStringLiteral("line %1:\n  expected %2\n  actual   %3").arg(i + 1).arg(e, a).toStdString();
  }
  // An empty result means equal, which is why tests compare it with "".
  return {};
}

QString LaidOutSide(QTextDocument& Document, const QTextBlock& Block) {
  // Changes the document passed in: its margin becomes 0 and its width 600, so the edge checks
  // below can use fixed numbers.
  Document.setDocumentMargin(0);
  Document.setTextWidth(600);
  // The returned rectangle is ignored. The call forces the block to be laid out, so that layout()
  // has lines.
  Document.documentLayout()->blockBoundingRect(Block);  // lays the paragraph out
  const QTextLayout* layout = Block.layout();
  // A wrapped or unlaid paragraph cannot be given one side.
  if (layout == nullptr || layout->lineCount() != 1) return QStringLiteral("not one line");
  const QRectF text = layout->lineAt(0).naturalTextRect();
  // One pixel of slack at each edge.
  const bool atLeft = text.left() < 1, atRight = text.right() > 599;
  if (atLeft == atRight)
    return std::abs(text.left() + text.right() - 600) < 2 ? QStringLiteral("centre") : QStringLiteral("between");
  return atLeft ? QStringLiteral("left") : QStringLiteral("right");
}

QString PlainText(const QTextDocument& Document) {
  QString out;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    // A separator goes before every block but the first, so there is no trailing newline.
    if (block != Document.begin()) out += QLatin1Char('\n');
    out += block.text();
  }
  return out;
}

}  // namespace tav::testing_rtf
