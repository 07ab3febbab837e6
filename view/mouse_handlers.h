#pragma once

#include <QCursor>
#include <QPoint>
#include <Qt>

#include "platform/object.h"

namespace tav {

class TImageScrollBox;

/// The exchangeable mouse tool of the image view. The view calls it before its own mouse
/// events; coordinates are relative to the displayed picture's top-left corner (they may
/// lie outside it). The view is not owned and must outlive the tool.
class TMouseHandler : public TObject {
 public:
  explicit TMouseHandler(TImageScrollBox& ImageScrollBox) : FImageScrollBox(ImageScrollBox) {}
  std::string ClassName() const override { return "TMouseHandler"; }

  /// The displayed picture is about to change size or place.
  virtual void BeforeResize() {}
  /// The displayed picture has changed size or place.
  virtual void AfterResize() {}
  virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
    FMouseIsDown = true;
  }
  virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
    FMouseIsDown = false;
  }
  /// Buttons are those held during the move.
  virtual void MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) {}
  virtual void DblClick() {}
  virtual void Click() {}

  bool MouseIsDown() const { return FMouseIsDown; }

 protected:
  TImageScrollBox& FImageScrollBox;
  bool FMouseIsDown = false;
};

/// Scrolls the view by dragging the picture with the left (or middle) button: an open
/// hand over the picture, a closed one while dragging. Does nothing with the right button
/// or when neither scroll bar is shown.
class TDragMouseHandler : public TMouseHandler {
 public:
  explicit TDragMouseHandler(TImageScrollBox& ImageScrollBox);
  /// Gives the cursor back when the tool goes away in the middle of a drag.
  ~TDragMouseHandler() override;
  std::string ClassName() const override { return "TDragMouseHandler"; }

  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) override;
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) override;
  void MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) override;

 private:
  void RestoreCursor();

  QCursor FScreenCursor;
  QPoint FStartMousePos;
};

/// Frames a rectangle of the displayed picture with a dotted outline and hands a copy of
/// that part of the displayed picture to the view's OnQuickSelect. Inactive while the
/// view is centred.
class TQuickSelectMouseHandler : public TMouseHandler {
 public:
  explicit TQuickSelectMouseHandler(TImageScrollBox& ImageScrollBox);
  /// Takes the outline off the view when the tool goes away in the middle of a selection.
  ~TQuickSelectMouseHandler() override;
  std::string ClassName() const override { return "TQuickSelectMouseHandler"; }

  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) override;
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) override;
  void MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) override;

 private:
  void ShowOutline();

  // Corners in view client coordinates, so the outline stays where it was drawn.
  int FX1 = 0;
  int FY1 = 0;
  int FX2 = 0;
  int FY2 = 0;
};

}  // namespace tav
