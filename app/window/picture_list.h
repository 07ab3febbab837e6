#pragma once

#include <QListWidget>

namespace tav {

/// The picture list: a single-selection list of paths that says when the user chooses an
/// entry, by clicking it or by moving onto it with the keyboard (arrows, Page Up/Down,
/// Home, End, typing a name's start). Entries made current by the program choose nothing.
class TPictureList : public QListWidget {
  Q_OBJECT

 public:
  explicit TPictureList(QWidget* Parent = nullptr);

 signals:
  void EntryChosen(int Row);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

}  // namespace tav
