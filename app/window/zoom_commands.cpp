/*
 * Builds the window's View menu of zoom commands and a status-bar label showing the view's zoom,
 * and keeps the caption editor's keys from triggering those commands. Each command is a QAction
 * whose trigger runs its lambda through FGuard, and most lambdas zoom the view around its zoom
 * anchor. The constructor replaces the view's OnRedraw and OnNewGraphic callbacks, so every redraw
 * refreshes the label and every new picture returns to fit-to-page. The editor's event filter
 * checks its shortcut overrides against the shortcuts of the actions gathered in FActions.
 */
#include "app/window/zoom_commands.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <utility>

#include "view/image_scroll_box.h"

namespace tav {

TZoomCommands::TZoomCommands(QMainWindow& Window, TImageScrollBox& View, QWidget& Editor, TGuard Guard)
    : QObject(&Window), FView(View), FEditor(Editor), FGuard(std::move(Guard)) {
  QMenu* menu = Window.menuBar()->addMenu(tr("View"));
  // Two sequences, so Zoom In fires whether the key reports = or +.
  AddAction(*menu, "ViewZoomIn", tr("Zoom &In"), {QKeySequence("Ctrl+="), QKeySequence("Ctrl++")},
            [this] { FView.ZoomSteps(1, FView.ZoomAnchor()); });
  AddAction(*menu, "ViewZoomOut", tr("Zoom &Out"), {QKeySequence("Ctrl+-")},
            [this] { FView.ZoomSteps(-1, FView.ZoomAnchor()); });
  menu->addSeparator();
  AddAction(*menu, "ViewFitToPage", tr("&Fit to Page"), {QKeySequence("Ctrl+0")},
            [this] { FView.SetZoomMode(TZoomMode::zmFitToPage); });
  AddAction(*menu, "ViewActualSize", tr("&Actual Size"), {QKeySequence("Ctrl+1")},
            [this] { FView.ZoomAround(100.0f, FView.ZoomAnchor()); });

  FZoomLabel = new QLabel(Window.statusBar());
  FZoomLabel->setObjectName("ZoomPercent");
  FZoomLabel->setMinimumWidth(50);
  FZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FZoomLabel->setToolTip(
      tr("Zoom: Ctrl+wheel or Ctrl+= and Ctrl+-; Ctrl+0 fits the page, Ctrl+1 shows 100 %"));
  Window.statusBar()->addPermanentWidget(FZoomLabel);

  FView.OnRedraw = [this](TDibGraphic&) { ShowZoom(); };
  FView.OnNewGraphic = [this](TDibGraphic& Graphic) {
    // Another picture starts as the window always shows one: whole, at most 100 %.
    FView.SetZoomMode(TZoomMode::zmFitToPage);
    // An empty picture leaves no zoom to show, so the label is blanked.
    if (Graphic.IsEmpty()) FZoomLabel->clear();
  };
  FEditor.installEventFilter(this);
}

void TZoomCommands::AddAction(QWidget& Menu, const char* Name, const QString& Caption,
                              const QList<QKeySequence>& Keys, std::function<void()> Command) {
  auto* action = new QAction(Caption, this);
  action->setObjectName(Name);
  action->setShortcuts(Keys);
  action->setShortcutContext(Qt::WindowShortcut);
  // The command is moved into the connection and lives as long as the action; each trigger hands
  // it to FGuard.
  connect(action, &QAction::triggered, this, [this, Command = std::move(Command)] { FGuard(Command); });
  Menu.addAction(action);
  FActions.append(action);
}

void TZoomCommands::ShowZoom() {
  FZoomLabel->setText(ZoomText(FView.ZoomPercent()));
}

bool TZoomCommands::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning false lets every other event reach the editor unchanged.
  if (Watched != &FEditor || Event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<const QKeyEvent*>(Event);
  // Ctrl++ comes with Shift on most layouts, and from the keypad with its own modifier.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  // Tried first with the modifiers as pressed, then without Shift, so Ctrl+Shift+= still matches
  // Ctrl+=.
  for (const Qt::KeyboardModifiers mods : {modifiers, modifiers & ~Qt::ShiftModifier}) {
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(key->key())));
    for (const QAction* action : FActions)
      for (const QKeySequence& shortcut : action->shortcuts())
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
          // Accepted here, the key goes to the editor instead of the window's shortcut.
          Event->accept();
          return true;
        }
  }
  // No zoom shortcut matched: the override stays unaccepted and the window's shortcuts work as
  // usual.
  return false;
}

QString ZoomText(float Percent) {
  // 7.34 shows as "7.3 %", while 9.96 falls through and shows as "10 %", so no value reads "10.0
  // %".
  if (Percent < 9.95f) return QString::number(Percent, 'f', 1) + QStringLiteral(" %");
  return QString::number(qRound(Percent)) + QStringLiteral(" %");
}

}  // namespace tav
