/*
 * Turns clicks and keyboard moves in the list into EntryChosen signals that carry the chosen row.
 */
#include "app/window/picture_list.h"

namespace tav {

TPictureList::TPictureList(QWidget* Parent) : QListWidget(Parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* Item) { emit EntryChosen(row(Item)); });
}

void TPictureList::keyPressEvent(QKeyEvent* Event) {
  // The row is compared after the base handler has run, so a key that moves nothing, or any key in
  // an empty list, emits nothing.
  const int before = currentRow();
  QListWidget::keyPressEvent(Event);
  if (currentRow() >= 0 && currentRow() != before) emit EntryChosen(currentRow());
}

}  // namespace tav
