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

#include "platform/paths.h"

namespace tav {

namespace {

struct TFontFile {
  const char* Name;
  const char* Family;
  const char* Role;
  const char* Package;
};

// Only Tahoma's regular face: the bold file of the metric-compatible family carries
// regular outlines with bold advances, so bold text would not look bold. Qt emboldens the
// regular outlines instead, as it does for any family without a bold face. The fallback's
// bold face is real and is registered, so bold Hebrew does not depend on whether the
// machine happens to have it installed.
constexpr TFontFile kFontFiles[] = {
    {"tahoma.ttf", kCaptionFontFamily, "caption font", "fonts-wine"},
    {"DejaVuSans.ttf", kCaptionFallbackFamily, "caption fallback font", "fonts-dejavu-core"},
    {"DejaVuSans-Bold.ttf", kCaptionFallbackFamily, "caption fallback font", "fonts-dejavu-core"},
};

std::string RegisterOnce() {
  const std::string folder = ProgramFolder() + "/fonts/";
  std::string problems;
  for (const TFontFile& file : kFontFiles) {
    const std::string path = folder + file.Name;
    const std::string what = std::string("The ") + file.Role + " " + path;
    if (!FileExists(path)) {
      problems += what + " is missing (Debian package " + file.Package + "). ";
      continue;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(file.Family))
      problems += what + " cannot be used. ";
  }
  // Should Tahoma be missing after all, text in it is drawn in the fallback rather than in
  // what the font configuration offers.
  QFont::insertSubstitution(kCaptionFontFamily, kCaptionFallbackFamily);
  if (!problems.empty()) problems.pop_back();
  return problems;
}

QTextCharFormat WithFallbackFamily(QTextCharFormat Format) {
  QStringList families = Format.fontFamilies().toStringList();
  // A format without a family takes the document's font, and adding one would change it.
  if (families.isEmpty() || families.contains(kCaptionFallbackFamily)) return Format;
  families.append(kCaptionFallbackFamily);
  Format.setFontFamilies(families);
  return Format;
}

}  // namespace

void AddCaptionFallbackFamily(QTextDocument& Document) {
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
    cursor.setBlockCharFormat(WithFallbackFamily(block.charFormat()));
  }
  for (const TRun& run : runs) {
    cursor.setPosition(run.Start);
    cursor.setPosition(run.End, QTextCursor::KeepAnchor);
    cursor.setCharFormat(WithFallbackFamily(run.Format));
  }
  Document.setUndoRedoEnabled(undo);
}

std::string RegisterCaptionFonts() {
  static std::once_flag once;
  static std::string result;
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}

}  // namespace tav
