#include "app/window/edit_commands.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

namespace tav {

TEditCommands::TEditCommands(QWidget& Window) : QObject(&Window), FWindow(Window) {
  Bind(
      "EditCut", [](QTextEdit& E) { E.cut(); }, [](QLineEdit& E) { E.cut(); });
  Bind(
      "EditCopy", [](QTextEdit& E) { E.copy(); }, [](QLineEdit& E) { E.copy(); });
  Bind(
      "EditPaste", [](QTextEdit& E) { E.paste(); }, [](QLineEdit& E) { E.paste(); });
  Bind(
      "EditSelectAll", [](QTextEdit& E) { E.selectAll(); }, [](QLineEdit& E) { E.selectAll(); });
  Bind(
      "EditUndo", [](QTextEdit& E) { E.undo(); }, [](QLineEdit& E) { E.undo(); });
  // Erases the selection only; without one nothing (unlike the Del key in a line edit).
  Bind(
      "EditDelete", [](QTextEdit& E) { E.textCursor().removeSelectedText(); },
      [](QLineEdit& E) {
        if (E.hasSelectedText()) E.del();
      });
}

void TEditCommands::Bind(const char* Action, void (*OnText)(QTextEdit&), void (*OnLine)(QLineEdit&)) {
  QAction* action = FWindow.findChild<QAction*>(QString::fromLatin1(Action));
  if (!action) return;
  connect(action, &QAction::triggered, this, [this, OnText, OnLine] {
    const TTarget target = FocusedTarget();
    if (target.Text) OnText(*target.Text);
    if (target.Line) OnLine(*target.Line);
  });
}

TEditCommands::TTarget TEditCommands::FocusedTarget() const {
  // The window's own focus child: a menu opened over it does not take the focus away.
  QWidget* focus = FWindow.focusWidget();
  if (auto* text = qobject_cast<QTextEdit*>(focus))
    return text->isReadOnly() ? TTarget{} : TTarget{text, nullptr};
  // An editable combo box hands its focus to its line edit or keeps it, by Qt version.
  if (auto* box = qobject_cast<QComboBox*>(focus))
    return box->isEditable() ? TTarget{nullptr, box->lineEdit()} : TTarget{};
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    return line->isReadOnly() ? TTarget{} : TTarget{nullptr, line};
  return {};
}

}  // namespace tav
