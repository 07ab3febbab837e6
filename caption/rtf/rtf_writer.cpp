/*
 * Serialises a QTextDocument as RTF in one pass. Each block is written as a paragraph-format reset
 * followed by its runs. Each run writes only the character words that differ from the previous
 * run, which is tracked in FCurrent across paragraphs. Font and colour tables fill up while the
 * body is produced, so Write builds the header and tables after every block and then appends the
 * body. FNeedDelimiter links Word and WriteText, so plain text after a control word gets its
 * separating space.
 */
#include "caption/rtf/rtf_writer.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "caption/rtf/rtf_tables.h"

namespace tav {
namespace {

// How far a bullet hangs left of its text. 360 twips is 24 pixels at 15 twips a pixel, and it is
// capped by the paragraph's own left indent.
constexpr int kBulletHangTwips = 360;

using TRunAttributes = TRtfCharAttributes;

int Twips(qreal Pixels) {
  return static_cast<int>(std::lround(Pixels * kRtfTwipsPerPixel));
}

class TRtfWriter {
 public:
  explicit TRtfWriter(const QTextDocument& Document) : FDocument(Document) {}

  std::string Write();

 private:
  void WriteBlock(const QTextBlock& Block);
  void WriteParagraphFormat(const QTextBlock& Block);
  void WriteRunFormat(const QTextCharFormat& Format);
  void WriteText(const QString& Text);
  void Word(const char* Name, std::int64_t Value);
  void Word(const char* Name);

  TRunAttributes Attributes(const QTextCharFormat& Format);
  QString Family(const QTextCharFormat& Format) const;
  int FontIndex(const QString& Family);
  int ColorIndex(const QColor& Color);
  std::string EscapedFontName(const QString& Family) const;

  const QTextDocument& FDocument;
  std::vector<QString> FFonts;
  std::vector<QColor> FColors;
  // Index of the bullet font in FFonts, appended at the first list paragraph; -1 until then.
  int FSymbolFont = -1;
  // Starts at the defaults the reader also assumes (font 0, 24 half points, automatic colours, no
  // styles), so a first run in f0 at 12 points writes no character words.
  TRunAttributes FCurrent;
  std::string FBody;
  bool FNeedDelimiter = false;  // a control word was written and text may follow
};

std::string TRtfWriter::Write() {
  // The first text's family is the default font (f0): the reader starts in it, and the
  // choice depends on the content alone, so what was read back writes the same.
  const QTextBlock first = FDocument.begin();
  const auto firstFragment = first.begin();
  // An empty first paragraph has no fragment, so its mark's format supplies the family.
  FontIndex(Family(firstFragment.atEnd() ? first.charFormat() : firstFragment.fragment().charFormat()));

  FBody += "\\viewkind4\\uc1";
  for (QTextBlock block = FDocument.begin(); block.isValid(); block = block.next()) WriteBlock(block);

  // The tables are complete only now, because runs and list paragraphs add to FFonts and FColors
  // while the body is written.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
  for (std::size_t i = 0; i < FFonts.size(); ++i) {
    const bool symbol = static_cast<int>(i) == FSymbolFont;
    rtf += "{\\f" + std::to_string(i) + (symbol ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset0 ") +
           EscapedFontName(FFonts[i]) + ";}";
  }
  // The empty first entry is colour 0, the automatic colour, which is why ColorIndex counts from
  // 1.
  rtf += "}\r\n{\\colortbl ;";
  for (const QColor& color : FColors) {
    rtf += "\\red" + std::to_string(color.red()) + "\\green" + std::to_string(color.green()) + "\\blue" +
           std::to_string(color.blue()) + ";";
  }
  rtf += "}\r\n";
  rtf += FBody;
  rtf += "}\r\n";
  return rtf;
}

void TRtfWriter::Word(const char* Name, std::int64_t Value) {
  FBody += '\\';
  FBody += Name;
  FBody += std::to_string(Value);
  FNeedDelimiter = true;
}

void TRtfWriter::Word(const char* Name) {
  FBody += '\\';
  FBody += Name;
  FNeedDelimiter = true;
}

void TRtfWriter::WriteBlock(const QTextBlock& Block) {
  WriteParagraphFormat(Block);
  bool empty = true;
  for (auto it = Block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid() || fragment.length() == 0) continue;
    WriteRunFormat(fragment.charFormat());
    WriteText(fragment.text());
    empty = false;
  }
  // An empty paragraph's height comes from its mark's format.
  if (empty) WriteRunFormat(Block.charFormat());
  Word("par");
  FBody += "\r\n";
  // The line break itself ends the control word, and the reader drops line ends, so no delimiter
  // space is owed.
  FNeedDelimiter = false;
}

void TRtfWriter::WriteParagraphFormat(const QTextBlock& Block) {
  const QTextBlockFormat format = Block.blockFormat();
  // "\pard" returns paragraph properties to their defaults, so every paragraph restates its own
  // words. Character properties are not reset by it and stay tracked in FCurrent.
  Word("pard");
  // The direction Qt lays the paragraph out in: text typed into a paragraph of no given
  // direction takes the direction of its first strong character.
  const bool rtl = Block.textDirection() == Qt::RightToLeft;
  if (rtl) Word("rtlpar");

  const Qt::Alignment align = format.alignment();
  const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;
  if (horizontal & Qt::AlignHCenter) {
    Word("qc");
  } else if (horizontal & Qt::AlignJustify) {
    Word("qj");
  } else {
    // Without AlignAbsolute, Qt mirrors left and right in a right-to-left paragraph.
    const bool mirrored = rtl && !(align & Qt::AlignAbsolute);
    // Take a right-to-left paragraph with AlignLeft|AlignAbsolute: mirrored and right are both
    // false, right differs from rtl, so "\qr" names its left edge. Plain AlignLeft there is
    // mirrored, sits at the start, and writes nothing.
    const bool right = ((horizontal & Qt::AlignRight) != 0) != mirrored;
    // "\qr" is the paragraph's end: the right edge left to right, the left edge right to
    // left; its start ("\ql") needs no word.
    if (right != rtl) Word("qr");
  }

  const QTextList* list = Block.textList();
  const qreal indentWidth = FDocument.indentWidth();
  // The list's indent adds to the block's own. A list indent of 1 with a 40-pixel indent width
  // gives "\li600" and, below, "\fi-360".
  qreal left = format.leftMargin() + format.indent() * indentWidth;
  if (list) left += list->format().indent() * indentWidth;
  const int leftTwips = Twips(left);
  const int firstTwips = list ? -std::min(leftTwips, kBulletHangTwips) : Twips(format.textIndent());
  if (firstTwips != 0) Word("fi", firstTwips);
  if (leftTwips != 0) Word("li", leftTwips);
  if (const int right = Twips(format.rightMargin())) Word("ri", right);
  if (const int before = Twips(format.topMargin())) Word("sb", before);
  if (const int after = Twips(format.bottomMargin())) Word("sa", after);

  const qreal height = format.lineHeight();
  switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      // 100 percent is single spacing and writes nothing; 150 percent gives "\sl360\slmult1".
      if (height > 0 && std::lround(height) != 100) {
        Word("sl", std::lround(height * kRtfLineMultipleUnit / 100.0));
        Word("slmult", 1);
      }
      break;
    // A minimum of 20 pixels becomes "\sl300\slmult0"; a fixed height writes the same value
    // negated.
    case QTextBlockFormat::MinimumHeight:
      if (Twips(height) > 0) {
        Word("sl", Twips(height));
        Word("slmult", 0);
      }
      break;
    case QTextBlockFormat::FixedHeight:
      if (Twips(height) > 0) {
        Word("sl", -Twips(height));
        Word("slmult", 0);
      }
      break;
    default: break;
  }

  if (list) {
    if (FSymbolFont < 0) {
      // The bullet font is appended once and reused by every later list paragraph.
      FSymbolFont = static_cast<int>(FFonts.size());
      FFonts.push_back(QStringLiteral("Symbol"));
    }
    const std::string symbol = std::to_string(FSymbolFont);
    // Rich-edit bullets: the text for old readers, then the bullet's description.
    FBody += "{\\pntext\\f" + symbol + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + symbol +
             "\\pnindent0{\\pntxtb\\'B7}}";
    FNeedDelimiter = false;
  }
}

void TRtfWriter::WriteRunFormat(const QTextCharFormat& Format) {
  const TRunAttributes next = Attributes(Format);
  if (next.Font != FCurrent.Font) Word("f", next.Font);
  if (next.HalfPoints != FCurrent.HalfPoints) Word("fs", next.HalfPoints);
  if (next.Fore != FCurrent.Fore) Word("cf", next.Fore);
  if (next.Back != FCurrent.Back) Word("highlight", next.Back);
  if (next.Bold != FCurrent.Bold) next.Bold ? Word("b") : Word("b", 0);
  if (next.Italic != FCurrent.Italic) next.Italic ? Word("i") : Word("i", 0);
  if (next.Underline != FCurrent.Underline) next.Underline ? Word("ul") : Word("ulnone");
  if (next.Strike != FCurrent.Strike) next.Strike ? Word("strike") : Word("strike", 0);
  FCurrent = next;
}

void TRtfWriter::WriteText(const QString& Text) {
  const std::string escaped = EscapeRtfText(Text);
  if (escaped.empty()) return;
  // A space ends the control word before plain text (and is not text itself).
  if (FNeedDelimiter && escaped.front() != '\\') FBody += ' ';
  FBody += escaped;
  FNeedDelimiter = false;
}

TRunAttributes TRtfWriter::Attributes(const QTextCharFormat& Format) {
  const QFont base = FDocument.defaultFont();
  TRunAttributes result;
  result.Font = FontIndex(Family(Format));

  // A pixel-sized default font of 16 pixels is 12 points (72 per 96 pixels), so 24 half points.
  qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 72.0 / 96.0;
  if (Format.hasProperty(QTextFormat::FontPointSize)) {
    points = Format.fontPointSize();
  } else if (Format.hasProperty(QTextFormat::FontPixelSize)) {
    points = Format.intProperty(QTextFormat::FontPixelSize) * 72.0 / 96.0;
  }
  // Any positive size gives at least one half point: 0.2 points rounds to 0 and becomes 1. Without
  // a usable size it falls back to 24.
  result.HalfPoints =
      points > 0 ? std::max(1, static_cast<int>(std::lround(points * 2))) : kRtfDefaultHalfPoints;

  const QBrush foreground = Format.foreground();
  // Without a set, painted brush the colour stays 0, automatic.
  if (Format.hasProperty(QTextFormat::ForegroundBrush) && foreground.style() != Qt::NoBrush)
    result.Fore = ColorIndex(foreground.color());
  const QBrush background = Format.background();
  if (Format.hasProperty(QTextFormat::BackgroundBrush) && background.style() != Qt::NoBrush)
    result.Back = ColorIndex(background.color());

  // Weights from DemiBold up are written as bold; lighter weights as not bold.
  result.Bold = Format.fontWeight() >= QFont::DemiBold;
  result.Italic = Format.fontItalic();
  result.Underline = Format.fontUnderline();
  result.Strike = Format.fontStrikeOut();
  return result;
}

QString TRtfWriter::Family(const QTextCharFormat& Format) const {
  const QStringList families = Format.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
  return FDocument.defaultFont().family();
}

int TRtfWriter::FontIndex(const QString& Family) {
  for (std::size_t i = 0; i < FFonts.size(); ++i)
    if (static_cast<int>(i) != FSymbolFont && FFonts[i] == Family) return static_cast<int>(i);
  FFonts.push_back(Family);
  return static_cast<int>(FFonts.size() - 1);
}

int TRtfWriter::ColorIndex(const QColor& Color) {
  // QColor::rgb() is always opaque, so colours that differ only in alpha share one entry.
  const QRgb rgb = Color.rgb();
  for (std::size_t i = 0; i < FColors.size(); ++i)
    if (FColors[i].rgb() == rgb) return static_cast<int>(i + 1);
  FColors.emplace_back(rgb);
  return static_cast<int>(FColors.size());
}

std::string TRtfWriter::EscapedFontName(const QString& Family) const {
  std::string name;
  for (const QChar qc : Family) {
    const char16_t c = qc.unicode();
    // ';' ends the entry and braces or backslashes would open markup: dropped.
    if (c < 0x20 || c == ';' || c == '{' || c == '}' || c == '\\') continue;
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else {
      name += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
    }
  }
  return name;
}

}  // namespace

std::string EscapeRtfText(const QString& Text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(Text.size()));
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i].unicode();
    // Symbol words are tried first and end in a space, the delimiter the tokenizer consumes, so
    // tab becomes "\tab ".
    if (const std::string_view word = RtfSymbolWordFor(c); !word.empty()) {
      result += '\\';
      result += word;
      result += ' ';
    } else if (IsDroppedTextChar(c)) {
      continue;
    } else if (c == '\\' || c == '{' || c == '}') {
      result += '\\';
      result += static_cast<char>(c);
    } else if (c < 0x80) {
      result += static_cast<char>(c);
    } else {
      result += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
    }
  }
  return result;
}

std::string WriteRtf(const QTextDocument& Document) {
  return TRtfWriter(Document).Write();
}

}  // namespace tav
