#include "caption/caption_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "caption/caption_fonts.h"
#include "caption/caption_scaling.h"
#include "caption/rtf/rtf_reader.h"
#include "platform/exceptions.h"

namespace tav {

namespace {

constexpr int kDotsPerMeter96 = 3780;

QColor FromColorRef(unsigned Color) { return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }

}  // namespace

QFont TCaptionRenderer::DefaultFont() {
  QFont font(kCaptionFontFamily);
  // Text without a family of its own (typed into an empty editor) falls back alike.
  font.setFamilies({kCaptionFontFamily, kCaptionFallbackFamily});
  font.setPointSize(kSentinelPointSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoSubpixelAntialias | QFont::PreferAntialias));
  return font;
}

TCaptionRenderer::TCaptionRenderer() : FPaintDevice(1, 1, QImage::Format_ARGB32_Premultiplied) {
  if (const std::string problem = RegisterCaptionFonts(); !problem.empty()) throw Exception(problem);
  FPaintDevice.setDotsPerMeterX(kDotsPerMeter96);
  FPaintDevice.setDotsPerMeterY(kDotsPerMeter96);
  FDocument.setDocumentMargin(0);
  FDocument.setDefaultFont(DefaultFont());
  FDocument.documentLayout()->setPaintDevice(&FPaintDevice);
  FTextOption = FDocument.defaultTextOption();
}

void TCaptionRenderer::Load(const std::string& CaptionRtf, int Width, int DesignWidth) {
  // A scaled caption before this one changed these.
  FDocument.setDefaultFont(DefaultFont());
  FDocument.setDefaultTextOption(FTextOption);
  ReadRtf(CaptionRtf, FDocument, DefaultFont());
  UseBundledCaptionFamilies(FDocument);
  // The reader may replace the layout; keep it at 96 dpi.
  FDocument.documentLayout()->setPaintDevice(&FPaintDevice);

  QTextCursor cursor(&FDocument);
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat sentinel;
  sentinel.setForeground(FromColorRef(kSentinelColor));
  sentinel.setFontFamilies({QString(kCaptionFontFamily)});
  sentinel.setFontPointSize(kSentinelPointSize);
  // A new last paragraph with the formatting of the caption's last one.
  cursor.insertBlock(cursor.blockFormat(), sentinel);
  cursor.insertText(QStringLiteral("__________"), sentinel);

  // Sized to the picture, the caption is laid out once at its design width and drawn
  // through a scaling painter: the glyphs' outlines are drawn at their final size, and
  // the lines break where the design has them. Scaling the font sizes instead would not
  // do: the caption font asks for whole pixels per em, so its advances do not grow in
  // proportion and a line that fits at one size wraps at another.
  FWidth = Width;
  FLayoutWidth = Width;
  FScale = 1;
  if (const std::optional<double> scale = CaptionScale(Width, DesignWidth)) {
    UseScalableLayout(FDocument);
    FLayoutWidth = DesignWidth;
    FScale = *scale;
  }
  FDocument.setTextWidth(FLayoutWidth);
}

double TCaptionRenderer::SentinelTop() const {
  const QTextBlock last = FDocument.lastBlock();
  const QTextLayout* layout = last.layout();
  if (layout == nullptr || layout->lineCount() == 0) return FDocument.size().height();
  return layout->position().y() + layout->lineAt(0).y();
}

int TCaptionRenderer::MeasuredHeight(int PictureHeight) const {
  const double top = SentinelTop() * FScale;
  const double rounded = std::ceil(top - 1.0 / 64);  // layout positions are 1/64 pixel
  return static_cast<int>(std::clamp<double>(rounded, 0, std::max(0, PictureHeight)));
}

QImage TCaptionRenderer::Render(int Rows) const {
  QImage image(std::max(FWidth, 1), std::max(Rows, 1), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw EOutOfResources("Out of resources");
  image.setDotsPerMeterX(kDotsPerMeter96);
  image.setDotsPerMeterY(kDotsPerMeter96);
  image.fill(Qt::transparent);
  // Only the caption: the measuring paragraph stays out of the picture. In layout pixels.
  const double visible = std::min<double>(Rows / FScale, SentinelTop());
  if (FWidth > 0 && Rows > 0 && visible > 0) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    if (FScale != 1) painter.scale(FScale, FScale);
    painter.setClipRect(QRectF(0, 0, FLayoutWidth, visible));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, FLayoutWidth, visible);
    context.palette.setColor(QPalette::Text, Qt::black);
    FDocument.documentLayout()->draw(&painter, context);
  }
  return image;
}

}  // namespace tav
