/*
 * Rewrites every character format in a document through the caller's function. It first records
 * each fragment's range and format, then applies the changes with undo recording off, and restores
 * the previous undo setting afterwards.
 */
#include "caption/char_formats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

namespace tav {

void ChangeCharFormats(QTextDocument& Document, const std::function<QTextCharFormat(QTextCharFormat)>& Change) {
  struct TRun {
    int Start, End;
    QTextCharFormat Format;
  };
  std::vector<TRun> runs;  // collected first: changing formats merges fragments
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextFragment fragment = it.fragment(); fragment.isValid())
        runs.push_back({fragment.position(), fragment.position() + fragment.length(), fragment.charFormat()});

  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  QTextCursor cursor(&Document);
  // Paragraph marks carry their own block character format, which no fragment covers, so each
  // block's mark is changed separately.
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    cursor.setPosition(block.position());
    cursor.setBlockCharFormat(Change(block.charFormat()));
  }
  // Each run is reselected by its recorded positions; changing formats moves no text, so those
  // positions stay valid.
  for (const TRun& run : runs) {
    cursor.setPosition(run.Start);
    cursor.setPosition(run.End, QTextCursor::KeepAnchor);
    cursor.setCharFormat(Change(run.Format));
  }
  Document.setUndoRedoEnabled(undo);
}

}  // namespace tav
