#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QEvent;
class QWidget;

namespace tav {

/// Takes drops of files from the desktop on the widgets it watches and hands over their
/// local paths, in the order dropped; drags carrying no local file pass on to the widget
/// (text dragged within the caption editor stays the editor's).
class TFileDropTarget : public QObject {
 public:
  using TFilesDropped = std::function<void(const QStringList& Paths)>;

  /// Owned by Parent (its Qt parent).
  TFileDropTarget(QObject& Parent, TFilesDropped OnDropped);
  /// Watches Widget (which then accepts drops) from now on.
  void Watch(QWidget& Widget);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TFilesDropped FOnDropped;
};

}  // namespace tav
