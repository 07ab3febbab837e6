/*
 * Switches the buttons of one toolbar row between icon-only and icon-with-caption by comparing the
 * window's width with the width the row needs with captions. Measure captions every listed button,
 * sums the toolbars' size hints into FNeeded, then chooses. Apply sets each button's style and
 * records the choice in FShown. The window's event filter measures again on font, style and show
 * events; on resize it only compares and restyles.
 */
#include "app/window/toolbar_captions.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace tav {

TToolbarCaptions::TToolbarCaptions(QMainWindow& Window, std::vector<QToolBar*> Row,
                                   std::vector<QAction*> Captioned)
    : QObject(&Window), FWindow(Window), FRow(std::move(Row)), FCaptioned(std::move(Captioned)) {
  Measure();
  Window.installEventFilter(this);
}

void TToolbarCaptions::Apply(bool Captions) {
  FShown = Captions;
  for (QToolBar* bar : FRow)
    for (QAction* action : bar->actions())
      if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
        const bool captioned =
            Captions && std::find(FCaptioned.begin(), FCaptioned.end(), action) != FCaptioned.end();
        button->setToolButtonStyle(captioned ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
      }
}

void TToolbarCaptions::Measure() {
  // A button's new style invalidates its toolbar's layout at once, so the size hints
  // below are those with captions; nothing is painted in between.
  Apply(true);
  FNeeded = 0;
  for (const QToolBar* bar : FRow) FNeeded += bar->sizeHint().width();
  // Equal widths count as fitting: with FNeeded 900, a 900-pixel window keeps the captions.
  Apply(FWindow.width() >= FNeeded);
}

bool TToolbarCaptions::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FWindow) {
    switch (Event->type()) {
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::Show: Measure(); break;
      case QEvent::Resize:
        // Comparing with FShown restyles only when the width crosses FNeeded, not on every resize.
        if ((FWindow.width() >= FNeeded) != FShown) Apply(!FShown);
        break;
      default: break;
    }
  }
  // The event is never consumed here, so the window still handles it.
  return QObject::eventFilter(Watched, Event);
}

}  // namespace tav
