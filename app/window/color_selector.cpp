/*
 * Makes the font colour button: its pop-up menu holds one panel with an Automatic button, 40
 * swatch buttons and a More Colors button that opens the colour dialog. Every choice goes through
 * Choose, which closes the menu, repaints the button's swatch and emits ColorSelected.
 * SetSelectedColor changes only the shown swatch and emits nothing, so the window can follow the
 * caret without re-applying a colour. An invalid QColor stands for Automatic throughout.
 */
#include "app/window/color_selector.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWidgetAction>

namespace tav {

// Five rows of eight, in the order the constructor lays them out.
const QColor TColorSelector::kGrid[40] = {
    {0, 0, 0},       {153, 51, 0},    {51, 51, 0},     {0, 51, 0},      {0, 51, 102},    {0, 0, 128},
    {51, 51, 53},    {51, 51, 51},    {128, 0, 0},     {255, 102, 0},   {128, 128, 0},   {0, 128, 0},
    {0, 128, 128},   {0, 0, 255},     {102, 102, 153}, {128, 128, 128}, {255, 0, 0},     {255, 153, 0},
    {153, 204, 0},   {51, 153, 102},  {51, 204, 204},  {51, 102, 255},  {128, 0, 128},   {153, 153, 153},
    {255, 0, 255},   {255, 204, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},   {0, 204, 255},
    {153, 51, 102},  {192, 192, 192}, {255, 153, 204}, {255, 204, 153}, {255, 255, 153}, {204, 255, 204},
    {204, 255, 255}, {153, 204, 255}, {204, 153, 255}, {255, 255, 255},
};

namespace {

// A square icon of Size pixels filled with Color and edged in grey. An invalid colour (Automatic)
// is filled black, the colour the caption shows it in.
QIcon Swatch(const QColor& Color, int Size) {
  QPixmap pixmap(Size, Size);
  pixmap.fill(Color.isValid() ? Color : QColor(Qt::black));
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  // The outline runs from 0 to Size - 1, so with Size 16 it covers pixels 0 to 15 and stays inside
  // the pixmap.
  painter.drawRect(0, 0, Size - 1, Size - 1);
  return QIcon(pixmap);
}

}  // namespace

TColorSelector::TColorSelector(QWidget* Parent) : QToolButton(Parent) {
  setText(tr("Font Color"));
  setToolTip(tr("Font Color"));
  setPopupMode(QToolButton::InstantPopup);
  setIcon(Swatch(FColor, 16));

  auto* menu = new QMenu(this);
  auto* panel = new QWidget(menu);
  auto* grid = new QGridLayout(panel);
  grid->setSpacing(2);
  auto* automatic = new QPushButton(tr("Automatic"), panel);
  automatic->setToolTip(tr("Automatic"));
  // Row 0, spanning all eight swatch columns.
  grid->addWidget(automatic, 0, 0, 1, 8);
  connect(automatic, &QPushButton::clicked, this, [this] { Choose(QColor()); });
  for (int i = 0; i < 40; ++i) {
    auto* cell = new QToolButton(panel);
    cell->setIcon(Swatch(kGrid[i], 14));
    cell->setAutoRaise(true);
    cell->setToolTip(kGrid[i].name());
    // Row 1 + i / 8, column i % 8: for i = 13 that is row 2, column 5, so the grid fills rows 1 to
    // 5.
    grid->addWidget(cell, 1 + i / 8, i % 8);
    connect(cell, &QToolButton::clicked, this, [this, i] { Choose(kGrid[i]); });
  }
  auto* more = new QPushButton(tr("More Colors..."), panel);
  more->setToolTip(tr("More Colors"));
  // Row 6, below the five swatch rows.
  grid->addWidget(more, 6, 0, 1, 8);
  connect(more, &QPushButton::clicked, this, [this] {
    // With Automatic selected, the dialog opens on black. Cancelling returns an invalid colour,
    // which is not passed on, so cancelling never selects Automatic.
    const QColor color = QColorDialog::getColor(FColor.isValid() ? FColor : QColor(Qt::black), this);
    if (color.isValid()) Choose(color);
  });
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(panel);
  menu->addAction(action);
  setMenu(menu);
}

void TColorSelector::SetSelectedColor(const QColor& Color) {
  FColor = Color;
  setIcon(Swatch(FColor, 16));
}

void TColorSelector::Choose(const QColor& Color) {
  // Buttons inside the widget action do not close the menu when clicked, so it is hidden here.
  if (menu()) menu()->hide();
  SetSelectedColor(Color);
  emit ColorSelected(Color);
}

}  // namespace tav
