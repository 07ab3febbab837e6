#pragma once

#include <QObject>
#include <vector>

class QAction;
class QMainWindow;
class QToolBar;

namespace tav {

/// Captions beside the icons of some toolbar buttons while the toolbars of their row fit
/// the window's width with them; icons alone when they do not, so no command of the row
/// hides behind an overflow button. The caption stays the button's tool tip either way.
/// The width the captions need is measured again when the font or style changes.
class TToolbarCaptions : public QObject {
  Q_OBJECT

 public:
  /// Owned by Window (its Qt parent). Row: the toolbars of one row; Captioned: the
  /// actions whose buttons show their caption when there is room.
  TToolbarCaptions(QMainWindow& Window, std::vector<QToolBar*> Row, std::vector<QAction*> Captioned);

  /// Whether the captions are shown now.
  bool CaptionsShown() const { return FShown; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Measure();
  void Apply(bool Captions);

  QMainWindow& FWindow;
  std::vector<QToolBar*> FRow;
  std::vector<QAction*> FCaptioned;
  int FNeeded = 0;
  bool FShown = true;
};

}  // namespace tav
