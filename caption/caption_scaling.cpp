/*
 * Sizes a caption designed for one picture width to another: a factor from the two widths, heights
 * scaled and rounded by it, and a document switched to design metrics with no hinting on its
 * default font and every character format.
 */
#include "caption/caption_scaling.h"

#include <QFont>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <cmath>

#include "caption/char_formats.h"

namespace tav {

namespace {

QTextCharFormat Unhinted(QTextCharFormat Format) {
  Format.setFontHintingPreference(QFont::PreferNoHinting);
  return Format;
}

}  // namespace

std::optional<double> CaptionScale(int PictureWidth, int DesignWidth) {
  if (DesignWidth <= 0) return std::nullopt;
  return static_cast<double>(std::max(PictureWidth, 0)) / DesignWidth;
}

int ScaledCaptionHeight(int Height, double Factor) {
  // Clamped before the cast so that a huge or negative product stays in int range; for example,
  // 100 rows at factor 1.5 gives 150.
  const double rows = std::clamp(std::round(Height * Factor), 0.0, static_cast<double>(INT_MAX));
  return static_cast<int>(rows);
}

void UseScalableLayout(QTextDocument& Document) {
  QFont font = Document.defaultFont();
  font.setHintingPreference(QFont::PreferNoHinting);
  Document.setDefaultFont(font);
  Document.setUseDesignMetrics(true);

  ChangeCharFormats(Document, Unhinted);
}

}  // namespace tav
