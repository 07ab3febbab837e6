/*
 * Takes file drops for the widgets it watches by filtering their events rather than subclassing
 * them. Drag enter and move are accepted only when the data carries at least one local file, and a
 * drop hands those paths, in the order given, to the callback. Anything else goes to the widget as
 * usual.
 */
#include "app/window/file_drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace tav {

namespace {

// Only URLs that name local files are kept. Null data or data without URLs gives an empty list.
QStringList LocalFiles(const QMimeData* Data) {
  QStringList paths;
  if (!Data || !Data->hasUrls()) return paths;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

TFileDropTarget::TFileDropTarget(QObject& Parent, TFilesDropped OnDropped)
    : QObject(&Parent), FOnDropped(std::move(OnDropped)) {}

void TFileDropTarget::Watch(QWidget& Widget) {
  Widget.setAcceptDrops(true);
  // The filter sees the widget's events before the widget does.
  Widget.installEventFilter(this);
}

bool TFileDropTarget::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(Event);
      // Returning false lets the widget handle the drag itself, such as text being moved within
      // the editor.
      if (LocalFiles(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(Event);
      const QStringList paths = LocalFiles(drop->mimeData());
      if (paths.isEmpty()) return false;
      drop->acceptProposedAction();
      // Called only with a non-empty list, after the drop has been accepted.
      FOnDropped(paths);
      return true;
    }
    default: return QObject::eventFilter(Watched, Event);
  }
}

}  // namespace tav
