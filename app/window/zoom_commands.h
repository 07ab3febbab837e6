#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QEvent;
class QLabel;
class QMainWindow;
class QWidget;

namespace tav {

class TImageScrollBox;

/// The main window's zoom of its image view: a "View" menu with Zoom In (Ctrl+=, Ctrl++),
/// Zoom Out (Ctrl+-), Fit to Page (Ctrl+0) and Actual Size (Ctrl+1), around the pointer
/// when it is over the view, else around the view's centre; the zoom in percent at the
/// right of the status bar; fit-to-page again for every picture loaded. While the caption
/// editor has the focus these keys are the editor's: typing a caption never zooms.
class TZoomCommands : public QObject {
 public:
  /// Runs a command so that its errors are shown rather than thrown into Qt's loop.
  using TGuard = std::function<void(const std::function<void()>& Work)>;

  /// Owned by Window (its Qt parent). Takes the view's OnNewGraphic and OnRedraw.
  TZoomCommands(QMainWindow& Window, TImageScrollBox& View, QWidget& Editor, TGuard Guard);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void AddAction(QWidget& Menu, const char* Name, const QString& Caption, const QList<QKeySequence>& Keys,
                 std::function<void()> Command);
  void ShowZoom();

  TImageScrollBox& FView;
  QWidget& FEditor;
  TGuard FGuard;
  QLabel* FZoomLabel = nullptr;
  QList<QAction*> FActions;
};

/// The status bar's text for a zoom: whole percent, with one decimal below 10.
QString ZoomText(float Percent);

}  // namespace tav
