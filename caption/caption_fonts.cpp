#include "caption/caption_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <mutex>
#include <vector>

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
  struct TRun {
    int Start, End;
    QTextCharFormat Format;
  };
  std::vector<TRun> runs;  // collected first: changing formats merges fragments
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid())
        runs.push_back({fragment.position(), fragment.position() + fragment.length(), fragment.charFormat()});
    }
  }
  // Not undoable: the change is not the user's.
  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  QTextCursor cursor(&Document);
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    cursor.setPosition(block.position());
    cursor.setBlockCharFormat(WithFamilies(block.charFormat(), ForDrawing));
  }
  for (const TRun& run : runs) {
    cursor.setPosition(run.Start);
    cursor.setPosition(run.End, QTextCursor::KeepAnchor);
    cursor.setCharFormat(WithFamilies(run.Format, ForDrawing));
  }
  Document.setUndoRedoEnabled(undo);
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
