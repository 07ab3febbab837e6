#pragma once

#include <QObject>

class QAction;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace tav {

/// The window's edit commands (cut, copy, paste, delete, undo, select all) acting on the
/// control that has the keyboard focus in the window, when it is one that edits text: the
/// caption editor, a line edit, or an editable combo box's text. With any other control
/// focused (the picture list, the view, a button) they do nothing, so a Del meant for the
/// list never erases caption text.
class TEditCommands : public QObject {
 public:
  /// Owned by Window (its Qt parent); binds the actions named EditCut, EditCopy,
  /// EditPaste, EditDelete, EditUndo and EditSelectAll among its children.
  explicit TEditCommands(QWidget& Window);

 private:
  /// The focused control that edits text: one of the two, or neither.
  struct TTarget {
    QTextEdit* Text = nullptr;
    QLineEdit* Line = nullptr;
  };
  TTarget FocusedTarget() const;
  void Bind(const char* Action, void (*OnText)(QTextEdit&), void (*OnLine)(QLineEdit&));

  QWidget& FWindow;
};

}  // namespace tav
