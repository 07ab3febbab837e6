// Files written by other programs: what the caption must show, and that what we write
// of them reads back the same.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include "caption/rtf/rtf_reader.h"
#include "caption/rtf/rtf_writer.h"
#include "caption/rtf/tests/rtf_test_support.h"

namespace tav {
namespace {
using namespace testing_rtf;
using ::testing::HasSubstr;
using ::testing::Not;

// Walks the paragraphs from the first and returns the first one whose text starts with Start. If
// none matches, it records a non-fatal failure and returns an invalid block, so the case fails
// with that message and the loop over the other cases goes on.
QTextBlock FindBlock(const QTextDocument& Document, const QString& Start) {
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
    if (block.text().startsWith(Start)) return block;
  ADD_FAILURE() << "no paragraph starts with " << Start.toStdString();
  return {};
}

// Reads the format of the paragraph's first fragment, which is the formatting at its first
// character. An empty paragraph has no fragment, so only paragraphs holding text are asked.
QTextCharFormat FormatAt(const QTextBlock& Block) {
  return Block.begin().fragment().charFormat();
}

// The parameter is a fixture file name, which ReadData turns into that file's bytes.
class RtfFixture : public testing::TestWithParam<const char*> {};

// The round trip works in three steps. The file is loaded and written, and every written byte must
// be below 0x80. The written RTF is loaded again, and Describe of both documents must agree, where
// an empty FirstDifference means no difference. Writing the reloaded document must then give the
// same bytes, so the output depends only on the document and not on quirks of the source file.
TEST_P(RtfFixture, WritesSevenBitRtfThatReadsBackTheSame) {
  const auto document = Load(ReadData(GetParam()));
  const std::string written = WriteRtf(*document);
  // An ASSERT stops at the first high byte, so one bad file gives one failure rather than one
  // failure per byte.
  for (const char c : written) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  const auto again = Load(written);
  EXPECT_EQ(FirstDifference(Describe(*document), Describe(*again)), "");
  // The output must be byte-identical to the first write. This makes one write a fixed point, and
  // it is what keeps placeholder searches in written RTF stable.
  EXPECT_EQ(WriteRtf(*again), written);
}

// The truncated file is among the cases as well, so a document loaded from a cut file must also
// round-trip.
INSTANTIATE_TEST_SUITE_P(Files, RtfFixture,
                         testing::Values("character_formatting.rtf", "character_formatting-truncated.rtf",
                                         "cocoa-license.rtf", "cp1251-russian-alphabet.rtf",
                                         "latex2rtf-essential.rtf", "paragraph_formatting.rtf",
                                         "text_color.rtf", "unicode4-openoffice.rtf",
                                         "word-mac-emfpict.rtf"));

// The bytes are decoded through the file's code page. The font family must come through exactly as
// the table names it, as a single family.
TEST(RtfFixtures, Cp1251BytesAreCyrillic) {
  const auto document = Load(ReadData("cp1251-russian-alphabet.rtf"));
  EXPECT_EQ(PlainText(*document),
            QStringLiteral(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя\nАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\n"
                           u"abcdefghigklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n"));
  EXPECT_EQ(FormatAt(document->begin()).fontFamilies().toStringList(), QStringList{"Times New Roman Cyr"});
}

TEST(RtfFixtures, WordForMacKeepsTextAndDropsPictures) {
  const auto document = Load(ReadData("word-mac-emfpict.rtf"));
  const QString text = PlainText(*document);
  // Mac Roman bytes and \uN both decode; no picture hex or shape property reaches the text.
  EXPECT_THAT(text.toStdString(), HasSubstr("The effects of CaMKII inhibition on cardiac muscle"));
  EXPECT_THAT(text.toStdString(), HasSubstr("(KN-93, 2\u03bcmol/L)"));
  EXPECT_THAT(text.toStdString(), HasSubstr("Masson\u2019s trichrome"));
  // "0000" is the kind of run that picture hex would leave in the text.
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("0000")));
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("shapeType")));
  // Content after a stray closing brace in the middle of the file is still read.
  EXPECT_THAT(text.toStdString(), HasSubstr("time in the non-diabetic rat heart"));
}

TEST(RtfFixtures, OpenOfficeUnicodeCharacters) {
  const auto document = Load(ReadData("unicode4-openoffice.rtf"));
  const QString text = PlainText(*document);
  // PlainText puts '\n' between paragraphs, so this prefix covers the first two paragraphs whole.
  EXPECT_TRUE(
      text.startsWith(QStringLiteral(u"This is an alpha in the OpenSymbol font: \uE0B7\n"
                                     u"This is one in the Standard Symbols font: \u03B1\n")));
  // Values above 32767 written unsigned are taken as they are.
  EXPECT_TRUE(text.contains(QStringLiteral(u"61601\t\t\uF0A1")));
}

TEST(RtfFixtures, TextColoursFromTheColourTable) {
  const auto document = Load(ReadData("text_color.rtf"));
  // Each case pairs the opening text of a paragraph with the colour expected at its first
  // character.
  struct Case {
    const char* Start;
    QColor Colour;
  } cases[] = {{"This text is colored Red.", QColor(255, 0, 0)},
               {"This text is colored Dark Blue.", QColor(0, 0, 128)},
               {"This text is colored Sea Green.", QColor(51, 153, 102)},
               {"This text is colored White.", QColor(255, 255, 255)}};
  for (const Case& c : cases) {
    const QTextCharFormat format = FormatAt(FindBlock(*document, c.Start));
    EXPECT_EQ(format.foreground().color(), c.Colour) << c.Start;
  }
  // After the coloured paragraphs, the automatic colour is the absence of a foreground property,
  // not black.
  EXPECT_FALSE(FormatAt(FindBlock(*document, "End colored text.")).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfFixtures, CharacterStyles) {
  const auto document = Load(ReadData("character_formatting.rtf"));
  const auto format = [&](const char* start) { return FormatAt(FindBlock(*document, start)); };
  EXPECT_EQ(format("Times New Roman Regular").fontWeight(), QFont::Normal);
  EXPECT_TRUE(format("Times New Roman Italic").fontItalic());
  EXPECT_EQ(format("Times New Roman Bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(format("Times New Roman Bold Italic").fontItalic());
  EXPECT_TRUE(format("This text is underlined completely.").fontUnderline());
  // Double underline is only checked as underline being on.
  EXPECT_TRUE(format("This text is double-underlined.").fontUnderline());
  EXPECT_TRUE(format("This text is formatted with strikethrough.").fontStrikeOut());
  EXPECT_FALSE(format("This text has no text effect.").fontUnderline());
  // 12 points is the plain paragraph's size as read from the file.
  EXPECT_EQ(format("This text has no text effect.").fontPointSize(), 12.0);
  // Hidden text is dropped.
  EXPECT_FALSE(PlainText(*document).contains(QStringLiteral("formatted as hidden")));
}

TEST(RtfFixtures, TruncatedFileLoadsWhatItHolds) {
  // This one ends in the header, before any text.
  EXPECT_EQ(PlainText(*Load(ReadData("character_formatting-truncated.rtf"))), QString());
  // Cut anywhere, a file gives the text up to the cut.
  const std::string full = ReadData("character_formatting.rtf");
  const QString fullText = PlainText(*Load(full));
  // Cuts start at 3000 bytes and move 61 bytes at a time. Each cut's text must be a prefix of the
  // full text, so a cut never invents, reorders or garbles text before it.
  for (std::size_t length = 3000; length < full.size(); length += 61) {
    const QString text = PlainText(*Load(std::string_view(full).substr(0, length)));
    EXPECT_TRUE(fullText.startsWith(text)) << "cut at " << length << ": " << text.right(40).toStdString();
    // Past 3700 bytes, every cut must already hold the start of the body text.
    if (length > 3700) {
      EXPECT_TRUE(text.startsWith(QStringLiteral("The quick brown fox"))) << length;
    }
  }
}

TEST(RtfFixtures, ParagraphAlignmentIndentsAndSpacing) {
  const auto document = Load(ReadData("paragraph_formatting.rtf"));
  struct Case {
    const char* Start;
    Qt::Alignment Align;
    // Lengths are in the document's units, at 15 twips each. 0.5 inch is 720 twips, which gives
    // 48, and 6 points is 120 twips, which gives 8.
    qreal Left, Right, First, Before, After;
  } cases[] = {
      {"This paragraph has left alignment.", Qt::AlignLeft, 0, 0, 0, 0, 0},
      {"This paragraph has centered alignment.", Qt::AlignHCenter, 0, 0, 0, 0, 0},
      {"This paragraph has right alignment.", Qt::AlignRight, 0, 0, 0, 0, 0},
      {"This paragraph has alignment justified.", Qt::AlignJustify, 0, 0, 0, 0, 0},
      {"This paragraph has 0.5\u201d text indentation.", Qt::AlignLeft, 48, 0, 0, 0, 0},
      {"This paragraph has 0.5\u201d text indentation from the right.", Qt::AlignLeft, 0, 48, 0, 0, 0},
      {"This paragraph has a Hanging Indent", Qt::AlignLeft, 48, 0, -48, 0, 0},
      {"This paragraph has 6pt spacing above it.", Qt::AlignLeft, 0, 0, 0, 8, 0},
      {"This paragraph will have 6pt spacing below it.", Qt::AlignLeft, 0, 0, 0, 0, 8},
  };
  for (const Case& c : cases) {
    const QTextBlockFormat format = FindBlock(*document, QString::fromUtf8(c.Start)).blockFormat();
    // Left-to-right paragraphs carry AlignAbsolute, so left and right stay the physical edges.
    EXPECT_EQ(format.alignment(), c.Align | Qt::AlignAbsolute) << c.Start;
    EXPECT_EQ(format.layoutDirection(), Qt::LeftToRight) << c.Start;
    EXPECT_DOUBLE_EQ(format.leftMargin(), c.Left) << c.Start;
    EXPECT_DOUBLE_EQ(format.rightMargin(), c.Right) << c.Start;
    EXPECT_DOUBLE_EQ(format.textIndent(), c.First) << c.Start;
    EXPECT_DOUBLE_EQ(format.topMargin(), c.Before) << c.Start;
    EXPECT_DOUBLE_EQ(format.bottomMargin(), c.After) << c.Start;
  }
  const QTextBlockFormat oneAndHalf =
      FindBlock(*document, "This paragraph has 1.5 Line spacing.").blockFormat();
  // 1.5 line spacing comes out as proportional height at 150 percent.
  EXPECT_EQ(oneAndHalf.lineHeightType(), QTextBlockFormat::ProportionalHeight);
  EXPECT_DOUBLE_EQ(oneAndHalf.lineHeight(), 150);
  const QTextBlockFormat exactly = FindBlock(*document, "This paragraph has exactly 12pt").blockFormat();
  EXPECT_EQ(exactly.lineHeightType(), QTextBlockFormat::FixedHeight);
  // Exactly 12 points is 240 twips, and 240 / 15 gives a fixed height of 16.
  EXPECT_DOUBLE_EQ(exactly.lineHeight(), 16);
}

TEST(RtfFixtures, CocoaListIsOneBulletedListAndCentredParagraph) {
  const auto document = Load(ReadData("cocoa-license.rtf"));
  const QTextBlock first = FindBlock(*document, "Redistributions of source code");
  const QTextBlock third = FindBlock(*document, "Neither the name");
  ASSERT_NE(first.textList(), nullptr);
  // Comparing the list pointers shows that the items share one list rather than each getting their
  // own.
  EXPECT_EQ(first.textList(), third.textList());
  EXPECT_EQ(first.textList()->count(), 3);
  EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
  // The list text ("\t\u2022\t" in the file) is the bullet's, not the paragraph's.
  EXPECT_TRUE(first.text().startsWith(QStringLiteral("Redistributions")));
  EXPECT_EQ(FindBlock(*document, "Redistribution and use").textList(), nullptr);
  // The paragraph right after the last item is empty and centred, and it stands outside the list.
  const QTextBlock centred = third.next();
  EXPECT_TRUE(centred.text().isEmpty());
  EXPECT_EQ(centred.blockFormat().alignment(), Qt::AlignHCenter | Qt::AlignAbsolute);
  EXPECT_EQ(centred.textList(), nullptr);
  // Seven paragraphs in all shows that the bullets' list text made no paragraphs of its own.
  EXPECT_EQ(document->blockCount(), 7);
}

}  // namespace
}  // namespace tav
