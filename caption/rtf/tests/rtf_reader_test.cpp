// Small Windows-style RTF written for the cases the fixtures do not hold.

#include "caption/rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <string>

#include "caption/rtf/tests/rtf_test_support.h"

namespace tav {
namespace {
using namespace testing_rtf;

// A rich-edit header around Body: Arial, Hebrew Arial, Symbol; red and yellow.
std::string Rich(const std::string& Body) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
         "{\\f1\\fswiss\\fcharset177 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\f0\\fs20 " +
         Body + "}\r\n";
}

// The format of the block's first text; the block must hold some (an empty block has no
// fragment to ask).
QTextCharFormat FirstFormat(const QTextBlock& Block) {
  return Block.begin().fragment().charFormat();
}

struct TextCase {
  const char* Name;
  std::string Rtf;
  std::u16string Expected;  // paragraphs joined by '\n'
};

class RtfText : public testing::TestWithParam<TextCase> {};

// The whole text is compared at once, paragraphs included.
TEST_P(RtfText, ReadsTheText) {
  EXPECT_EQ(PlainText(*Load(GetParam().Rtf)), QString::fromStdU16String(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfText,
    testing::Values(
        TextCase{"HebrewBytes", Rich("\\rtlpar\\qr\\f1\\'f9\\'ec\\'e5\\'ed\\par"),
                 u"\u05e9\u05dc\u05d5\u05dd"},
        TextCase{"AnsiCodePageForAnsiFonts",
                 "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'e0\\'e1}",
                 u"\u0430\u0431"},
        TextCase{"MacRoman", "{\\rtf1\\mac\\ansicpg10000{\\fonttbl{\\f0\\fcharset0 Times;}}\\f0 caf\\'8e}",
                 u"caf\u00e9"},
        TextCase{"DoubleByteCodePage",
                 "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'82\\'a0\\'93\\'fa}",
                 u"\u3042\u65e5"},
        TextCase{"UnicodeNegativeAndFallback", Rich("\\u-4064?\\u8364?x"), u"\uf020\u20acx"},
        TextCase{"SurrogatePair", Rich("\\u-10179?\\u-8704?"), u"\U0001F600"},
        TextCase{"LoneSurrogate", Rich("\\u-10179?x"), u"\ufffdx"},
        TextCase{"NoFallback", Rich("\\uc0\\u1488\\u1489 x"), u"\u05d0\u05d1x"},
        TextCase{"HebrewCodePageWithPoints",
                 "{\\rtf1\\ansi\\ansicpg1255{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\f0\\rtlpar "
                 "\\'f9\\'c8\\'ec\\'e5\\'ed 12\\par}",
                 u"\u05e9\u05b8\u05dc\u05d5\u05dd 12"},
        TextCase{"ArabicFontCharset",
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
                 "{\\f1\\fnil\\fcharset178 Arial;}}\\rtlpar\\f1\\'c8\\'ed\\'ca\\f0  a\\'e9\\par}",
                 u"\u0628\u064a\u062a a\u00e9"},
        // What Word writes around right-to-left runs: the text itself is all that shows.
        TextCase{"CharacterDirectionWords",
                 "{\\rtf1\\ansi\\ansicpg1255{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
                 "{\\f1\\fbidi\\fcharset177 Arial;}}\\pard\\rtlpar{\\rtlch\\fcs1 \\af1\\afs20 "
                 "\\ltrch\\fcs0 \\f1 \\'e0}{\\ltrch abc}{\\rtlch \\'e1}\\par}",
                 u"\u05d0abc\u05d1"},
        TextCase{"TwoFallbackBytesCountEscapes", Rich("\\uc2\\u1488\\'e0\\'e0b\\u1489 ab"), u"\u05d0b\u05d1"},
        TextCase{"FallbackCountIsScoped", Rich("{\\uc2\\u1488 xy}\\u1489 ?z"), u"\u05d0\u05d1z"},
        TextCase{"Symbols",
                 Rich("a\\tab b\\line c\\~d\\-e\\_f\\{\\}\\\\\\emdash\\endash\\bullet\\lquote\\rquote"
                      "\\ldblquote\\rdblquote"),
                 u"a\tb\u2028c\u00a0de\u2011f{}\\\u2014\u2013\u2022\u2018\u2019\u201c\u201d"},
        TextCase{
            "SkippedDestinations",
            Rich("{\\*\\unknown hidden}{\\stylesheet{Normal;}}{\\info{\\title T}}{\\pict\\wmetafile8 0102ab}"
                 "{\\object{\\objdata 00}}{\\header H}{\\footnote F}{\\*\\shppict{\\pict ff}}"
                 "{\\nonshppict{\\pict ee}}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt shown}}"
                 "{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv 1}}}}"),
            u"shown"},
        TextCase{"BinaryDataIsNotMarkup", Rich("{\\pict\\bin6 }}{{\\\\}x"), u"x"},
        TextCase{"HiddenText", Rich("a{\\v hidden}b\\v c\\v0 d"), u"abd"},
        TextCase{"ParagraphsAndFinalPar", Rich("one\\par two\\par"), u"one\ntwo"},
        TextCase{"EmptyParagraphBeforeFinalPar", Rich("one\\par\\par"), u"one\n"},
        TextCase{"NoFinalPar", Rich("one\\par two"), u"one\ntwo"}, TextCase{"Empty", Rich(""), u""},
        TextCase{"TextAfterTheDocumentGroupCloses", Rich("a}}{b") + std::string(" \r\n\0", 4), u"ab"},
        TextCase{"UnknownWordsIgnored", Rich("\\madeup12 a\\zz-3 b"), u"ab"},
        TextCase{"TruncatedInAnEscape", Rich("ab\\'e").substr(0, Rich("ab\\'e").size() - 3), u"ab"},
        TextCase{"TruncatedInAWord", "{\\rtf1 ab\\pa", u"ab"},
        TextCase{
            "WordBulletListDropsItsListText",
            Rich("{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}\\listid7}}"
                 "{\\*\\listoverridetable{\\listoverride\\listid7\\ls2}}\\ls2{\\listtext\\f2\\'b7\\tab}"
                 "item\\par"),
            u"item"},
        TextCase{
            "WordNumberedListKeepsItsNumber",
            Rich("{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid7}}"
                 "{\\*\\listoverridetable{\\listoverride\\listid7\\ls2}}\\ls2{\\listtext 1.\\tab}item\\par"),
            u"1.\titem"},
        TextCase{"NumberedListKeepsItsNumber",
                 Rich("{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}first\\par"), u"1.\tfirst"}));

// Only the first paragraph carries a "\pn" group. "two" has just "\pntext", but no "\pard" came
// between, so it stays in the same list. The "\pard" before "plain" ends the list. "three" opens a
// new "\pn" group after that "\pard", so it gets a list of its own.
TEST(RtfReader, BulletsFromPnGroups) {
  const auto document = Load(
      Rich("\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 "
           "one\\par"
           "{\\pntext\\f2\\'B7\\tab}two\\par"
           "\\pard plain\\par"
           "{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\li360 three\\par"));
  // The "\pntext" text does not appear, because the bullet is the list's, not the paragraph's.
  ASSERT_EQ(PlainText(*document), QStringLiteral("one\ntwo\nplain\nthree"));
  const QTextBlock one = document->begin();
  const QTextBlock two = one.next();
  const QTextBlock plain = two.next();
  const QTextBlock three = plain.next();
  ASSERT_NE(one.textList(), nullptr);
  EXPECT_EQ(one.textList(), two.textList());
  EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(plain.textList(), nullptr);
  ASSERT_NE(three.textList(), nullptr);
  EXPECT_NE(three.textList(), one.textList());
  // "\li360" is 360 twips, and 360 / 15 gives 24.
  EXPECT_DOUBLE_EQ(one.blockFormat().leftMargin(), 24);
}

// The paragraphs set every attribute, clear them one by one, scope some in a group, reset them
// with "\plain", and finally ask for a font absent from the table.
TEST(RtfReader, CharacterAttributes) {
  const auto document =
      Load(Rich("\\cf1\\highlight2\\b\\i\\ul\\strike\\fs32 all\\par"
                "\\cf0\\highlight0\\b0\\i0\\ulnone\\strike0 none\\par"
                "{\\cb1\\ul x}\\ul0 y\\par"
                "\\b\\cf1 bold\\plain plain\\par"
                "\\f7\\fs0 missing"));
  QTextBlock block = document->begin();
  QTextCharFormat f = FirstFormat(block);
  EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(f.background().color(), QColor(255, 255, 0));
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  EXPECT_TRUE(f.fontItalic() && f.fontUnderline() && f.fontStrikeOut());
  // "\fs32" counts half-points, so it gives 16 points.
  EXPECT_EQ(f.fontPointSize(), 16.0);
  EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});

  f = FirstFormat(block = block.next());
  // "\cf0" and "\highlight0" remove the brush rather than set a colour.
  EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundBrush));
  EXPECT_EQ(f.fontWeight(), QFont::Normal);
  EXPECT_FALSE(f.fontItalic() || f.fontUnderline() || f.fontStrikeOut());

  block = block.next();
  auto it = block.begin();
  // "\cb1" takes the background from colour index 1, red, and the group keeps it to "x".
  EXPECT_EQ(it.fragment().charFormat().background().color(), QColor(255, 0, 0));
  EXPECT_TRUE(it.fragment().charFormat().fontUnderline());
  ++it;
  EXPECT_FALSE(it.fragment().charFormat().fontUnderline());

  // \plain: the default font at 12 points, no colour, no style.
  block = block.next();
  it = block.begin();
  // The first fragment is "bold", so the second one is the text after "\plain".
  ++it;
  f = it.fragment().charFormat();
  EXPECT_EQ(it.fragment().text(), QStringLiteral("plain"));
  EXPECT_EQ(f.fontPointSize(), 12.0);
  EXPECT_EQ(f.fontWeight(), QFont::Normal);
  EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));

  // A font missing from the table is the default font; a zero size is the default size.
  f = FirstFormat(block.next());
  EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(f.fontPointSize(), 12.0);
}

TEST(RtfReader, ColourIndexZeroIsAutomatic) {
  // Even when the table's first entry is a colour.
  const auto document =
      Load("{\\rtf1{\\colortbl\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\\cf0 a\\cf1 b\\cf9 c}");
  // The iterator walks the fragments of the first paragraph.
  auto it = document->begin().begin();
  EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
  ++it;
  EXPECT_EQ(it.fragment().text(), QStringLiteral("b"));
  // "\cf1" picks the table's second entry.
  EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(255, 0, 0));
  ++it;
  // "\cf9" lies past the table's end and leaves the colour automatic.
  EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, WithoutFontTableTheDefaultFontAndTwelvePoints) {
  const auto document = Load("{\\rtf1 x}");
  const QTextCharFormat f = FirstFormat(document->begin());
  // With no font table, the reader's own fallback family and size apply, not anything taken from
  // the file.
  EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Tahoma"});
  EXPECT_EQ(f.fontPointSize(), 12.0);
}

TEST(RtfReader, ParagraphFormats) {
  const auto document =
      Load(Rich("\\qc\\li300\\ri150\\fi-150\\sb60\\sa120 centred\\par"
                "\\pard\\rtlpar\\ql\\f1 left\\par"
                "\\pard\\qj\\sl-300\\slmult0 exact\\par"
                "\\pard\\sl360\\slmult1 half\\par"
                "\\pard\\sl300 least\\par"
                "\\pard\\qr right\\par"));
  // HeightType is an int because lineHeightType returns one.
  struct Expected {
    Qt::Alignment Align;
    Qt::LayoutDirection Direction;
    int HeightType;
    qreal Height;
  } expected[] = {
      {Qt::AlignHCenter | Qt::AlignAbsolute, Qt::LeftToRight, QTextBlockFormat::SingleHeight, 0},
      // Logical in a right-to-left paragraph: "\ql" is its start, the right edge.
      {Qt::AlignLeading, Qt::RightToLeft, QTextBlockFormat::SingleHeight, 0},
      {Qt::AlignJustify | Qt::AlignAbsolute, Qt::LeftToRight, QTextBlockFormat::FixedHeight, 20},
      {Qt::AlignLeft | Qt::AlignAbsolute, Qt::LeftToRight, QTextBlockFormat::ProportionalHeight, 150},
      {Qt::AlignLeft | Qt::AlignAbsolute, Qt::LeftToRight, QTextBlockFormat::MinimumHeight, 20},
      {Qt::AlignRight | Qt::AlignAbsolute, Qt::LeftToRight, QTextBlockFormat::SingleHeight, 0},
  };
  // The expected formats match the paragraphs in order. "\sl-300\slmult0" gives a fixed 300 / 15 =
  // 20. "\sl360\slmult1" gives 360 / 240 = 1.5, stored as 150 percent. "\sl300" alone gives a
  // minimum height of 20. The first paragraph keeps the header's "\pard" state plus its own words.
  QTextBlock block = document->begin();
  for (const Expected& e : expected) {
    // ASSERT stops the walk if the document holds fewer paragraphs than the array.
    ASSERT_TRUE(block.isValid());
    const QTextBlockFormat f = block.blockFormat();
    EXPECT_EQ(f.alignment(), e.Align) << block.text().toStdString();
    EXPECT_EQ(f.layoutDirection(), e.Direction) << block.text().toStdString();
    EXPECT_EQ(f.lineHeightType(), e.HeightType) << block.text().toStdString();
    EXPECT_DOUBLE_EQ(f.lineHeight(), e.Height) << block.text().toStdString();
    block = block.next();
  }
  const QTextBlockFormat centred = document->begin().blockFormat();
  // Each value is twips divided by 15: 300 gives 20, 150 gives 10, -150 gives -10, 60 gives 4 and
  // 120 gives 8.
  EXPECT_DOUBLE_EQ(centred.leftMargin(), 20);
  EXPECT_DOUBLE_EQ(centred.rightMargin(), 10);
  EXPECT_DOUBLE_EQ(centred.textIndent(), -10);
  EXPECT_DOUBLE_EQ(centred.topMargin(), 4);
  EXPECT_DOUBLE_EQ(centred.bottomMargin(), 8);
}

// Words goes before the paragraph's text. Side is where LaidOutSide must find the laid-out line:
// "left", "right" or "centre".
struct DirectionCase {
  const char* Words;
  Qt::LayoutDirection Direction;
  Qt::Alignment Align;
  const char* Side;
};

class RtfParagraphDirection : public testing::TestWithParam<DirectionCase> {};

// Right to left, "\ql" and "\qr" are the paragraph's start and end (Windows reads them
// so); left to right they are the physical edges as before.
TEST_P(RtfParagraphDirection, AlignsAsWindowsDoes) {
  const DirectionCase& c = GetParam();
  const auto document = Load(Rich(std::string(c.Words) + " \\u1513?\\u1500?\\u1493?\\u1501? abc\\par"));
  const QTextBlock block = document->begin();
  EXPECT_EQ(block.blockFormat().layoutDirection(), c.Direction);
  EXPECT_EQ(block.blockFormat().alignment(), c.Align);
  EXPECT_EQ(LaidOutSide(*document, block), QString::fromUtf8(c.Side));
}

// The direction in force at the paragraph's end decides how "\ql" and "\qr" are read, whatever
// their order. So "\ql\rtlpar" is leading, and in "\rtlpar\qr\ltrpar" the later "\ltrpar" turns
// "\qr" into an absolute right.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfParagraphDirection,
    testing::Values(DirectionCase{"\\rtlpar", Qt::RightToLeft, Qt::AlignLeading, "right"},
                    DirectionCase{"\\rtlpar\\ql", Qt::RightToLeft, Qt::AlignLeading, "right"},
                    DirectionCase{"\\ql\\rtlpar", Qt::RightToLeft, Qt::AlignLeading, "right"},
                    DirectionCase{"\\rtlpar\\qr", Qt::RightToLeft, Qt::AlignTrailing, "left"},
                    DirectionCase{"\\rtlpar\\qc", Qt::RightToLeft, Qt::AlignHCenter, "centre"},
                    // A justified paragraph's last line stays at its start.
                    DirectionCase{"\\rtlpar\\qj", Qt::RightToLeft, Qt::AlignJustify, "right"},
                    DirectionCase{"", Qt::LeftToRight, Qt::AlignLeft | Qt::AlignAbsolute, "left"},
                    DirectionCase{"\\ltrpar", Qt::LeftToRight, Qt::AlignLeft | Qt::AlignAbsolute, "left"},
                    DirectionCase{"\\ltrpar\\qr", Qt::LeftToRight, Qt::AlignRight | Qt::AlignAbsolute, "right"},
                    DirectionCase{"\\ltrpar\\qc", Qt::LeftToRight, Qt::AlignHCenter | Qt::AlignAbsolute, "centre"},
                    DirectionCase{"\\rtlpar\\qr\\ltrpar", Qt::LeftToRight, Qt::AlignRight | Qt::AlignAbsolute,
                                  "right"},
                    // Character direction words leave the paragraph's direction alone.
                    DirectionCase{"\\rtlpar\\ltrch", Qt::RightToLeft, Qt::AlignLeading, "right"},
                    DirectionCase{"\\ltrpar\\rtlch", Qt::LeftToRight, Qt::AlignLeft | Qt::AlignAbsolute, "left"}));

TEST(RtfReader, RightToLeftIsPerParagraph) {
  // "\pard" starts the next paragraph left to right again; "\rtlpar" lasts until then.
  const auto document =
      Load(Rich("\\rtlpar\\qr one\\par two\\par\\pard three\\par\\pard\\rtlpar four"));
  // "two" follows no "\pard", so it keeps "\rtlpar" from "one".
  const Qt::LayoutDirection expected[] = {Qt::RightToLeft, Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft};
  QTextBlock block = document->begin();
  for (const Qt::LayoutDirection direction : expected) {
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.blockFormat().layoutDirection(), direction) << block.text().toStdString();
    block = block.next();
  }
  // The second paragraph also keeps "\qr", which in its right-to-left direction is read as
  // trailing.
  EXPECT_EQ(document->begin().next().blockFormat().alignment(), Qt::AlignTrailing);
}

TEST(RtfReader, EmptyParagraphKeepsTheSizeOfItsMark) {
  // The height of an empty caption line comes from the format at its \par.
  const auto document = Load(Rich("a\\par\\fs48\\par b"));
  // A block's own char format is the one at its paragraph mark. "\fs48" is half-points, so it
  // gives 24.
  EXPECT_EQ(document->begin().next().charFormat().fontPointSize(), 24.0);
}

TEST(RtfReader, HostileNestingIsBounded) {
  // 200000 nested groups hold the text "deep", with the same number of closing braces, and " tail"
  // must follow.
  const std::string deep = std::string(200000, '{') + "deep" + std::string(200000, '}');
  EXPECT_EQ(PlainText(*Load("{\\rtf1 " + deep + " tail}")), QStringLiteral("deep tail"));
  // Unbalanced both ways.
  EXPECT_EQ(PlainText(*Load("{\\rtf1 " + std::string(100000, '{') + "x")), QStringLiteral("x"));
  // The surplus closing braces do not end reading, so "b" is still read.
  EXPECT_EQ(PlainText(*Load("{\\rtf1 a" + std::string(100000, '}') + "b")), QStringLiteral("ab"));
  // Destinations deeper than the state stack do not take over their parent's state.
  EXPECT_EQ(PlainText(*Load("{\\rtf1 " + std::string(300, '{') + "{\\fonttbl{\\f0 X;}}{\\pntext 1.}z" +
                            std::string(300, '}') + "}")),
            QStringLiteral("z"));
  // A skipped destination deeper than the state stack still ends at its own brace.
  EXPECT_EQ(PlainText(*Load("{\\rtf1 " + std::string(300, '{') + "{\\pict 00}" + "y" + std::string(300, '}') +
                            "}")),
            QStringLiteral("y"));
}

TEST(RtfReader, HugeNumbersAreClamped) {
  const auto document = Load(Rich("\\fs99999999999\\li-99999999999\\uc99999\\u99999999 x\\bin99999999999"));
  // The huge font size comes out capped at 1638 points.
  EXPECT_EQ(FirstFormat(document->begin()).fontPointSize(), 1638.0);
  // The test only asks that the margin be no lower than -31680 twips, which at 15 twips per unit
  // is -2112.
  EXPECT_GE(document->begin().blockFormat().leftMargin(), -31680 / 15.0);
}

struct PlainCase {
  const char* Name;
  std::string Bytes;
  std::u16string Expected;
};

class RtfPlainText : public testing::TestWithParam<PlainCase> {};

// Input that is not RTF becomes one paragraph per line in the default font at 8 points, unlike the
// 12 points used for RTF that has no font table.
TEST_P(RtfPlainText, LinesAreParagraphsInTheDefaultFont) {
  const auto document = Load(GetParam().Bytes);
  EXPECT_EQ(PlainText(*document), QString::fromStdU16String(GetParam().Expected));
  // An empty document's first block has no fragment, which FirstFormat needs.
  if (!document->begin().text().isEmpty()) {
    const QTextCharFormat f = FirstFormat(document->begin());
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Tahoma"});
    EXPECT_EQ(f.fontPointSize(), 8.0);
  }
}

// "\r", "\r\n" and "\n" each end a line, and a blank line between two line ends gives an empty
// paragraph. A final line end adds no paragraph, and a byte order mark is dropped. Text that only
// looks like RTF is kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfPlainText,
    testing::Values(PlainCase{"Utf8", "caf\xc3\xa9\r\nna\xc3\xafve\n", u"caf\u00e9\nna\u00efve"},
                    PlainCase{"Cp1252", "caf\xe9\rsecond\r\n\r\nfourth", u"caf\u00e9\nsecond\n\nfourth"},
                    PlainCase{"Utf8ByteOrderMark", "\xef\xbb\xbfx", u"x"},
                    PlainCase{"RtfLookalike", " {\\rt1 x}", u" {\\rt1 x}"}, PlainCase{"Empty", "", u""}));

}  // namespace
}  // namespace tav
