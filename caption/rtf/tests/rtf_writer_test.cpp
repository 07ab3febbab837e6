// Documents built as the caption editor builds them: written, then read back.

#include "caption/rtf/rtf_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <string>

#include "caption/rtf/rtf_reader.h"
#include "caption/rtf/tests/rtf_test_support.h"

namespace tav {
namespace {
using namespace testing_rtf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Only the family and point size are set. Weight, style and colours stay unset, so Describe shows
// their defaults.
QTextCharFormat Format(const char* Family, qreal Points) {
  QTextCharFormat format;
  format.setFontFamilies({QString::fromUtf8(Family)});
  format.setFontPointSize(Points);
  return format;
}

std::size_t Count(const std::string& Text, const std::string& Part) {
  std::size_t count = 0;
  // Each search resumes one character past the last match, so overlapping matches count. For
  // example, "aaa" holds "aa" twice.
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++count;
  return count;
}

// Written, read back: the same document, and writing that gives the same bytes.
void ExpectRoundTrip(const QTextDocument& Document) {
  const std::string written = WriteRtf(Document);
  for (const char c : written) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << written;
  // The written RTF is read back through the same Load the tests use, with its Tahoma 8 pt font.
  const auto again = Load(written);
  // A failure prints the first differing description line and then the whole RTF.
  EXPECT_EQ(FirstDifference(Describe(Document), Describe(*again)), "") << written;
  // Writing the read-back document must give identical bytes, so a second round trip changes
  // nothing.
  EXPECT_EQ(WriteRtf(*again), written);
}

// "%date" is a bold red run between two plain runs. Its formatting must open right before it and
// close right after, so no control word splits the placeholder text.
TEST(RtfWriter, PlaceholderStaysContiguousInItsFormatting) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat plain = Format("Tahoma", 8);
  QTextCharFormat bold = plain;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(QColor(255, 0, 0));
  cursor.insertText("Taken ", plain);
  cursor.insertText("%date", bold);
  cursor.insertText(" by %name", plain);
  const std::string rtf = WriteRtf(document);
  EXPECT_THAT(rtf, StartsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl"));
  // The double space is the delimiter ending "\b0", followed by the run's own leading space.
  EXPECT_THAT(rtf, HasSubstr("\\cf1\\b %date\\cf0\\b0  by %name\\par"));
  // Formatting is written where it changes, not per run.
  const std::string body = rtf.substr(rtf.find("\\viewkind4"));
  // 16 half points is the 8 pt every run uses, so the size is written once for the whole body.
  EXPECT_EQ(Count(body, "\\fs16"), 1u);
  // "\f" also matches the start of "\fs16". A count of one therefore leaves room for no
  // font-selection word besides that size.
  EXPECT_EQ(Count(body, "\\f"), 1u);
  ExpectRoundTrip(document);
}

TEST(RtfWriter, EscapesAndCharactersBeyondAscii) {
  QTextDocument document;
  QTextCursor cursor(&document);
  // Mixes RTF specials, a tab, a line separator, é, a Hebrew letter, a private-use character and
  // an emoji outside the basic plane.
  cursor.insertText(QString::fromUtf8("photo{1}\\x\tA\u2028B \u00e9\u05d0\uf020\U0001F600"),
                    Format("Tahoma", 8));
  const std::string rtf = WriteRtf(document);
  // Code points are written as signed 16-bit numbers, with '?' as the one fallback. For example,
  // U+F020 = 61472 becomes 61472 − 65536 = −4064. The emoji is written as its surrogates D83D and
  // DE00, which give −10179 and −8704.
  EXPECT_THAT(rtf,
              HasSubstr("photo\\{1\\}\\\\x\\tab A\\line B \\u233?\\u1488?\\u-4064?\\u-10179?\\u-8704?\\par"));
  ExpectRoundTrip(document);
}

TEST(RtfWriter, LineEndsOnlyAfterPar) {
  QTextDocument document;
  QTextCursor cursor(&document);
  const QString word = QStringLiteral("word ");
  // Two thousand characters in one paragraph, to tempt the writer into wrapping the line.
  cursor.insertText(word.repeated(400), Format("Tahoma", 8));
  cursor.insertBlock();
  cursor.insertText(word.repeated(10), Format("Tahoma", 8));
  const std::string rtf = WriteRtf(document);
  std::size_t lineStart = 0;
  // Splits the output on CRLF. lineStart moves past each break.
  for (std::size_t end = rtf.find("\r\n"); end != std::string::npos; end = rtf.find("\r\n", lineStart)) {
    const std::string line = rtf.substr(lineStart, end - lineStart);
    const bool header = line.starts_with("{\\rtf1") || line.starts_with("{\\colortbl");
    // Apart from the two header lines and the closing brace, a line break may follow only a
    // paragraph end, so long text is never broken mid-paragraph.
    EXPECT_TRUE(header || line.ends_with("\\par") || line == "}") << line.substr(0, 60);
    lineStart = end + 2;
  }
  // The output must end exactly at a CRLF, with nothing after the last one.
  EXPECT_EQ(lineStart, rtf.size());
}

TEST(RtfWriter, EditorDocumentRoundTrips) {
  QTextDocument document;
  // The default font matters for the " plain" run below, whose empty format takes its attributes
  // from the document.
  document.setDefaultFont(QFont(QStringLiteral("Tahoma"), 8));
  QTextCursor cursor(&document);

  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  centred.setTopMargin(4);
  centred.setBottomMargin(8);
  cursor.setBlockFormat(centred);
  QTextCharFormat big = Format("DejaVu Serif", 14);
  big.setFontItalic(true);
  big.setFontUnderline(true);
  big.setBackground(QColor(0, 51, 102));
  cursor.insertText("Centred heading", big);

  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  right.setLeftMargin(20);
  right.setRightMargin(10);
  right.setTextIndent(-10);
  right.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  cursor.insertBlock(right);
  QTextCharFormat struck = Format("Tahoma", 8);
  struck.setFontStrikeOut(true);
  struck.setForeground(QColor(153, 51, 0));
  cursor.insertText("struck", struck);
  cursor.insertText(" plain", QTextCharFormat());  // inherits the document's font

  // Editor bullets: a list with Qt's default indent.
  QTextBlockFormat bullet;
  // createList turns the empty block just inserted into the first item. The next insertBlock
  // continues the same list.
  cursor.insertBlock(bullet);
  QTextListFormat listFormat;
  listFormat.setStyle(QTextListFormat::ListDisc);
  cursor.createList(listFormat);
  cursor.insertText("first", Format("Tahoma", 8));
  cursor.insertBlock();
  cursor.insertText("second", Format("Tahoma", 8));

  // A right-to-left paragraph with logical (mirrored) alignment, an empty big line, and
  // line heights.
  QTextBlockFormat hebrew;
  hebrew.setLayoutDirection(Qt::RightToLeft);
  hebrew.setAlignment(Qt::AlignLeft);
  cursor.insertBlock(hebrew);
  cursor.insertText(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd"), Format("Arial", 10));
  QTextBlockFormat exact;
  exact.setLineHeight(20, QTextBlockFormat::FixedHeight);
  // This paragraph is only inserted and gets no text, so it is an empty line whose 24 pt font is
  // kept on the block alone.
  cursor.insertBlock(exact, Format("Tahoma", 24));
  QTextBlockFormat least;
  least.setLineHeight(18, QTextBlockFormat::MinimumHeight);
  least.setAlignment(Qt::AlignJustify);
  cursor.insertBlock(least, Format("Tahoma", 8));
  cursor.insertText(QString::fromUtf8("Se\u00f1or \u201cquoted\u201d"), Format("Caf\u00e9 Sans", 9.5));

  const std::string rtf = WriteRtf(document);
  // The bullet is written as a \pntext group that selects a font.
  EXPECT_THAT(rtf, HasSubstr("{\\pntext\\f"));
  // The bullet's font is declared with the symbol character set, 2.
  EXPECT_THAT(rtf, HasSubstr("\\fcharset2 Symbol;}"));
  // Its Qt left is its start: "\ql", which needs no word.
  EXPECT_THAT(rtf, HasSubstr("\\pard\\rtlpar\\f"));
  // The Hebrew paragraph's AlignLeft is logical, so it means its start. No \q word may follow
  // \rtlpar.
  EXPECT_THAT(rtf, Not(HasSubstr("\\rtlpar\\q")));
  // Non-ASCII in a font name is escaped just like body text.
  EXPECT_THAT(rtf, HasSubstr("Caf\\u233? Sans;}"));
  ExpectRoundTrip(document);

  const auto again = Load(rtf);
  // Block 0 is the heading and block 1 is the struck line, so block 2 is "first".
  const QTextBlock first = again->findBlockByNumber(2);
  ASSERT_NE(first.textList(), nullptr);
  // Both items must come back as one QTextList, not two single-item lists.
  EXPECT_EQ(first.textList(), first.next().textList());
  EXPECT_EQ(first.textList()->count(), 2);
  // The list's indent is kept as the paragraphs' left margin.
  EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin(), document.indentWidth());
  // 9.5 points is written as 19 half points.
  EXPECT_EQ(again->lastBlock().begin().fragment().charFormat().fontPointSize(), 9.5);
}

// One direction case. The paragraph carries its direction, optional alignment and text.
struct DirectionCase {
  const char* Name;
  Qt::LayoutDirection Direction;
  Qt::Alignment Align;
  const char16_t* Text;
  const char* Words;  // the paragraph's words after "\\pard"
  const char* Side;   // where the text stands, before and after the round trip
};

// Parameterised by DirectionCase. The test names come from each case's Name.
class RtfWriterDirection : public testing::TestWithParam<DirectionCase> {};

// A paragraph Qt lays out right to left is written "\rtlpar", with "\ql" and "\qr" as its
// start and end, and reads back standing where it stood.
TEST_P(RtfWriterDirection, WritesWhatQtShows) {
  const DirectionCase& c = GetParam();
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextBlockFormat block;
  block.setLayoutDirection(c.Direction);
  // An empty Align leaves the alignment unset, so Qt's default applies.
  if (c.Align.toInt() != 0) block.setAlignment(c.Align);
  cursor.setBlockFormat(block);
  cursor.insertText(QString::fromStdU16String(c.Text), Format("Tahoma", 8));
  // This checks the case before anything is written. If Qt puts the text elsewhere, the
  // expectation is wrong, not the writer.
  ASSERT_EQ(LaidOutSide(document, document.begin()), QString::fromUtf8(c.Side)) << "the case itself";

  const std::string rtf = WriteRtf(document);
  EXPECT_THAT(rtf, HasSubstr(std::string("\\uc1\\pard") + c.Words + "\\fs16"));
  ExpectRoundTrip(document);
  const auto again = Load(rtf);
  // Read back, the paragraph must stand on the same side as the original, not merely carry the
  // same words.
  EXPECT_EQ(LaidOutSide(*again, again->begin()), QString::fromUtf8(c.Side)) << rtf;
}

// The first strong character is Hebrew, so an automatic direction resolves right to left. The
// digits that follow do not change that.
constexpr char16_t kShalom[] = u"\u05e9\u05dc\u05d5\u05dd 123";

// For example, RtlEnd has AlignTrailing, so a right-to-left paragraph ends on the left and is
// written "\rtlpar\qr". AutoLatinFirst starts with Latin, resolves left to right and needs no
// word.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfWriterDirection,
    testing::Values(
        DirectionCase{"RtlStart", Qt::RightToLeft, Qt::AlignLeading, kShalom, "\\rtlpar", "right"},
        DirectionCase{"RtlEnd", Qt::RightToLeft, Qt::AlignTrailing, kShalom, "\\rtlpar\\qr", "left"},
        DirectionCase{"RtlAbsoluteLeft", Qt::RightToLeft, Qt::AlignLeft | Qt::AlignAbsolute, kShalom,
                      "\\rtlpar\\qr", "left"},
        DirectionCase{"RtlAbsoluteRight", Qt::RightToLeft, Qt::AlignRight | Qt::AlignAbsolute, kShalom,
                      "\\rtlpar", "right"},
        DirectionCase{"RtlCentre", Qt::RightToLeft, Qt::AlignHCenter, kShalom, "\\rtlpar\\qc", "centre"},
        DirectionCase{"RtlLatinText", Qt::RightToLeft, {}, u"abc", "\\rtlpar", "right"},
        // Hebrew typed into a paragraph of no set direction.
        DirectionCase{"AutoHebrew", Qt::LayoutDirectionAuto, {}, kShalom, "\\rtlpar", "right"},
        DirectionCase{"AutoHebrewAbsoluteLeft", Qt::LayoutDirectionAuto, Qt::AlignLeft | Qt::AlignAbsolute, kShalom,
                      "\\rtlpar\\qr", "left"},
        DirectionCase{"AutoHebrewAbsoluteRight", Qt::LayoutDirectionAuto, Qt::AlignRight | Qt::AlignAbsolute,
                      kShalom, "\\rtlpar", "right"},
        DirectionCase{"AutoLatinFirst", Qt::LayoutDirectionAuto, {}, u"abc \u05e9\u05dc\u05d5\u05dd", "", "left"},
        DirectionCase{"LtrHebrewRight", Qt::LeftToRight, Qt::AlignRight | Qt::AlignAbsolute, kShalom, "\\qr",
                      "right"},
        DirectionCase{"LtrHebrew", Qt::LeftToRight, {}, kShalom, "", "left"}),
    [](const testing::TestParamInfo<DirectionCase>& Info) { return std::string(Info.param.Name); });

// A fresh document already has one empty block, and the writer still emits \pard for it.
TEST(RtfWriter, EmptyDocumentIsOneEmptyParagraph) {
  QTextDocument document;
  const std::string rtf = WriteRtf(document);
  EXPECT_THAT(rtf, HasSubstr("\\viewkind4\\uc1\\pard"));
  const auto again = Load(rtf);
  EXPECT_EQ(again->blockCount(), 1);
  EXPECT_TRUE(again->begin().text().isEmpty());
  // After one read, writing and reading again must give the same bytes.
  EXPECT_EQ(WriteRtf(*again), WriteRtf(*Load(WriteRtf(*again))));
}

}  // namespace
}  // namespace tav
