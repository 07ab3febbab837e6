#include "caption/rtf/rtf_state.h"

#include <cstdlib>

namespace tav {

QTextBlockFormat ToBlockFormat(const TParaState& Para) {
  QTextBlockFormat format;
  Qt::Alignment align = Qt::AlignLeft;
  switch (Para.Align) {
    case TAlign::Left: align = Qt::AlignLeft; break;
    case TAlign::Centre: align = Qt::AlignHCenter; break;
    case TAlign::Right: align = Qt::AlignRight; break;
    case TAlign::Justify: align = Qt::AlignJustify; break;
  }
  // Left-to-right paragraphs are aligned physically, as rich-edit controls have it. In a
  // right-to-left paragraph "\ql" and "\qr" name its start and end (the right and the
  // left edge), which is what Qt makes of left and right there without AlignAbsolute.
  format.setAlignment(Para.Rtl ? align : align | Qt::AlignAbsolute);
  format.setLayoutDirection(Para.Rtl ? Qt::RightToLeft : Qt::LeftToRight);
  format.setLeftMargin(Para.Left / kRtfTwipsPerPixel);
  format.setRightMargin(Para.Right / kRtfTwipsPerPixel);
  // A bullet hangs left of the text by itself; "\fi" only made room for it.
  format.setTextIndent(Para.Bullet ? 0.0 : Para.First / kRtfTwipsPerPixel);
  format.setTopMargin(Para.Before / kRtfTwipsPerPixel);
  format.setBottomMargin(Para.After / kRtfTwipsPerPixel);
  // "\sl240\slmult1" is single spacing written out.
  const bool single = Para.Line == 0 || (Para.LineMultiple && std::abs(Para.Line) == kRtfLineMultipleUnit);
  if (!single) {
    if (Para.LineMultiple) {
      format.setLineHeight(std::abs(Para.Line) * 100.0 / kRtfLineMultipleUnit,
                           QTextBlockFormat::ProportionalHeight);
    } else if (Para.Line > 0) {
      format.setLineHeight(Para.Line / kRtfTwipsPerPixel, QTextBlockFormat::MinimumHeight);
    } else {
      format.setLineHeight(-Para.Line / kRtfTwipsPerPixel, QTextBlockFormat::FixedHeight);
    }
  }
  return format;
}

}  // namespace tav
