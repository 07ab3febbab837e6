#include "view/image_scroll_box.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "codecs/qt_picture.h"
#include "imaging/common.h"
#include "imaging/image_format.h"

namespace tav {

namespace {

constexpr int kScrollStep = 20;

/// Sets a flag for the lifetime of the guard, also when an exception leaves the scope.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
};

[[noreturn]] void RaiseNoRubberband() {
  throw EQuorrantError("Rubberband mouse handler not active");
}

// Exceptions must not unwind through Qt's event dispatch: an event handler reports them.
template <typename F>
void GuardEvent(const char* What, F&& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    qWarning("Image view, %s: %s", What, e.what());
  }
}

}  // namespace

TImageScrollBox::TImageScrollBox(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFrameShape(QFrame::NoFrame);
  resize(100, 100);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ConnectScrollBar(horizontalScrollBar());
  ConnectScrollBar(verticalScrollBar());
  // The view paints every pixel itself; Qt's backing store gives the double buffer.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);

  FAnimationTimer.setSingleShot(true);
  QObject::connect(&FAnimationTimer, &QTimer::timeout, this, [this] { AnimationTick(); });

  FMouseMode = TMouseMode::mmUser;
  SetMouseMode(TMouseMode::mmDrag);
}

TImageScrollBox::~TImageScrollBox() {
  FAnimationTimer.stop();
  FreeMouseHandler();
}

// --- redraw -------------------------------------------------------------------------------

void TImageScrollBox::Redraw(bool GraphicChanged) {
  if (FRedrawInProgress) return;
  if (!isVisible()) {
    FRedrawPending = true;
    FPendingGraphicChanged = FPendingGraphicChanged || GraphicChanged;
    return;
  }
  TFlagGuard guard(FRedrawInProgress);
  GraphicChanged = GraphicChanged || FPendingGraphicChanged;
  FRedrawPending = false;
  FPendingGraphicChanged = false;

  TDibGraphic& source = Graphic();
  if (source.IsEmpty()) {
    ShowNothing();
    return;
  }
  TScrollGeometry bars = CurrentGeometry();
  FZoomPercent = ComputeZoomPercent(FZoomMode, FZoomPercent, bars, source.GetWidth(), source.GetHeight());
  const bool zoomChanged = FZoomPercent != FLastZoomPercent;
  if (zoomChanged && OnZoomChange) OnZoomChange(this, FZoomPercent);
  FLastZoomPercent = FZoomPercent;

  if (GraphicChanged || zoomChanged) BeforeResize();
  try {
    UpdateDisplay(bars);
  } catch (...) {
    ShowNothing();
    throw;
  }
  if (OnRedraw) OnRedraw(source);
  FImageVisible = true;
  if (GraphicChanged || zoomChanged) AfterResize();
}

void TImageScrollBox::UpdateDisplay(TScrollGeometry Bars) {
  const TDibGraphic& source = Graphic();
  const int width = DisplayedExtent(source.GetWidth(), FZoomPercent);
  const int height = DisplayedExtent(source.GetHeight(), FZoomPercent);
  UpdateScrollBars(Bars, width, height);

  ScaleSource(width, height, FDisplayedGraphic);
  // RGB32 for palette pictures too: the raster engine would convert an Indexed8 image
  // again at every paint, and painting is to be a plain blit.
  FDisplayImage = DibToQImage(FDisplayedGraphic);
  FDeviceImage = {};
  UpdateDeviceImage();

  FBars = Bars;
  ApplyScrollBars();

  int left = 0;
  int top = 0;
  if (FCentered) {
    BeforeResize();
    // The full size of the view, bars included, not its client size.
    top = CenteredOffset(QAbstractScrollArea::height(), height);
    left = CenteredOffset(QAbstractScrollArea::width(), width);
    AfterResize();
  }
  FImageRect = TRect{left, top, left + width, top + height};
  viewport()->update();
}

void TImageScrollBox::ScaleSource(int Width, int Height, TDibGraphic& Dest) {
  const TDibGraphic& source = Graphic();
  if (source.ImageFormat() == TImageFormat::ifBlackWhite && FAntiAliased) {
    FAntiAliasTransform.Width = Width;
    FAntiAliasTransform.Height = Height;
    FAntiAliasTransform.ApplyOnDest(source, Dest);
    return;
  }
  FResizeTransform.Width = Width;
  FResizeTransform.Height = Height;
  FResizeTransform.OverrideDestFormat = true;
  FResizeTransform.DestFormat = source.ImageFormat();
  // The resampler refuses a side below 2 pixels, which a tiny zoom gives; stretching
  // shows such a sliver just as well.
  const bool interpolated = FResizeTransform.Interpolated;
  if (Width < 2 || Height < 2) FResizeTransform.Interpolated = false;
  try {
    FResizeTransform.ApplyOnDest(source, Dest);
  } catch (...) {
    FResizeTransform.Interpolated = interpolated;
    throw;
  }
  FResizeTransform.Interpolated = interpolated;
}

void TImageScrollBox::UpdateDeviceImage() {
  const qreal ratio = viewport()->devicePixelRatioF();
  const TDibGraphic& source = Graphic();
  // Only a picture shrunk for display has detail that device pixels can show.
  if (ratio <= 1.0 || FDisplayImage.isNull() ||
      (FDisplayImage.width() >= source.GetWidth() && FDisplayImage.height() >= source.GetHeight())) {
    FDeviceImage = {};
    return;
  }
  if (!FDeviceImage.isNull() && FDeviceImage.devicePixelRatio() == ratio) return;
  const int width = std::min(source.GetWidth(), static_cast<int>(std::lround(FDisplayImage.width() * ratio)));
  const int height =
      std::min(source.GetHeight(), static_cast<int>(std::lround(FDisplayImage.height() * ratio)));
  TDibGraphic device;
  ScaleSource(width, height, device);
  FDeviceImage = DibToQImage(device);
  FDeviceImage.setDevicePixelRatio(ratio);
}

void TImageScrollBox::ShowNothing() {
  FDisplayedGraphic.Clear();
  FDisplayImage = {};
  FDeviceImage = {};
  FImageVisible = false;
  FBars.HorzBar = false;
  FBars.VertBar = false;
  ApplyScrollBars();
  viewport()->update();
}

TScrollGeometry TImageScrollBox::CurrentGeometry() const {
  TScrollGeometry geometry = FBars;
  const QRect inside = contentsRect();
  geometry.Width = inside.width();
  geometry.Height = inside.height();
  // Qt lays the bars out lazily; their thickness is what the style gives them.
  geometry.Extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  return geometry;
}

void TImageScrollBox::ApplyScrollBars() {
  setHorizontalScrollBarPolicy(FBars.HorzBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(FBars.VertBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const TScrollGeometry geometry = CurrentGeometry();
  const int clientWidth = std::max(0, geometry.ClientWidth());
  const int clientHeight = std::max(0, geometry.ClientHeight());
  const int width = FDisplayImage.isNull() ? 0 : FDisplayImage.width();
  const int height = FDisplayImage.isNull() ? 0 : FDisplayImage.height();
  QScrollBar* horz = horizontalScrollBar();
  QScrollBar* vert = verticalScrollBar();
  horz->setRange(0, FBars.HorzBar ? std::max(0, width - clientWidth) : 0);
  horz->setPageStep(std::max(1, clientWidth));
  horz->setSingleStep(kScrollStep);
  vert->setRange(0, FBars.VertBar ? std::max(0, height - clientHeight) : 0);
  vert->setPageStep(std::max(1, clientHeight));
  vert->setSingleStep(kScrollStep);
  // Every redraw goes back to the top-left corner.
  horz->setValue(0);
  vert->setValue(0);
}

void TImageScrollBox::RedrawFromEvent(bool GraphicChanged) {
  GuardEvent("redraw", [&] { Redraw(GraphicChanged); });
}

// --- zoom and display options -------------------------------------------------------------

void TImageScrollBox::SetZoomMode(TZoomMode Value) {
  if (Value == FZoomMode) return;
  FZoomMode = Value;
  Redraw(false);
}

void TImageScrollBox::SetZoomPercent(float Value) {
  // Compared in single precision: 0.1 as a single lies just above the double 0.1.
  if ((FZoomMode == TZoomMode::zmPercent && Value == FZoomPercent) || Graphic().IsEmpty() || Value <= 0.1f)
    return;
  FLastZoomPercent = FZoomPercent;
  FZoomPercent = static_cast<float>(std::min(static_cast<double>(Value), FMaxZoomPercent));
  SetZoomMode(TZoomMode::zmPercent);
  BeforeResize();
  Redraw(false);
  AfterResize();
  if (OnZoomChange) OnZoomChange(this, FZoomPercent);
}

void TImageScrollBox::SetMaxZoomPercent(double Value) {
  FMaxZoomPercent = std::clamp(Value, 100.0, 10000.0);
}

void TImageScrollBox::ZoomToSelection() {
  RaiseNoRubberband();
}

// --- zooming by hand ---------------------------------------------------------------------

float TImageScrollBox::FitToPagePercent() {
  TScrollGeometry bars = CurrentGeometry();
  const TDibGraphic& source = Graphic();
  return ComputeZoomPercent(TZoomMode::zmFitToPage, FZoomPercent, bars, source.GetWidth(),
                            source.GetHeight());
}

void TImageScrollBox::ZoomSteps(int Steps, const QPoint& Anchor) {
  if (Graphic().IsEmpty()) return;
  // Far more steps than lie between the bounds; keeps a flood of wheel turns cheap.
  Steps = std::clamp(Steps, -100, 100);
  double zoom = FZoomPercent;
  for (; Steps > 0; --Steps) zoom = ZoomStepIn(zoom);
  for (; Steps < 0; ++Steps) zoom = ZoomStepOut(zoom);
  ZoomAround(static_cast<float>(zoom), Anchor);
}

void TImageScrollBox::ZoomAround(float Percent, const QPoint& Anchor) {
  const TDibGraphic& source = Graphic();
  if (source.IsEmpty()) return;
  Percent = std::min(
      Percent, static_cast<float>(ZoomStepLimit(source.GetWidth(), source.GetHeight(), FMaxZoomPercent)));
  if (Percent <= FitToPagePercent()) {
    // The whole picture is in view: nothing to anchor, and it keeps fitting as the window
    // is resized.
    SetZoomMode(TZoomMode::zmFitToPage);
    return;
  }
  const QPoint oldOrigin = ImageOrigin();
  const int oldWidth = FDisplayedGraphic.GetWidth();
  const int oldHeight = FDisplayedGraphic.GetHeight();
  // The zoom setter would scale the picture twice when it changes the mode, once for the
  // mode and once for the zoom; the new zoom is set first, so once is enough.
  if (FZoomMode != TZoomMode::zmPercent && Percent != FZoomPercent) FZoomMode = TZoomMode::zmPercent;
  SetZoomPercent(Percent);
  if (!isVisible() || FDisplayedGraphic.IsEmpty() || oldWidth == 0 || oldHeight == 0) return;
  const TScrollGeometry client = CurrentGeometry();
  SetHorzScrollPosition(AnchoredScrollPosition(Anchor.x(), oldOrigin.x(), oldWidth, FImageRect.Left,
                                               FDisplayedGraphic.GetWidth(), client.ClientWidth()));
  SetVertScrollPosition(AnchoredScrollPosition(Anchor.y(), oldOrigin.y(), oldHeight, FImageRect.Top,
                                               FDisplayedGraphic.GetHeight(), client.ClientHeight()));
}

QPoint TImageScrollBox::ZoomAnchor() const {
  const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
  if (viewport()->underMouse() && viewport()->rect().contains(pointer)) return pointer;
  return viewport()->rect().center();
}

void TImageScrollBox::RedrawKeepingView() {
  const bool zoomedByHand = FZoomMode == TZoomMode::zmPercent && isVisible();
  const int horz = HorzScrollPosition();
  const int vert = VertScrollPosition();
  Redraw(true);
  if (!zoomedByHand) return;
  SetHorzScrollPosition(horz);
  SetVertScrollPosition(vert);
}

void TImageScrollBox::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier)) {
    FWheelZoomDelta = 0;
    QAbstractScrollArea::wheelEvent(Event);
    return;
  }
  Event->accept();
  const QPoint angle = Event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0) return;
  // A turn the other way starts afresh instead of first paying back what was left over.
  if ((delta > 0) != (FWheelZoomDelta > 0)) FWheelZoomDelta = 0;
  FWheelZoomDelta += delta;
  const int steps = FWheelZoomDelta / QWheelEvent::DefaultDeltasPerStep;
  FWheelZoomDelta -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) GuardEvent("zoom", [&] { ZoomSteps(steps, Event->position().toPoint()); });
}

void TImageScrollBox::SetAntiAliased(bool Value) {
  if (Value == FAntiAliased) return;
  FAntiAliased = Value;
  if (Graphic().ImageFormat() == TImageFormat::ifBlackWhite) Redraw(false);
}

void TImageScrollBox::SetCentered(bool Value) {
  if (Value == FCentered || FMouseMode != TMouseMode::mmDrag) return;
  FAlwaysShowAnnotations = false;
  FCentered = Value;
  BeforeResize();
  Redraw(false);
  AfterResize();
}

// --- animation ----------------------------------------------------------------------------

void TImageScrollBox::SetAnimated(bool Value) {
  if (!Value || FrameCount() < 2) {
    FAnimationTimer.stop();
    FAnimated = false;
    return;
  }
  // Room for the largest frame, so frames of different sizes do not shift the layout.
  int width = FImageRect.Width();
  int height = FImageRect.Height();
  for (int i = 1; i <= FrameCount(); ++i) {
    width = std::max(width, Frame(i).GetWidth());
    height = std::max(height, Frame(i).GetHeight());
  }
  FImageRect.Right = FImageRect.Left + width;
  FImageRect.Bottom = FImageRect.Top + height;
  FAnimated = true;
  FAnimationTimer.start(FAnimationDelayMS);
  viewport()->update();
}

void TImageScrollBox::LoadFromFile(const std::string& FileName, int ImageNo) {
  if (!FAnimated) {
    TImageScrollBoxPicture::LoadFromFile(FileName, ImageNo);
    return;
  }
  // A tick during the load would step the frames of a picture being replaced.
  SetAnimated(false);
  struct TResume {
    TImageScrollBox& View;
    ~TResume() { View.SetAnimated(true); }
  } resume{*this};
  TImageScrollBoxPicture::LoadFromFile(FileName, ImageNo);
}

void TImageScrollBox::AnimationTick() {
  if (FrameCount() < 2) return;
  FAnimationTimer.stop();
  const int next = CurrentFrame() >= FrameCount() ? 1 : CurrentFrame() + 1;
  // A frame that fails to show must not stop the animation.
  GuardEvent("animation", [&] { SetCurrentFrame(next); });
  FAnimationTimer.start(FAnimationDelayMS);
}

// --- mouse tools --------------------------------------------------------------------------

void TImageScrollBox::SetMouseMode(TMouseMode Value) {
  if (Value == FMouseMode) return;
  switch (Value) {
    case TMouseMode::mmDrag: InstallMouseHandler(std::make_unique<TDragMouseHandler>(*this)); break;
    case TMouseMode::mmQuickSelect:
      SetCentered(false);
      InstallMouseHandler(std::make_unique<TQuickSelectMouseHandler>(*this));
      break;
    case TMouseMode::mmSelect:
    case TMouseMode::mmAnnotate:
      // Their tools are not built: the mode holds no tool.
      SetCentered(false);
      InstallMouseHandler(nullptr);
      SetImageCursor(Qt::ArrowCursor);
      break;
    case TMouseMode::mmUser:
      InstallMouseHandler(nullptr);
      SetImageCursor(Qt::ArrowCursor);
      break;
  }
  FMouseMode = Value;
}

void TImageScrollBox::SetMouseHandler(TMouseHandler* Value) {
  if (Value == FMouseHandler.get()) return;
  FreeMouseHandler();
  FMouseHandler.reset(Value);
}

void TImageScrollBox::InstallMouseHandler(std::unique_ptr<TMouseHandler> Handler) {
  FreeMouseHandler();
  FMouseHandler = std::move(Handler);
  FMouseHandlerOwnership = true;
}

void TImageScrollBox::FreeMouseHandler() {
  if (FMouseHandlerOwnership)
    FMouseHandler.reset();
  else
    static_cast<void>(FMouseHandler.release());  // the caller owns it
}

void TImageScrollBox::BeforeResize() {
  if (FMouseHandler) FMouseHandler->BeforeResize();
}

void TImageScrollBox::AfterResize() {
  if (FMouseHandler) FMouseHandler->AfterResize();
}

QPoint TImageScrollBox::PictureRelative(const QPoint& ViewportPos) const {
  return ViewportPos - ImageOrigin();
}

void TImageScrollBox::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = PictureRelative(Event->position().toPoint());
  FClickPending = Event->button() == Qt::LeftButton;
  GuardEvent("mouse down", [&] {
    if (FMouseHandler) FMouseHandler->MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    if (OnImageMouseDown) OnImageMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
  });
}

void TImageScrollBox::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint p = PictureRelative(Event->position().toPoint());
  const bool click = FClickPending && Event->button() == Qt::LeftButton &&
                     viewport()->rect().contains(Event->position().toPoint());
  FClickPending = false;
  GuardEvent("mouse up", [&] {
    if (click) {
      if (FMouseHandler) FMouseHandler->Click();
      if (OnImageClick) OnImageClick(this);
    }
    if (FMouseHandler) FMouseHandler->MouseUp(Event->button(), Event->modifiers(), p.x(), p.y());
    if (OnImageMouseUp) OnImageMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
  });
}

void TImageScrollBox::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = PictureRelative(Event->position().toPoint());
  GuardEvent("mouse move", [&] {
    if (FMouseHandler) FMouseHandler->MouseMove(Event->buttons(), Event->modifiers(), p.x(), p.y());
    if (OnImageMouseMove) OnImageMouseMove(this, Event->buttons(), Event->modifiers(), p.x(), p.y());
  });
}

void TImageScrollBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  // Qt sends this instead of the second press: the double click, then that press.
  GuardEvent("double click", [&] {
    if (FMouseHandler) FMouseHandler->DblClick();
    if (OnImageDblClick) OnImageDblClick(this);
  });
  mousePressEvent(Event);
  FClickPending = false;
}

// --- scrolling ----------------------------------------------------------------------------

void TImageScrollBox::ConnectScrollBar(QScrollBar* Bar) {
  Bar->setTracking(true);
  QObject::connect(Bar, &QScrollBar::sliderPressed, this, [this] { BeginScroll(); });
  QObject::connect(Bar, &QScrollBar::sliderReleased, this, [this] { EndScroll(); });
  QObject::connect(Bar, &QScrollBar::actionTriggered, this, [this, Bar](int) {
    BeginScroll();
    // A step, a page, a wheel turn or a key is a whole scroll: it ends once applied.
    if (!Bar->isSliderDown())
      QMetaObject::invokeMethod(
          this, [this] { EndScroll(); }, Qt::QueuedConnection);
  });
}

void TImageScrollBox::BeginScroll() {
  if (FScrollInProgress) return;
  FScrollInProgress = true;
  if (OnBeginScroll) OnBeginScroll(this);
}

void TImageScrollBox::EndScroll() {
  if (!FScrollInProgress) return;
  FScrollInProgress = false;
  if (OnEndScroll) OnEndScroll(this);
}

void TImageScrollBox::scrollContentsBy(int Dx, int Dy) {
  viewport()->update();
}

int TImageScrollBox::HorzScrollPosition() const {
  return horizontalScrollBar()->value();
}
void TImageScrollBox::SetHorzScrollPosition(int Value) {
  horizontalScrollBar()->setValue(Value);
}
int TImageScrollBox::VertScrollPosition() const {
  return verticalScrollBar()->value();
}
void TImageScrollBox::SetVertScrollPosition(int Value) {
  verticalScrollBar()->setValue(Value);
}

QPoint TImageScrollBox::ImageOrigin() const {
  return QPoint(FImageRect.Left - HorzScrollPosition(), FImageRect.Top - VertScrollPosition());
}

// --- painting -----------------------------------------------------------------------------

void TImageScrollBox::RepaintNow() {
  viewport()->repaint();
}

QCursor TImageScrollBox::ImageCursor() const {
  return viewport()->cursor();
}
void TImageScrollBox::SetImageCursor(const QCursor& Cursor) {
  viewport()->setCursor(Cursor);
}

void TImageScrollBox::SetSelectionOutline(const QPoint& Corner1, const QPoint& Corner2) {
  FSelectionOutline.emplace(Corner1, Corner2);
  viewport()->update();
}

void TImageScrollBox::ClearSelectionOutline() {
  FSelectionOutline.reset();
  viewport()->update();
}

void TImageScrollBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  QRegion background = Event->region();
  if (FImageVisible && !FDisplayImage.isNull()) {
    // The screen may have changed since the redraw; a new ratio needs a new copy.
    if (viewport()->devicePixelRatioF() > 1.0 || !FDeviceImage.isNull())
      GuardEvent("device copy", [&] { UpdateDeviceImage(); });
    const QImage& image = FDeviceImage.isNull() ? FDisplayImage : FDeviceImage;
    const QRect target(ImageOrigin(), FDisplayImage.size());
    painter.drawImage(target.topLeft(), image);
    background -= target;
  }
  const QColor backgroundColor = palette().color(QPalette::Window);
  for (const QRect& rect : background) painter.fillRect(rect, backgroundColor);

  if (FSelectionOutline) {
    const auto [a, b] = *FSelectionOutline;
    const QPoint corners[5] = {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y()), a};
    // A white line under the black dots keeps the outline visible on dark pictures.
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.drawPolyline(corners, 5);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawPolyline(corners, 5);
  }
}

void TImageScrollBox::resizeEvent(QResizeEvent* Event) {
  // Qt hands the viewport's resizes to this handler (the area's own only relayouts it), so
  // one window resize scales the picture once; the bars a redraw toggles resize the
  // viewport inside the redraw and are ignored.
  QAbstractScrollArea::resizeEvent(Event);
  if (!FRedrawInProgress) RedrawFromEvent(false);
}

void TImageScrollBox::showEvent(QShowEvent* Event) {
  QAbstractScrollArea::showEvent(Event);
  if (FRedrawPending) RedrawFromEvent(false);
}

// --- selection forwarding -----------------------------------------------------------------

void TImageScrollBox::CopySelectionToClipboard() {
  RaiseNoRubberband();
}
void TImageScrollBox::CropToSelection() {
  RaiseNoRubberband();
}
void TImageScrollBox::ExtractSelection(TDibGraphic& Dest) {
  RaiseNoRubberband();
}
void TImageScrollBox::CopyGraphicIntoSelection(const TGraphic& Graphic) {
  RaiseNoRubberband();
}

}  // namespace tav
