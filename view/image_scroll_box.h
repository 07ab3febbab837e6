#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "imaging/graphic.h"
#include "imaging/resize_transform.h"
#include "view/image_scroll_box_picture.h"
#include "view/mouse_handlers.h"
#include "view/zoom.h"

class QScrollBar;

namespace tav {

/// The mouse tool the view installs by itself.
enum class TMouseMode { mmDrag, mmQuickSelect, mmSelect, mmAnnotate, mmUser };

/// A mark of the annotation tool. That tool, the rubber-band selection tool and the
/// read-only annotation display are not part of this program, so no mark ever exists.
struct TAnnotationMark;

/// The image view: the picture side (loading, saving, frames) plus its display. At each
/// Redraw the source picture is scaled once, by the resize transform (or the anti-alias
/// transform for black-and-white pictures when AntiAliased), into the displayed picture,
/// which is converted once into a top-down QImage; painting only blits that image. A
/// hidden view builds nothing and catches up when it is shown.
///
/// Every size here is in logical pixels (DisplayedGraphic, ImageRect, zoom, the quick
/// selection). On a screen with a device pixel ratio above 1 a second, sharper copy is
/// made with the same transforms at device size and painted instead.
///
/// Mouse input goes to the current tool first, then to the OnImage... events with the
/// view as sender; both get coordinates relative to the displayed picture's top-left
/// corner. The rubber-band selection tool and the annotation tools are not built:
/// mmSelect and mmAnnotate install no tool, the selection operations raise
/// EQuorrantError "Rubberband mouse handler not active", the annotation adders return
/// nothing and the annotations stay in their text form (Annotations()).
class TImageScrollBox : public QAbstractScrollArea, public TImageScrollBoxPicture {
 public:
  using TZoomChangeEvent = std::function<void(TObject* Sender, float Zoom)>;
  using TRedrawEvent = std::function<void(TDibGraphic& Graphic)>;
  using TNotifyEvent = std::function<void(TObject* Sender)>;
  using TMouseEvent = std::function<void(TObject* Sender, Qt::MouseButton Button,
                                         Qt::KeyboardModifiers Modifiers, int X, int Y)>;
  using TMouseMoveEvent = std::function<void(TObject* Sender, Qt::MouseButtons Buttons,
                                             Qt::KeyboardModifiers Modifiers, int X, int Y)>;
  /// Graphic is a copy of the framed part of the displayed picture, freed after the call;
  /// Rect is that part in displayed-picture coordinates (right and bottom excluded).
  using TQuickSelectEvent = std::function<void(TObject* Sender, TDibGraphic& Graphic, const TRect& Rect)>;
  using TRubberbandChangeEvent = std::function<void(TObject* Sender, const TRect& Rect)>;

  /// A 100 x 100 view without a frame, in mmDrag and zmOriginalSize at 100 percent.
  explicit TImageScrollBox(QWidget* Parent = nullptr);
  /// Frees the mouse tool when the view owns it.
  ~TImageScrollBox() override;

  /// Rebuilds the displayed picture, the scroll bars (back at the top-left) and the
  /// placement. Ignored while one runs; deferred until shown on a hidden view. Errors of
  /// the transforms (a zoom too big for memory) pass to the caller and leave the view
  /// showing nothing.
  void Redraw(bool GraphicChanged) override;
  /// As the picture side loads, with a running animation paused for the load and started
  /// again afterwards, also when the load fails: the frames then cycled are the new
  /// picture's (or the kept one's), and it stays off with fewer than two.
  void LoadFromFile(const std::string& FileName, int ImageNo) override;

  TZoomMode ZoomMode() const { return FZoomMode; }
  void SetZoomMode(TZoomMode Value);
  /// The zoom in percent of the last redraw (or of the setter).
  float ZoomPercent() const { return FZoomPercent; }
  /// Switches to zmPercent with min(Value, MaxZoomPercent). Ignored at or below 0.1, on an
  /// empty picture and when already zmPercent at Value. Calls OnZoomChange afterwards,
  /// besides the call of the redraw when it saw the zoom change.
  void SetZoomPercent(float Value);
  double MaxZoomPercent() const { return FMaxZoomPercent; }
  /// Clamped to 100..10000.
  void SetMaxZoomPercent(double Value);
  /// Needs the rubber-band tool: always raises "Rubberband mouse handler not active".
  void ZoomToSelection();

  // --- zooming by hand: Ctrl+wheel over the view, the window's keys ------------------

  /// Steps (positive in, negative out) of kZoomStepFactor around Anchor, a viewport point
  /// that keeps showing the same part of the picture. In stops at ZoomStepLimit; out stops
  /// at the fit-to-page zoom, where the view goes back to zmFitToPage. Nothing on an empty
  /// picture.
  void ZoomSteps(int Steps, const QPoint& Anchor);
  /// Shows the picture at Percent around Anchor, within the same bounds as the steps.
  void ZoomAround(float Percent, const QPoint& Anchor);
  /// The pointer when it is over the viewport, else the viewport's centre.
  QPoint ZoomAnchor() const;
  /// Redraw(true) for a source changed in place that is still the same picture (a caption
  /// drawn anew): a view zoomed by hand (zmPercent) keeps its scroll position, clamped to
  /// the new size, instead of going back to the top-left.
  void RedrawKeepingView() override;

  /// Smooths black-and-white pictures into greys when scaled.
  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool Value);
  /// Centres a picture smaller than the view; only in mmDrag (ignored otherwise).
  bool Centered() const { return FCentered; }
  void SetCentered(bool Value);

  /// Cycles the frames of a multi-frame picture every AnimationDelayMS; stays off with
  /// fewer than two frames.
  bool Animated() const { return FAnimated; }
  void SetAnimated(bool Value);
  int AnimationDelayMS() const { return FAnimationDelayMS; }
  void SetAnimationDelayMS(int Value) { FAnimationDelayMS = Value; }

  TMouseMode MouseMode() const { return FMouseMode; }
  /// Installs the mode's own tool (owned); mmUser removes the tool.
  void SetMouseMode(TMouseMode Value);
  TMouseHandler* MouseHandler() const { return FMouseHandler.get(); }
  /// Frees the current tool if MouseHandlerOwnership, then holds Value (the mode stays).
  /// With MouseHandlerOwnership the view frees Value in turn; without it the caller does.
  void SetMouseHandler(TMouseHandler* Value);
  bool MouseHandlerOwnership() const { return FMouseHandlerOwnership; }
  void SetMouseHandlerOwnership(bool Value) { FMouseHandlerOwnership = Value; }

  /// Where the displayed picture lies in the view, before scrolling; empty at start.
  const TRect& ImageRect() const { return FImageRect; }
  /// A scroll-bar drag or step sequence is under way.
  bool ScrollInProgress() const { return FScrollInProgress; }
  /// The scaled copy of the source picture made by the last redraw.
  const TDibGraphic& DisplayedGraphic() const { return FDisplayedGraphic; }
  /// The transform that scales pictures for display (stretching by default; set
  /// Interpolated for the resampler). Takes effect at the next redraw.
  TResizeTransform& ResizeTransform() { return FResizeTransform; }

  // --- annotations and selection (tools not built; see the class comment) ------------

  /// Stores the flag; there are no stored marks to show.
  bool AlwaysShowAnnotations() const { return FAlwaysShowAnnotations; }
  void SetAlwaysShowAnnotations(bool Value) { FAlwaysShowAnnotations = Value; }
  /// Without the annotation tool these add nothing and return no mark.
  TAnnotationMark* AddNote(const TRect& Rect, const std::string& Text) { return nullptr; }
  TAnnotationMark* AddText(const TRect& Rect, const std::string& Text) { return nullptr; }
  TAnnotationMark* AddRectangle(const TRect& Rect) { return nullptr; }
  TAnnotationMark* AddLine(const TRect& Line) { return nullptr; }
  TAnnotationMark* AddImage(const TRect& Rect, const TDibGraphic& Image) { return nullptr; }
  /// Without the annotation tool there is nothing to burn in.
  void BurnAnnotations() {}
  /// These raise EQuorrantError "Rubberband mouse handler not active".
  void CopySelectionToClipboard();
  void CropToSelection();
  void ExtractSelection(TDibGraphic& Dest);
  void CopyGraphicIntoSelection(const TGraphic& Graphic);

  // --- for the mouse tools ----------------------------------------------------------

  int HorzScrollPosition() const;
  void SetHorzScrollPosition(int Value);
  int VertScrollPosition() const;
  void SetVertScrollPosition(int Value);
  bool HorzScrollBarVisible() const { return FBars.HorzBar; }
  bool VertScrollBarVisible() const { return FBars.VertBar; }
  /// The displayed picture's top-left corner in view client coordinates: the centring
  /// offset minus the scroll positions.
  QPoint ImageOrigin() const;
  /// Paints the view now rather than at the next event loop turn.
  void RepaintNow();
  /// The cursor over the view's client area.
  QCursor ImageCursor() const;
  void SetImageCursor(const QCursor& Cursor);
  /// A dotted closed line through the four corners, in view client coordinates, drawn
  /// over the picture until cleared.
  void SetSelectionOutline(const QPoint& Corner1, const QPoint& Corner2);
  void ClearSelectionOutline();

  TZoomChangeEvent OnZoomChange;
  TRedrawEvent OnRedraw;
  TNotifyEvent OnBeginScroll;
  TNotifyEvent OnEndScroll;
  TQuickSelectEvent OnQuickSelect;
  TMouseMoveEvent OnImageMouseMove;
  TMouseEvent OnImageMouseDown;
  TMouseEvent OnImageMouseUp;
  TNotifyEvent OnImageClick;
  TNotifyEvent OnImageDblClick;
  /// Raised by the rubber-band tool, which is not built: never called.
  TRubberbandChangeEvent OnRubberbandChange;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  /// Ctrl+wheel zooms around the pointer; the plain wheel scrolls.
  void wheelEvent(QWheelEvent* Event) override;

 private:
  /// Redraw from an event handler, where an exception must not reach Qt.
  void RedrawFromEvent(bool GraphicChanged);
  /// Steps 1 to 6 of the display update: scales, sets the bars and places the picture.
  void UpdateDisplay(TScrollGeometry Bars);
  /// Scales the source to Width x Height with the display's transform.
  void ScaleSource(int Width, int Height, TDibGraphic& Dest);
  /// Rebuilds the device-pixel copy when the screen's ratio is above 1 and differs.
  void UpdateDeviceImage();
  void ShowNothing();
  void ApplyScrollBars();
  TScrollGeometry CurrentGeometry() const;
  void ConnectScrollBar(QScrollBar* Bar);
  void BeginScroll();
  void EndScroll();
  void AnimationTick();
  /// Frees the current tool if owned, then holds Handler, owned.
  void InstallMouseHandler(std::unique_ptr<TMouseHandler> Handler);
  void FreeMouseHandler();
  void BeforeResize();
  void AfterResize();
  QPoint PictureRelative(const QPoint& ViewportPos) const;
  /// The zoom of zmFitToPage for the current picture and view size.
  float FitToPagePercent();

  TDibGraphic FDisplayedGraphic;
  QImage FDisplayImage;
  QImage FDeviceImage;  // null unless the device pixel ratio is above 1
  TResizeTransform FResizeTransform;
  TAntiAliasTransform FAntiAliasTransform;
  std::unique_ptr<TMouseHandler> FMouseHandler;
  TMouseMode FMouseMode = TMouseMode::mmUser;
  TZoomMode FZoomMode = TZoomMode::zmOriginalSize;
  float FZoomPercent = 100.0f;
  float FLastZoomPercent = 100.0f;
  bool FAntiAliased = false;
  bool FAnimated = false;
  QTimer FAnimationTimer;
  int FAnimationDelayMS = 300;
  bool FCentered = false;
  bool FRedrawInProgress = false;
  bool FScrollInProgress = false;
  TRect FImageRect;
  bool FImageVisible = false;
  bool FMouseHandlerOwnership = true;
  bool FAlwaysShowAnnotations = false;
  double FMaxZoomPercent = 1000.0;

  TScrollGeometry FBars;        // the bars as the last redraw decided them
  bool FRedrawPending = false;  // a redraw was skipped while hidden
  bool FPendingGraphicChanged = false;
  bool FClickPending = false;  // a left press that a release turns into a click
  int FWheelZoomDelta = 0;     // Ctrl+wheel turns not yet a whole step (touchpads send eighths)
  std::optional<std::pair<QPoint, QPoint>> FSelectionOutline;
};

}  // namespace tav
