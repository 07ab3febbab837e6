/*
 * Two mouse tools for the image view. The drag tool scrolls the view by the pointer's distance
 * from the press point and swaps the cursor to a closed hand, restoring the saved cursor on
 * release or when destroyed mid-drag. The quick-select tool keeps its corners in view coordinates
 * and redraws a dotted outline while the left button is held. On release it turns the corners into
 * displayed-picture coordinates, crops that part and hands it to OnQuickSelect. In both tools the
 * base MouseDown and MouseUp set and clear FMouseIsDown, which gates every move and release.
 */
#include "view/mouse_handlers.h"

#include <algorithm>

#include "imaging/geometric_transforms.h"
#include "view/image_scroll_box.h"

namespace tav {

// --- drag -----------------------------------------------------------------------------------

TDragMouseHandler::TDragMouseHandler(TImageScrollBox& ImageScrollBox) : TMouseHandler(ImageScrollBox) {
  FImageScrollBox.SetImageCursor(Qt::OpenHandCursor);
}

TDragMouseHandler::~TDragMouseHandler() {
  if (FMouseIsDown) RestoreCursor();
}

void TDragMouseHandler::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  // Returning before the base MouseDown leaves FMouseIsDown false, so the moves and the release of
  // this press are ignored as well.
  if ((!FImageScrollBox.HorzScrollBarVisible() && !FImageScrollBox.VertScrollBarVisible()) ||
      Button == Qt::RightButton)
    return;
  FStartMousePos = QPoint(X, Y);
  // Kept so RestoreCursor can give back whatever cursor was shown before the drag.
  FScreenCursor = FImageScrollBox.ImageCursor();
  FImageScrollBox.SetImageCursor(Qt::ClosedHandCursor);
  TMouseHandler::MouseDown(Button, Modifiers, X, Y);
}

void TDragMouseHandler::MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (!FMouseIsDown) return;
  // X and Y are relative to the picture, which moves with the scroll: the start point
  // stays under the pointer, so it need not be updated.
  FImageScrollBox.SetHorzScrollPosition(FImageScrollBox.HorzScrollPosition() + FStartMousePos.x() - X);
  FImageScrollBox.SetVertScrollPosition(FImageScrollBox.VertScrollPosition() + FStartMousePos.y() - Y);
  FImageScrollBox.RepaintNow();
}

void TDragMouseHandler::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (!FMouseIsDown) return;
  RestoreCursor();
  TMouseHandler::MouseUp(Button, Modifiers, X, Y);
}

void TDragMouseHandler::RestoreCursor() {
  // Someone else may have set a cursor meanwhile; that one stays.
  if (FImageScrollBox.ImageCursor().shape() == Qt::ClosedHandCursor)
    FImageScrollBox.SetImageCursor(FScreenCursor);
}

// --- quick select ---------------------------------------------------------------------------

TQuickSelectMouseHandler::TQuickSelectMouseHandler(TImageScrollBox& ImageScrollBox)
    : TMouseHandler(ImageScrollBox) {
  FImageScrollBox.SetImageCursor(Qt::ArrowCursor);
}

TQuickSelectMouseHandler::~TQuickSelectMouseHandler() {
  if (FMouseIsDown) FImageScrollBox.ClearSelectionOutline();
}

void TQuickSelectMouseHandler::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X,
                                         int Y) {
  // A centred view ignores the whole gesture, because FMouseIsDown is never set.
  if (FImageScrollBox.Centered()) return;
  const QPoint origin = FImageScrollBox.ImageOrigin();
  // The press point plus the picture's origin gives view coordinates, and both corners start
  // there, so the first outline has no size.
  FX1 = FX2 = X + origin.x();
  FY1 = FY2 = Y + origin.y();
  TMouseHandler::MouseDown(Button, Modifiers, X, Y);
  ShowOutline();
}

void TQuickSelectMouseHandler::MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X,
                                         int Y) {
  // Only moves with the left button held grow the outline.
  if (!FMouseIsDown || !(Buttons & Qt::LeftButton)) return;
  const QPoint origin = FImageScrollBox.ImageOrigin();
  const TDibGraphic& displayed = FImageScrollBox.DisplayedGraphic();
  // The moving corner stays on the picture; with an origin x of 10 and a width of 100, X = 150
  // gives 160, which is clamped to 109.
  FX2 = std::clamp(X + origin.x(), origin.x(), origin.x() + std::max(0, displayed.GetWidth() - 1));
  FY2 = std::clamp(Y + origin.y(), origin.y(), origin.y() + std::max(0, displayed.GetHeight() - 1));
  ShowOutline();
}

void TQuickSelectMouseHandler::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X,
                                       int Y) {
  if (!FMouseIsDown) return;
  // The outline is taken off before the result is handed on.
  FImageScrollBox.ClearSelectionOutline();
  TMouseHandler::MouseUp(Button, Modifiers, X, Y);

  const TDibGraphic& displayed = FImageScrollBox.DisplayedGraphic();
  const int width = displayed.GetWidth();
  const int height = displayed.GetHeight();
  // Both corners in displayed-picture coordinates as the screen shows them now: the
  // start corner is kept in view coordinates, so it follows no scroll made meanwhile.
  // A press beside a picture smaller than the view starts at its nearest edge.
  const QPoint origin = FImageScrollBox.ImageOrigin();
  int left = std::clamp(FX1 - origin.x(), 0, width);
  int top = std::clamp(FY1 - origin.y(), 0, height);
  int right = std::clamp(X, 0, width);
  int bottom = std::clamp(Y, 0, height);
  // The swaps let a drag go up or left as well as down or right.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // A rectangle with no width or height, or a view with no OnQuickSelect handler, ends the gesture
  // here.
  if (right - left <= 0 || bottom - top <= 0 || !FImageScrollBox.OnQuickSelect) return;

  TCropTransform crop;
  crop.Left = left;
  crop.Top = top;
  // The crop takes margins from the far edges; with a width of 100, left 10 and right 60, it cuts
  // 10 and 40 and leaves 50 columns.
  crop.Right = width - right;
  crop.Bottom = height - bottom;
  TDibGraphic selection;
  crop.ApplyOnDest(displayed, selection);
  FImageScrollBox.OnQuickSelect(&FImageScrollBox, selection, TRect{left, top, right, bottom});
}

void TQuickSelectMouseHandler::ShowOutline() {
  FImageScrollBox.SetSelectionOutline(QPoint(FX1, FY1), QPoint(FX2, FY2));
}

}  // namespace tav
