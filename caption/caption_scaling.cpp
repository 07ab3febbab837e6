#include "caption/caption_scaling.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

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
  const double rows = std::clamp(std::round(Height * Factor), 0.0, static_cast<double>(INT_MAX));
  return static_cast<int>(rows);
}

void UseScalableLayout(QTextDocument& Document) {
  QFont font = Document.defaultFont();
  font.setHintingPreference(QFont::PreferNoHinting);
  Document.setDefaultFont(font);
  Document.setUseDesignMetrics(true);

  struct TRun {
    int Start, End;
    QTextCharFormat Format;
  };
  std::vector<TRun> runs;  // collected first: changing formats merges fragments
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextFragment fragment = it.fragment(); fragment.isValid())
        runs.push_back({fragment.position(), fragment.position() + fragment.length(), fragment.charFormat()});

  // Not undoable: the change is not the user's.
  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  QTextCursor cursor(&Document);
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    cursor.setPosition(block.position());
    cursor.setBlockCharFormat(Unhinted(block.charFormat()));
  }
  for (const TRun& run : runs) {
    cursor.setPosition(run.Start);
    cursor.setPosition(run.End, QTextCursor::KeepAnchor);
    cursor.setCharFormat(Unhinted(run.Format));
  }
  Document.setUndoRedoEnabled(undo);
}

}  // namespace tav
