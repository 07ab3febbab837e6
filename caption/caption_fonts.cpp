#include "caption/caption_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <mutex>
#include <utility>

#include "caption/char_formats.h"
#include "codecs/bundled_fonts.h"

namespace tav {

namespace {

// The family that draws what the caption sets in Family (a bundled one stays itself, also
// before the fonts are registered). Other families the machine has stay: the editor offers
// the machine's fonts.
QString FamilyToDraw(const QString& Family) {
  if (const QString standIn = MetricCompatibleFamily(Family); !standIn.isEmpty()) return standIn;
  // A family the machine lacks would become whatever the font configuration offers.
  return QFontDatabase::hasFamily(Family) ? Family : QString::fromLatin1(kCaptionFallbackFamily);
}

// Format with the fallback family after its own, and, for drawing, its first family
// replaced by the one that draws it.
QTextCharFormat WithFamilies(QTextCharFormat Format, bool ForDrawing) {
  QStringList families = Format.fontFamilies().toStringList();
  // A format without a family takes the document's font, and adding one would change it.
  if (families.isEmpty()) return Format;
  if (ForDrawing) families.first() = FamilyToDraw(families.first());
  families.removeDuplicates();
  if (!families.contains(kCaptionFallbackFamily)) families.append(kCaptionFallbackFamily);
  Format.setFontFamilies(families);
  return Format;
}

void SetFamilies(QTextDocument& Document, bool ForDrawing) {
  // Qt's glyph fallback takes a font's further families before the font configuration's
  // choices; a substitution is not consulted while the first family exists.
  ChangeCharFormats(Document, [ForDrawing](QTextCharFormat Format) { return WithFamilies(std::move(Format), ForDrawing); });
}

}  // namespace

void AddCaptionFallbackFamily(QTextDocument& Document) {
  SetFamilies(Document, false);
}

void UseBundledCaptionFamilies(QTextDocument& Document) {
  SetFamilies(Document, true);
}

std::string RegisterCaptionFonts() {
  static std::once_flag once;
  static std::string result;
  std::call_once(once, [] {
    result = RegisterBundledFonts();
    // Should Tahoma be missing after all, text in it is drawn in the fallback rather than
    // in what the font configuration offers.
    QFont::insertSubstitution(kCaptionFontFamily, kCaptionFallbackFamily);
  });
  return result;
}

}  // namespace tav
