// Right-to-left captions as they come out in the picture. Visual order, alignment and
// shaping are judged from the picture's pixels alone; the fonts from the glyphs Qt draws.

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <ostream>
#include <set>
#include <string>

#include "caption/caption_composer.h"
#include "caption/caption_fonts.h"
#include "caption/caption_renderer.h"
#include "caption/tests/caption_test_support.h"

// Failures show family names as text.
static void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace tav {
namespace {

using testing_caption::Job;
using testing_caption::WhitePicture;

constexpr std::time_t kNow = 1781234567;
constexpr int kWidth = 400;
constexpr int kPhotoHeight = 200;  // the caption is at most as high as the photo

const std::string kShalom = "\\u1513?\\u1500?\\u1493?\\u1501?";  // shin lamed vav final-mem

// One paragraph after "\pard": f0 Tahoma, f1 Arial with the Hebrew character set (Windows
// names Arial for Hebrew, and the machine need not have it); red cf1, blue cf2.
std::string Caption(const std::string& Paragraph) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}"
         "{\\f1\\fswiss\\fcharset177 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
         "\\viewkind4\\uc1\\pard" +
         Paragraph + "\\par}";
}

enum class TInk { Any, Red, Blue };

bool IsInk(const TRgb& C, TInk Kind) {
  switch (Kind) {
    case TInk::Any: return C.Red + C.Green + C.Blue < 3 * 200;
    case TInk::Red: return C.Red - std::max(C.Green, C.Blue) > 80;
    case TInk::Blue: return C.Blue - std::max(C.Red, C.Green) > 80;
  }
  return false;
}

// The columns of the caption band that hold ink of a kind.
struct TInkColumns {
  int First = kWidth;
  int Last = -1;
  bool Empty() const { return Last < 0; }
  int Width() const { return Empty() ? 0 : Last - First + 1; }
};

// The caption drawn under a white photo, and where its ink of each kind lies.
class TDrawnCaption {
 public:
  TDrawnCaption(TCaptionComposer& Composer, const std::string& Rtf) {
    WhitePicture(FPicture, kWidth, kPhotoHeight);
    Composer.ResetPlacement(kPhotoHeight);
    Composer.DrawCaption(FPicture, Job(Rtf, kWidth, kPhotoHeight), kNow);
  }

  TInkColumns Columns(TInk Kind) const {
    TInkColumns columns;
    for (int y = kPhotoHeight; y < FPicture.GetHeight(); ++y)
      for (int x = 0; x < FPicture.GetWidth(); ++x)
        if (IsInk(FPicture.GetRGB(x, y), Kind)) {
          columns.First = std::min(columns.First, x);
          columns.Last = std::max(columns.Last, x);
        }
    return columns;
  }

 private:
  TDibGraphic FPicture;
};

struct OrderCase {
  const char* Name;
  const char* Direction;
  const char* After;  // logically after the Hebrew word and a space, in blue
  bool BlueLeft;      // whether it stands left of the (red) Hebrew word
};

class RtlCaptionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RtlCaptionOrder, HebrewAndWhatFollowsStandInVisualOrder) {
  const OrderCase& c = GetParam();
  TCaptionComposer composer;
  const TDrawnCaption drawn(composer, Caption(std::string(c.Direction) + "\\f1\\fs40\\cf1 " + kShalom +
                                              "\\cf0  \\f0\\cf2 " + c.After));
  const TInkColumns red = drawn.Columns(TInk::Red), blue = drawn.Columns(TInk::Blue);
  ASSERT_GT(red.Width(), 20) << "the Hebrew word is drawn";
  ASSERT_GT(blue.Width(), 15);
  if (c.BlueLeft) {
    EXPECT_LT(blue.Last, red.First);
  } else {
    EXPECT_LT(red.Last, blue.First);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtlCaptionOrder,
    testing::Values(OrderCase{"RtlDigits", "\\rtlpar", "123", true},
                    OrderCase{"RtlLatin", "\\rtlpar", "abc", true},
                    OrderCase{"LtrLatin", "\\ltrpar", "abc", false},
                    // Digits after a Hebrew word join its run even in a left-to-right paragraph.
                    OrderCase{"LtrDigits", "\\ltrpar", "123", true},
                    // "\rtlch" and "\ltrch" do not override the characters' own direction.
                    OrderCase{"RtlWithCharacterDirections", "\\rtlpar\\rtlch", "\\ltrch abc", true}),
    [](const testing::TestParamInfo<OrderCase>& Info) { return std::string(Info.param.Name); });

struct SideCase {
  const char* Name;
  const char* Words;
  const char* Side;
};

class RtlCaptionSide : public testing::TestWithParam<SideCase> {};

const char* InkSide(const TInkColumns& Ink) {
  if (Ink.Empty()) return "none";
  const bool atLeft = Ink.First <= 4, atRight = Ink.Last >= kWidth - 5;
  if (atLeft && !atRight) return "left";
  if (atRight && !atLeft) return "right";
  return std::abs(Ink.First + Ink.Last - (kWidth - 1)) <= 6 ? "centre" : "elsewhere";
}

TEST_P(RtlCaptionSide, InkStandsWhereTheParagraphIsAligned) {
  const SideCase& c = GetParam();
  TCaptionComposer composer;
  const TDrawnCaption drawn(composer, Caption(std::string(c.Words) + "\\f1\\fs32 " + kShalom + " abc 123"));
  const TInkColumns ink = drawn.Columns(TInk::Any);
  EXPECT_STREQ(InkSide(ink), c.Side) << ink.First << ".." << ink.Last;
  EXPECT_GT(ink.Width(), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtlCaptionSide,
    testing::Values(SideCase{"RtlNoAlignment", "\\rtlpar", "right"},
                    SideCase{"RtlStart", "\\rtlpar\\ql", "right"}, SideCase{"RtlEnd", "\\rtlpar\\qr", "left"},
                    SideCase{"RtlCentre", "\\rtlpar\\qc", "centre"}, SideCase{"LtrNoAlignment", "", "left"},
                    SideCase{"LtrRight", "\\ltrpar\\qr", "right"}),
    [](const testing::TestParamInfo<SideCase>& Info) { return std::string(Info.param.Name); });

TEST(RtlCaption, ArabicLettersJoin) {
  // Beh, yeh, teh: joined, the first two take their narrow initial and medial forms; kept
  // apart by zero-width non-joiners, each takes its wide isolated form.
  TCaptionComposer composer;
  const std::string joined = "\\u1576?\\u1610?\\u1578?";
  const std::string apart = "\\u1576?\\u8204?\\u1610?\\u8204?\\u1578?";
  for (const char* font : {"\\f0", "\\f1"}) {
    const int joinedWidth =
        TDrawnCaption(composer, Caption(std::string("\\rtlpar") + font + "\\fs48 " + joined))
            .Columns(TInk::Any)
            .Width();
    const int apartWidth =
        TDrawnCaption(composer, Caption(std::string("\\rtlpar") + font + "\\fs48 " + apart))
            .Columns(TInk::Any)
            .Width();
    EXPECT_GT(joinedWidth, 15) << font;
    EXPECT_LT(joinedWidth * 10, apartWidth * 8)
        << font << ": " << joinedWidth << " joined, " << apartWidth << " apart";
  }
}

// The families of the fonts whose glyphs draw the caption's first paragraph, and whether
// a glyph is missing (drawn as a box) anywhere in it.
struct TGlyphFonts {
  std::set<QString> Families;
  std::set<QString> Styles;
  bool Missing = false;
};

TGlyphFonts GlyphFontsOf(const std::string& CaptionRtf) {
  TCaptionRenderer renderer;
  renderer.Load(CaptionRtf, kWidth);
  renderer.MeasuredHeight(1000);  // lays the caption out
  TGlyphFonts fonts;
  const QTextLayout* layout = renderer.Document().begin().layout();
  // Line by line: the layout as a whole keeps no glyphs once it is laid out.
  for (int i = 0; i < layout->lineCount(); ++i)
    for (const QGlyphRun& run : layout->lineAt(i).glyphRuns()) {
      fonts.Families.insert(run.rawFont().familyName());
      fonts.Styles.insert(run.rawFont().styleName());
      const QList<quint32> glyphs = run.glyphIndexes();
      fonts.Missing = fonts.Missing || std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end();
    }
  return fonts;
}

TGlyphFonts GlyphFonts(const std::string& Paragraph) {
  return GlyphFontsOf(Caption(Paragraph));
}

TEST(RtlCaption, HebrewIsDrawnFromTheFallbackFontArabicFromTahoma) {
  ASSERT_EQ(RegisterCaptionFonts(), "");
  const QString tahoma = QString::fromLatin1(kCaptionFontFamily),
                dejaVu = QString::fromLatin1(kCaptionFallbackFamily);
  struct Case {
    std::string Paragraph;
    std::set<QString> Families;  // empty: any, as long as no glyph is missing
  } cases[] = {
      {"\\rtlpar\\f0 Harbour", {tahoma}},
      // Tahoma has no Hebrew: the fallback family draws it, whatever else the machine has.
      {"\\rtlpar\\f0 " + kShalom, {dejaVu}},
      {"\\rtlpar\\f0 " + kShalom + " abc", {dejaVu, tahoma}},
      // Tahoma's own Arabic letters.
      {"\\rtlpar\\f0\\u1576?\\u1610?\\u1578?", {tahoma}},
      // Arial, which the machine may lack or have with Hebrew of its own, finds glyphs.
      {"\\rtlpar\\f1 " + kShalom, {}},
  };
  for (const Case& c : cases) {
    const TGlyphFonts fonts = GlyphFonts(c.Paragraph);
    EXPECT_FALSE(fonts.Missing) << c.Paragraph;
    if (!c.Families.empty()) {
      EXPECT_EQ(fonts.Families, c.Families) << c.Paragraph;
    }
  }
  // Bold Hebrew comes from the fallback's own bold face.
  const TGlyphFonts bold = GlyphFonts("\\rtlpar\\f0\\b " + kShalom);
  EXPECT_EQ(bold.Families, std::set<QString>{dejaVu});
  EXPECT_EQ(bold.Styles, std::set<QString>{QStringLiteral("Bold")});
}

TEST(RtlCaption, FallbackFamilyFollowsEveryFamilyOnce) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat arial, plain;
  arial.setFontFamilies({QStringLiteral("Arial")});
  cursor.insertText(QStringLiteral("a"), arial);
  cursor.insertText(QStringLiteral("b"), plain);  // the document's font: left alone
  cursor.insertBlock(QTextBlockFormat(), arial);  // an empty paragraph: its mark's font
  AddCaptionFallbackFamily(document);
  AddCaptionFallbackFamily(document);
  const QStringList withFallback{QStringLiteral("Arial"), QString::fromLatin1(kCaptionFallbackFamily)};
  const QTextBlock first = document.begin();
  auto fragment = first.begin();
  EXPECT_EQ(fragment.fragment().charFormat().fontFamilies().toStringList(), withFallback);
  ++fragment;
  EXPECT_FALSE(fragment.fragment().charFormat().hasProperty(QTextFormat::FontFamilies));
  EXPECT_EQ(first.next().charFormat().fontFamilies().toStringList(), withFallback);
  EXPECT_EQ(document.toPlainText(), QStringLiteral("ab\n"));
}

TEST(CaptionFonts, WindowsFamiliesAreDrawnInTheBundledStandInsWhateverTheMachineHas) {
  ASSERT_EQ(RegisterCaptionFonts(), "");
  const std::string head =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}{\\f1 Arial;}{\\f2 Times New Roman;}{\\f3 Courier New;}"
      "{\\f4 Helvetica;}{\\f5 MS Sans Serif;}{\\f6 Nowhere Grotesk;}{\\f7 Arial CE;}}\\pard";
  const QString sans = QString::fromLatin1(kLiberationSansFamily);
  struct Case {
    std::string Paragraph;
    QString Family;
    QString Style;
  } cases[] = {
      {"\\f1 Harbour", sans, "Regular"},
      {"\\f1\\b\\i Harbour", sans, "Bold Italic"},
      {"\\f4 Harbour", sans, "Regular"},
      {"\\f7 Harbour", sans, "Regular"},
      {"\\f2\\i Harbour", QString::fromLatin1(kLiberationSerifFamily), "Italic"},
      {"\\f3\\b Harbour", QString::fromLatin1(kLiberationMonoFamily), "Bold"},
      {"\\f5 Harbour", QString::fromLatin1(kCaptionFontFamily), "Regular"},
      // A family the machine lacks: the fallback, not the font configuration's guess.
      {"\\f6 Harbour", QString::fromLatin1(kCaptionFallbackFamily), "Book"},
  };
  for (const Case& c : cases) {
    const TGlyphFonts fonts = GlyphFontsOf(head + c.Paragraph + "\\par}");
    EXPECT_FALSE(fonts.Missing) << c.Paragraph;
    EXPECT_EQ(fonts.Families, std::set<QString>{c.Family}) << c.Paragraph;
    EXPECT_EQ(fonts.Styles, std::set<QString>{c.Style}) << c.Paragraph;
  }
}

TEST(CaptionFonts, OnlyTheDrawnCopyTakesTheStandIn) {
  QTextDocument edited, drawn;
  for (QTextDocument* document : {&edited, &drawn}) {
    QTextCursor cursor(document);
    QTextCharFormat arial, plain;
    arial.setFontFamilies({QStringLiteral("Arial")});
    cursor.insertText(QStringLiteral("a"), arial);
    cursor.insertText(QStringLiteral("b"), plain);
  }
  AddCaptionFallbackFamily(edited);
  UseBundledCaptionFamilies(drawn);
  UseBundledCaptionFamilies(drawn);
  const QString fallback = QString::fromLatin1(kCaptionFallbackFamily);
  // The editor keeps the name the RTF writer writes; the drawn copy names what draws it.
  EXPECT_EQ(edited.begin().begin().fragment().charFormat().fontFamilies().toStringList(),
            (QStringList{QStringLiteral("Arial"), fallback}));
  auto fragment = drawn.begin().begin();
  EXPECT_EQ(fragment.fragment().charFormat().fontFamilies().toStringList(),
            (QStringList{QString::fromLatin1(kLiberationSansFamily), fallback}));
  ++fragment;
  EXPECT_FALSE(fragment.fragment().charFormat().hasProperty(QTextFormat::FontFamilies));
}

}  // namespace
}  // namespace tav
