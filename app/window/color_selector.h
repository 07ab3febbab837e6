#pragma once

#include <QColor>
#include <QToolButton>

namespace tav {

/// The "Font Color" selector: a button whose menu offers "Automatic", a grid of 40
/// colours and "More Colors..." for any other.
class TColorSelector : public QToolButton {
  Q_OBJECT

 public:
  explicit TColorSelector(QWidget* Parent = nullptr);

  /// The colour shown on the button; invalid for Automatic.
  QColor SelectedColor() const { return FColor; }
  void SetSelectedColor(const QColor& Color);

  /// The grid's colours, row by row.
  static const QColor kGrid[40];

 signals:
  /// A colour was chosen; invalid for Automatic.
  void ColorSelected(const QColor& Color);

 private:
  void Choose(const QColor& Color);
  QColor FColor;
};

}  // namespace tav
