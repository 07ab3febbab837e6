/*
 * Tests for the image scroll box in a real Qt widget: how each zoom mode sizes the displayed
 * picture and brings scroll bars, how Ctrl+wheel steps the zoom, how pictures are placed and
 * scrolled, and how the mouse tools, animation, loading and painting behave. The ImageView fixture
 * shows a fresh 200 x 100 view for each test. Its helpers build synthetic pictures, send mouse and
 * wheel events straight to the viewport, and map viewport points back to source pixels. FreeImage
 * is bound and the standard and platform decoders are registered once for the whole suite, before
 * any test loads a file. Two tests rerun single child tests of this program, one on a virtual X
 * display and one at a scale factor of two, and expect each child to pass.
 */
#include "view/image_scroll_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "codecs/qt_picture.h"
#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "imaging/common.h"
#include "view/platform_picture_loader.h"

namespace tav {
namespace {

// Builds the path of a file under the test data directory that the build defines as
// TAVLUME_TEST_DATA.
std::string Data(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

/// A true-colour picture whose every pixel differs from its neighbours.
void MakePicture(TDibGraphic& Dib, int Width, int Height) {
  // Colour channels use different multipliers, so a picture scaled or shifted by a pixel no longer
  // matches pixel for pixel. For example, pixel (40, 60) gets red 280 % 256 = 24, green 300 % 256
  // = 44 and blue 100.
  Dib.NewImage(Width, Height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) Dib.SetRGB(x, y, MakeRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
}

// The sizes are checked first, so the pixel loop never reads outside either image.
void ExpectSamePixels(const QImage& Actual, const QImage& Expected) {
  ASSERT_EQ(Actual.size(), Expected.size());
  // Both images are converted to RGB32 so that images in different formats compare by colour
  // alone.
  const QImage a = Actual.convertToFormat(QImage::Format_RGB32);
  const QImage e = Expected.convertToFormat(QImage::Format_RGB32);
  // Differing pixels are counted rather than asserted one by one, so a mismatch gives one failure
  // with a count instead of thousands of messages.
  int differing = 0;
  for (int y = 0; y < e.height(); ++y)
    for (int x = 0; x < e.width(); ++x) differing += a.pixel(x, y) != e.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

class ImageView : public testing::Test {
 protected:
  // Runs once before the suite. Every later load and redraw needs FreeImage bound and the formats
  // registered, and the suite stops if the binding fails.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
    RegisterStandardGraphicFormats();
    InstallPlatformPictureLoader();
  }

  void SetUp() override {
    // Each test starts from a shown 200 x 100 view. The widths and heights that the tests expect
    // are worked out from this size.
    FView.resize(200, 100);
    FView.show();
  }

  void Show(int Width, int Height) {
    TDibGraphic picture;
    MakePicture(picture, Width, Height);
    // The view gets the synthetic picture as its source and redraws it in the current zoom mode.
    FView.SetGraphic(picture);
  }
  int Extent() const {
    // Thickness of a scroll bar in the current style. It is what a bar takes off the viewport's
    // width or height.
    return FView.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FView.verticalScrollBar());
  }
  QSize DisplayedSize() const {
    return QSize(FView.DisplayedGraphic().GetWidth(), FView.DisplayedGraphic().GetHeight());
  }
  void SendMouse(QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    // The event goes to the viewport with its global position mapped from the viewport, as a real
    // mouse event would arrive.
    QMouseEvent event(Type, Pos, FView.viewport()->mapToGlobal(Pos), Button, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(FView.viewport(), &event);
  }
  void Wheel(QPoint Pos, int Delta, Qt::KeyboardModifiers Modifiers) {
    // Delta is the vertical angle in eighths of a degree, so 120 is one wheel notch. Pixel delta,
    // phase and inversion are left neutral.
    QWheelEvent event(Pos, FView.viewport()->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(FView.viewport(), &event);
  }
  /// The source picture's point shown at Pos of the viewport.
  QPointF SourcePointAt(QPoint Pos) {
    // Subtracts the picture's origin, then scales by source size over displayed size. For example,
    // 600 source pixels shown at 200 turn a point 30 pixels into the picture into source x 90.
    const QPoint inPicture = Pos - FView.ImageOrigin();
    return QPointF(
        inPicture.x() * double(FView.Graphic().GetWidth()) / FView.DisplayedGraphic().GetWidth(),
        inPicture.y() * double(FView.Graphic().GetHeight()) / FView.DisplayedGraphic().GetHeight());
  }
  /// Source pixels per displayed pixel, at least 1: how far a point can drift by rounding.
  double SourcePixelsPerDisplayed() {
    // For example, 600 source pixels shown at 200 give 3. A picture shown at or above 100 percent
    // gives 1.
    return std::max(1.0, double(FView.Graphic().GetWidth()) / FView.DisplayedGraphic().GetWidth());
  }
  void Drag(QPoint From, QPoint To, Qt::MouseButton Button) {
    // Press, one move and release, with the button held during the move, so the tool sees one drag
    // step from From to To.
    SendMouse(QEvent::MouseButtonPress, From, Button, Button);
    SendMouse(QEvent::MouseMove, To, Qt::NoButton, Button);
    SendMouse(QEvent::MouseButtonRelease, To, Button, Qt::NoButton);
  }

  TImageScrollBox FView;
};

// --- zoom ---------------------------------------------------------------------------------

struct TWidgetZoomCase {
  // Each case gives a zoom mode and picture size, then the zoom percent, displayed size and scroll
  // bars expected in the 200 x 100 view.
  const char* Name;
  TZoomMode Mode;
  int Width;
  int Height;
  float Zoom;
  int DisplayedWidth;
  int DisplayedHeight;
  bool HorzBar;
  bool VertBar;
};

class ImageViewZoom : public ImageView, public testing::WithParamInterface<TWidgetZoomCase> {};

TEST_P(ImageViewZoom, ModesGiveTheDisplayedSizeAndBarsTheLayoutAgreesWith) {
  const TWidgetZoomCase& c = GetParam();
  FView.SetZoomMode(c.Mode);
  Show(c.Width, c.Height);
  const int width = c.DisplayedWidth;
  // Compared as floats within a few ulps, since fit modes give ratios such as 100/3.
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), c.Zoom);
  EXPECT_EQ(DisplayedSize(), QSize(width, c.DisplayedHeight));
  EXPECT_EQ(FView.HorzScrollBarVisible(), c.HorzBar);
  EXPECT_EQ(FView.VertScrollBarVisible(), c.VertBar);
  EXPECT_EQ(FView.ImageRect(), (TRect{0, 0, width, c.DisplayedHeight}));
  // The widget's own layout gives the client size the bars were decided with.
  QCoreApplication::processEvents();
  EXPECT_EQ(FView.viewport()->width(), 200 - (c.VertBar ? Extent() : 0));
  EXPECT_EQ(FView.viewport()->height(), 100 - (c.HorzBar ? Extent() : 0));
  // With a horizontal bar the scroll range is the displayed width less the viewport width. Without
  // one the range is empty.
  EXPECT_EQ(FView.horizontalScrollBar()->maximum(), c.HorzBar ? width - FView.viewport()->width() : 0);
}

using enum TZoomMode;
// FitToPageBig: min(200/400, 100/300) = 1/3, so 400 x 300 shows as 133 x 100.
// FullPageSmallMagnifies: min(200/50, 100/20) = 4, giving 400 percent and 200 x 80.
// SliverKeepsOnePixel: min(200/100000, 100/10) = 0.002, which is 0.2 percent. The height of 10 x
// 0.002 = 0.02 is kept at one pixel.
INSTANTIATE_TEST_SUITE_P(
    Modes, ImageViewZoom,
    testing::Values(
        TWidgetZoomCase{"OriginalSmall", zmOriginalSize, 50, 40, 100, 50, 40, false, false},
        TWidgetZoomCase{"OriginalBig", zmOriginalSize, 400, 300, 100, 400, 300, true, true},
        TWidgetZoomCase{"FitToPageSmall", zmFitToPage, 50, 40, 100, 50, 40, false, false},
        TWidgetZoomCase{"FitToPageBig", zmFitToPage, 400, 300, 100.0f / 3, 133, 100, false, false},
        TWidgetZoomCase{"FullPageSmallMagnifies", zmFullPage, 50, 20, 400, 200, 80, false, false},
        TWidgetZoomCase{"FitHeight", zmFitHeight, 100, 50, 200, 200, 100, false, false},
        // Fit width of a tall picture: the height brings the vertical bar.
        TWidgetZoomCase{"FitWidthTall", zmFitWidth, 100, 300, 200, 200, 600, false, true},
        TWidgetZoomCase{"SliverKeepsOnePixel", zmFitToPage, 100000, 10, 0.2f, 200, 1, false, false}),
    [](const testing::TestParamInfo<TWidgetZoomCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ImageView, FitWidthMeasuresWithTheBarOfTheLastRedraw) {
  // At the first show no bar was yet visible, so the width fits all 200 pixels, and the 600-pixel
  // height then brings the vertical bar.
  FView.SetZoomMode(zmFitWidth);
  Show(100, 300);
  ASSERT_TRUE(FView.VertScrollBarVisible());
  // The new redraw must measure its fit against the client width left by the bar that is now
  // showing, so the picture narrows to fit beside it.
  FView.Redraw(false);
  const int client = 200 - Extent();
  EXPECT_EQ(FView.DisplayedGraphic().GetWidth(),
            DisplayedExtent(100, 100.0f * static_cast<float>(client / 100.0L)));
  EXPECT_LE(FView.DisplayedGraphic().GetWidth(), client);
}

TEST_F(ImageView, ZoomPercentLimits) {
  Show(300, 100);
  // 0.1 percent is refused: the view falls back to original size at 100 percent rather than taking
  // it.
  FView.SetZoomPercent(0.1f);
  EXPECT_EQ(FView.ZoomMode(), zmOriginalSize);
  EXPECT_EQ(FView.ZoomPercent(), 100.0f);

  // A request above the maximum is clamped to 1000 percent, so 300 x 100 shows as 3000 x 1000.
  FView.SetZoomPercent(20000.0f);
  EXPECT_EQ(FView.ZoomMode(), zmPercent);
  EXPECT_EQ(FView.ZoomPercent(), 1000.0f);
  EXPECT_EQ(DisplayedSize(), QSize(3000, 1000));

  // 0.2 percent of 300 x 100 is 0.6 x 0.2, and each side is kept at one pixel.
  FView.SetZoomPercent(0.2f);
  EXPECT_EQ(DisplayedSize(), QSize(1, 1));

  // The maximum zoom is kept between 100 and 10000 percent: 50 becomes 100 and 50000 becomes
  // 10000.
  FView.SetMaxZoomPercent(50);
  EXPECT_EQ(FView.MaxZoomPercent(), 100.0);
  FView.SetMaxZoomPercent(50000);
  EXPECT_EQ(FView.MaxZoomPercent(), 10000.0);

  FView.Clear();
  // With no picture held, the test expects a zoom of 0.2 percent to be reported rather than the
  // 300 that was asked for.
  FView.SetZoomPercent(300.0f);
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 0.2f);
}

TEST_F(ImageView, ZoomChangeIsReportedTwiceWhenShownAndOnceWhenHidden) {
  Show(300, 100);
  std::vector<float> shownCalls;
  FView.OnZoomChange = [&](TObject* Sender, float Zoom) {
    EXPECT_EQ(Sender, static_cast<TObject*>(&FView));
    shownCalls.push_back(Zoom);
  };
  // A shown view reports the change twice with the same percent. The sender is the view itself.
  FView.SetZoomPercent(50.0f);
  EXPECT_EQ(shownCalls, (std::vector<float>{50.0f, 50.0f}));

  TImageScrollBox hidden;
  int hiddenCalls = 0;
  hidden.OnZoomChange = [&](TObject*, float) { ++hiddenCalls; };
  TDibGraphic picture;
  MakePicture(picture, 30, 20);
  hidden.SetGraphic(picture);
  // A view that was never shown reports the change once and leaves the displayed picture empty.
  hidden.SetZoomPercent(50.0f);
  EXPECT_EQ(hiddenCalls, 1);
  EXPECT_TRUE(hidden.DisplayedGraphic().IsEmpty()) << "a hidden view builds nothing";
  // Shown, it catches up with what it skipped.
  hidden.show();
  // Showing the view redraws it at the zoom that was set while it was hidden: 30 pixels at 50
  // percent gives 15.
  EXPECT_EQ(hidden.DisplayedGraphic().GetWidth(), 15);
}

TEST_F(ImageView, AZoomTooBigForMemoryFailsToTheCallerAndShowsNothing) {
  Show(400, 300);
  FView.SetMaxZoomPercent(10000);
  // 400 x 300 at 10000 percent asks for 40000 x 30000 pixels. The failure reaches the caller as
  // EOutOfResources and leaves the displayed picture empty.
  EXPECT_THROW(FView.SetZoomPercent(10000.0f), EOutOfResources);
  EXPECT_TRUE(FView.DisplayedGraphic().IsEmpty());
  // Resizing redraws from an event: the error must not escape into Qt.
  FView.resize(210, 110);
  // A workable zoom afterwards draws normally again: 400 x 300 at 50 percent is 200 x 150.
  FView.SetZoomPercent(50.0f);
  EXPECT_EQ(DisplayedSize(), QSize(200, 150));
}

// --- zooming by hand -----------------------------------------------------------------------

TEST_F(ImageView, CtrlWheelZoomsInStepsAroundThePointerAndOutToFitToPage) {
  // The fit shows 600 x 300 at 100/3 percent, so it fills the 200 x 100 view exactly. The percents
  // below come from the 100 x 1.25^n ladder: one notch goes up from 33.3 to the next step, 100 x
  // 1.25^-4 = 40.96. Two more notches pass 51.2 and reach 64. Eight eighths of a notch together
  // make one notch and reach 80.
  FView.SetZoomMode(zmFitToPage);
  Show(600, 300);  // fills the 200 x 100 view, so every step overflows it both ways
  ASSERT_FLOAT_EQ(FView.ZoomPercent(), 100.0f / 3);
  const QPoint pointer(150, 60);
  // One notch, then two at once (steps of the 100 x 1.25^n ladder), then a touchpad's
  // eighths of a notch that add up to one.
  const std::vector<std::pair<std::vector<int>, float>> turns = {
      {{120}, 40.96f}, {{240}, 64.0f}, {std::vector<int>(8, 15), 80.0f}};
  for (const auto& [deltas, zoom] : turns) {
    // The source point under the pointer must stay under it within the rounding of one displayed
    // pixel, plus one pixel.
    const QPointF before = SourcePointAt(pointer);
    for (int delta : deltas) Wheel(pointer, delta, Qt::ControlModifier);
    EXPECT_EQ(FView.ZoomMode(), zmPercent);
    EXPECT_FLOAT_EQ(FView.ZoomPercent(), zoom);
    EXPECT_EQ(DisplayedSize(), QSize(DisplayedExtent(600, zoom), DisplayedExtent(300, zoom)));
    const QPointF after = SourcePointAt(pointer);
    EXPECT_NEAR(after.x(), before.x(), SourcePixelsPerDisplayed() + 1) << zoom;
    EXPECT_NEAR(after.y(), before.y(), SourcePixelsPerDisplayed() + 1) << zoom;
  }
  EXPECT_GT(FView.HorzScrollPosition(), 0) << "the pointer's point moved into view";

  // Out past the fit: fit-to-page again, whole and at the top-left.
  Wheel(pointer, -120 * 10, Qt::ControlModifier);
  EXPECT_EQ(FView.ZoomMode(), zmFitToPage);
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 100.0f / 3);
  EXPECT_EQ(FView.HorzScrollPosition(), 0);
  EXPECT_EQ(FView.VertScrollPosition(), 0);
}

TEST_F(ImageView, APointerOnTheLastRowsKeepsThemInViewWhenTheBarComes) {
  FView.SetZoomMode(zmFitToPage);
  Show(600, 300);  // 200 x 100: the caption's rows would be the last ones
  // Row 97 lies inside the band that the horizontal bar will cover once zooming in makes the
  // picture wider than the view.
  const QPoint pointer(100, 97);
  const QPointF before = SourcePointAt(pointer);
  Wheel(pointer, 120, Qt::ControlModifier);
  ASSERT_TRUE(FView.HorzScrollBarVisible());
  const int lastRow = FView.viewport()->height() - 1;
  ASSERT_LT(lastRow, pointer.y()) << "the bar covers the pointer's row";
  // The source row that was under the pointer must now be on the last visible row above the bar,
  // not hidden beneath it.
  EXPECT_NEAR(SourcePointAt({pointer.x(), lastRow}).y(), before.y(), SourcePixelsPerDisplayed() + 1);
  EXPECT_NEAR(SourcePointAt(pointer).x(), before.x(), SourcePixelsPerDisplayed() + 1);
}

TEST_F(ImageView, ThePlainWheelScrollsAndDoesNotZoom) {
  Show(400, 300);  // 100 percent in a 200 x 100 view
  // A negative delta without Ctrl scrolls down and leaves the zoom mode and percent alone.
  Wheel({100, 50}, -120, Qt::NoModifier);
  EXPECT_GT(FView.VertScrollPosition(), 0);
  EXPECT_EQ(FView.ZoomMode(), zmOriginalSize);
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 100.0f);
}

TEST_F(ImageView, StepsStopAtTheMaximumAndAtOneHundredForSmallPictures) {
  FView.SetZoomMode(zmFitToPage);
  // With no picture, Ctrl+wheel changes nothing and the mode stays fit-to-page.
  Wheel({10, 10}, 120, Qt::ControlModifier);  // nothing to zoom
  EXPECT_EQ(FView.ZoomMode(), zmFitToPage);

  FView.SetMaxZoomPercent(300);
  Show(50, 40);
  // Fifty steps up stop at the 300 percent maximum, so 50 x 40 shows as 150 x 120.
  FView.ZoomSteps(50, {0, 0});
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 300.0f);
  EXPECT_EQ(DisplayedSize(), QSize(150, 120));
  // A picture that fits is never shown below 100 percent: out ends at fit-to-page.
  FView.ZoomSteps(-1, {0, 0});
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 244.140625f);
  FView.ZoomSteps(-10, {0, 0});
  EXPECT_EQ(FView.ZoomMode(), zmFitToPage);
  EXPECT_FLOAT_EQ(FView.ZoomPercent(), 100.0f);
  // 100 percent of a picture that fits is fit-to-page itself.
  FView.ZoomAround(100.0f, FView.ZoomAnchor());
  EXPECT_EQ(FView.ZoomMode(), zmFitToPage);
}

TEST_F(ImageView, TheAnchorIsThePointerOverTheViewElseTheCentre) {
  // The test moves no pointer over the view, so the anchor falls back to the viewport's centre.
  EXPECT_EQ(FView.ZoomAnchor(), FView.viewport()->rect().center());
}

TEST_F(ImageView, ARedrawOfTheSamePictureKeepsAZoomedViewWhereItWas) {
  FView.SetZoomMode(zmFitToPage);
  Show(400, 300);
  // In fit-to-page mode RedrawKeepingView has no scroll position to keep, and the mode stays
  // fit-to-page.
  FView.RedrawKeepingView();  // fit to page: nothing to keep, nothing moves
  EXPECT_EQ(FView.ZoomMode(), zmFitToPage);

  FView.ZoomAround(100.0f, {0, 0});
  FView.SetHorzScrollPosition(50);
  FView.SetVertScrollPosition(30);
  // The same picture, taller by a caption band.
  TDibGraphic taller;
  MakePicture(taller, 400, 340);
  // The source is replaced in place through Graphic() without SetGraphic, so the view redraws only
  // when RedrawKeepingView is called.
  FView.Graphic().Assign(&taller);
  FView.RedrawKeepingView();
  EXPECT_EQ(DisplayedSize(), QSize(400, 340));
  EXPECT_EQ(FView.HorzScrollPosition(), 50);
  EXPECT_EQ(FView.VertScrollPosition(), 30);
  // Narrower now: the position is clamped to what is left.
  FView.SetHorzScrollPosition(FView.horizontalScrollBar()->maximum());
  TDibGraphic narrower;
  MakePicture(narrower, 300, 340);
  FView.Graphic().Assign(&narrower);
  // The picture shrinks to 300 wide and the horizontal range with it. The old position at the old
  // maximum is clamped to the new maximum, and the vertical position is kept.
  FView.RedrawKeepingView();
  EXPECT_EQ(FView.HorzScrollPosition(), FView.horizontalScrollBar()->maximum());
  EXPECT_EQ(FView.VertScrollPosition(), 30);
  // Any other redraw goes back to the top-left, as before.
  FView.Redraw(true);
  EXPECT_EQ(FView.HorzScrollPosition(), 0);
  EXPECT_EQ(FView.VertScrollPosition(), 0);
}

// --- placement and scrolling --------------------------------------------------------------

TEST_F(ImageView, CenteringUsesTheFullViewAndOnlyInDragMode) {
  // Centering places the 50 x 40 picture in the full 200 x 100 viewport: (200 - 50) / 2 = 75 and
  // (100 - 40) / 2 = 30.
  Show(50, 40);
  FView.SetCentered(true);
  EXPECT_EQ(FView.ImageRect(), (TRect{75, 30, 125, 70}));

  // Leaving drag mode turns centering off. Setting it again in quick-select mode is ignored, so
  // the picture stays at the top-left.
  FView.SetMouseMode(TMouseMode::mmQuickSelect);
  EXPECT_FALSE(FView.Centered());
  EXPECT_EQ(FView.ImageRect(), (TRect{0, 0, 50, 40}));
  FView.SetCentered(true);
  EXPECT_FALSE(FView.Centered());
  EXPECT_EQ(FView.ImageRect(), (TRect{0, 0, 50, 40}));
}

TEST_F(ImageView, ResizeAndRedrawGoBackToTheTopLeft) {
  Show(400, 300);
  FView.SetHorzScrollPosition(50);
  FView.SetVertScrollPosition(30);
  ASSERT_EQ(FView.HorzScrollPosition(), 50);
  int redraws = 0;
  FView.OnRedraw = [&](TDibGraphic&) { ++redraws; };
  // A resize resets both scroll positions. OnRedraw counts how often the picture is scaled, and
  // one resize must scale it once.
  FView.resize(220, 120);
  EXPECT_EQ(FView.HorzScrollPosition(), 0);
  EXPECT_EQ(FView.VertScrollPosition(), 0);
  EXPECT_EQ(redraws, 1) << "the photo is scaled once per resize, not again for the viewport";
}

TEST_F(ImageView, ScrollBarSequencesAreFramedByBeginAndEnd) {
  Show(400, 300);
  std::vector<std::string> log;
  FView.OnBeginScroll = [&](TObject*) { log.push_back("begin"); };
  FView.OnEndScroll = [&](TObject*) { log.push_back("end"); };
  QScrollBar* bar = FView.horizontalScrollBar();
  // While the slider is held, any number of slider moves make one sequence. It begins with the
  // first move and ends when the slider is released.
  bar->setSliderDown(true);
  bar->triggerAction(QAbstractSlider::SliderMove);
  bar->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_TRUE(FView.ScrollInProgress());
  bar->setSliderDown(false);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));

  // A single step with no held slider starts a sequence that ends only once queued events run.
  // ScrollInProgress is still true until then.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_TRUE(FView.ScrollInProgress());
  QCoreApplication::processEvents();
  EXPECT_FALSE(FView.ScrollInProgress());
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end", "begin", "end"}));
  // The test expects one single step of the horizontal bar to move its value to 20.
  EXPECT_EQ(bar->value(), 20);
}

// --- mouse tools --------------------------------------------------------------------------

TEST_F(ImageView, DragScrollsWithTheLeftButtonOnly) {
  // In drag mode the cursor is an open hand, closed while the left button is held.
  Show(400, 300);
  EXPECT_EQ(FView.ImageCursor().shape(), Qt::OpenHandCursor);
  SendMouse(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(FView.ImageCursor().shape(), Qt::ClosedHandCursor);
  // The moves go from (100, 50) to (60, 20) to (50, 10), a total of -50 and -40. The drag scrolls
  // the opposite way, to positions 50 and 40.
  SendMouse(QEvent::MouseMove, {60, 20}, Qt::NoButton, Qt::LeftButton);
  SendMouse(QEvent::MouseMove, {50, 10}, Qt::NoButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonRelease, {50, 10}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(FView.HorzScrollPosition(), 50);
  EXPECT_EQ(FView.VertScrollPosition(), 40);
  EXPECT_EQ(FView.ImageCursor().shape(), Qt::OpenHandCursor);

  // A right-button drag leaves both positions where they were.
  Drag({50, 50}, {10, 10}, Qt::RightButton);
  EXPECT_EQ(FView.HorzScrollPosition(), 50);
  EXPECT_EQ(FView.VertScrollPosition(), 40);
}

TEST_F(ImageView, DragDoesNothingWithoutScrollBars) {
  // A 50 x 40 picture fits the view, so there is no scroll range and the drag leaves the position
  // at zero.
  Show(50, 40);
  Drag({40, 30}, {10, 10}, Qt::LeftButton);
  EXPECT_EQ(FView.HorzScrollPosition(), 0);
  EXPECT_EQ(FView.ImageCursor().shape(), Qt::OpenHandCursor);
}

class ImageViewQuickSelect : public ImageView {
 protected:
  // Each fixture test runs in quick-select mode. The callback records every selected rectangle and
  // the pixels handed over with it.
  void SetUp() override {
    ImageView::SetUp();
    FView.SetMouseMode(TMouseMode::mmQuickSelect);
    FView.OnQuickSelect = [this](TObject* Sender, TDibGraphic& Graphic, const TRect& Rect) {
      EXPECT_EQ(Sender, static_cast<TObject*>(&FView));
      FRects.push_back(Rect);
      FSelection = DibToQImage(Graphic);
    };
  }
  QImage DisplayedPart(const TRect& Rect) const {
    // The pixels of the displayed picture inside Rect, for comparing with what the callback
    // received.
    return DibToQImage(FView.DisplayedGraphic()).copy(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  }

  std::vector<TRect> FRects;
  QImage FSelection;
};

TEST_F(ImageViewQuickSelect, AZeroWidthOrHeightSelectsNothing) {
  Show(150, 80);
  // A drag with no extent, one with zero height and one with zero width: none of them makes a
  // selection.
  Drag({10, 10}, {10, 10}, Qt::LeftButton);
  Drag({10, 10}, {60, 10}, Qt::LeftButton);
  Drag({10, 10}, {10, 60}, Qt::LeftButton);
  EXPECT_TRUE(FRects.empty());
}

TEST_F(ImageViewQuickSelect, GivesTheFramedPartOfTheDisplayedPicture) {
  Show(150, 80);
  // A drag from bottom-right to top-left is normalised to the rectangle from (10, 20) to (60, 50).
  Drag({60, 50}, {10, 20}, Qt::LeftButton);
  ASSERT_EQ(FRects.size(), 1u);
  EXPECT_EQ(FRects[0], (TRect{10, 20, 60, 50}));
  ExpectSamePixels(FSelection, DisplayedPart(FRects[0]));
}

TEST_F(ImageViewQuickSelect, InAScrolledViewGivesWhatTheScreenShowed) {
  Show(400, 300);
  // At 50 percent 400 x 300 shows as 200 x 150, which leaves 50 rows to scroll. Scrolled down 30,
  // the screen rows 10 to 40 are rows 40 to 70 of the displayed picture.
  FView.SetZoomPercent(50.0f);  // 200 x 150 in a 200 x 100 view
  FView.SetVertScrollPosition(30);
  Drag({20, 10}, {70, 40}, Qt::LeftButton);
  ASSERT_EQ(FRects.size(), 1u);
  EXPECT_EQ(FRects[0], (TRect{20, 40, 70, 70}));
  ExpectSamePixels(FSelection, DisplayedPart(FRects[0]));
}

TEST_F(ImageViewQuickSelect, StartingBesideASmallPictureStopsAtItsEdge) {
  Show(50, 40);
  // The drag starts at (150, 90), outside the 50 x 40 picture, and the rectangle is clipped to the
  // picture's edge at (50, 40).
  Drag({150, 90}, {30, 20}, Qt::LeftButton);
  ASSERT_EQ(FRects.size(), 1u);
  EXPECT_EQ(FRects[0], (TRect{30, 20, 50, 40}));
  ExpectSamePixels(FSelection, DisplayedPart(FRects[0]));
}

/// Records what reaches it, to check the order of tool and events.
class TRecordingHandler : public TMouseHandler {
 public:
  // Logs each call with its point, sharing the log with the view's events so that the order across
  // both can be checked.
  TRecordingHandler(TImageScrollBox& View, std::vector<std::string>& Log) : TMouseHandler(View), FLog(Log) {}
  void MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) override { Add("tool down", X, Y); }
  void MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) override { Add("tool up", X, Y); }
  void MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) override { Add("tool move", X, Y); }
  void Click() override { FLog.push_back("tool click"); }
  void DblClick() override { FLog.push_back("tool dblclick"); }

 private:
  void Add(const std::string& What, int X, int Y) {
    FLog.push_back(What + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  std::vector<std::string>& FLog;
};

TEST_F(ImageView, MouseGoesToTheToolThenToTheEventsInPictureCoordinates) {
  Show(50, 40);
  // In drag mode centering puts the 50 x 40 picture at (75, 30). The press at (80, 40) thus
  // reaches the tool and events as (5, 10), and the move to (10, 10) as (-65, -20).
  FView.SetCentered(true);  // the picture starts at (75, 30)
  std::vector<std::string> log;
  FView.SetMouseHandler(new TRecordingHandler(FView, log));
  auto event = [&](const std::string& What) {
    // The handler ignores the sender and the button or buttons argument, so one lambda serves the
    // down, up and move events.
    return [&log, What](TObject* Sender, auto, Qt::KeyboardModifiers, int X, int Y) {
      log.push_back(What + " " + std::to_string(X) + "," + std::to_string(Y));
    };
  };
  FView.OnImageMouseDown = event("event down");
  FView.OnImageMouseUp = event("event up");
  FView.OnImageMouseMove = event("event move");
  FView.OnImageClick = [&](TObject*) { log.push_back("event click"); };
  FView.OnImageDblClick = [&](TObject*) { log.push_back("event dblclick"); };

  // In the expected log the tool sees each action before the event. Click comes between the move
  // and the release. A double click gives the double-click calls and then a new press at the same
  // picture point.
  Drag({80, 40}, {10, 10}, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonDblClick, {80, 40}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"tool down 5,10", "event down 5,10", "tool move -65,-20",
                                           "event move -65,-20", "tool click", "event click",
                                           "tool up -65,-20", "event up -65,-20", "tool dblclick",
                                           "event dblclick", "tool down 5,10", "event down 5,10"}));
  // The view owns the tool it was given (ownership is on by default) and frees it.
}

TEST_F(ImageView, ModesInstallTheirToolsAndAUserToolStaysTheCallers) {
  // Drag mode installs a drag tool and quick-select mode a quick-select tool. Select and annotate
  // modes install none here.
  EXPECT_EQ(FView.MouseMode(), TMouseMode::mmDrag);
  EXPECT_EQ(FView.MouseHandler()->ClassName(), "TDragMouseHandler");
  FView.SetMouseMode(TMouseMode::mmQuickSelect);
  EXPECT_EQ(FView.MouseHandler()->ClassName(), "TQuickSelectMouseHandler");
  FView.SetMouseMode(TMouseMode::mmSelect);
  EXPECT_EQ(FView.MouseHandler(), nullptr);
  FView.SetMouseMode(TMouseMode::mmAnnotate);
  EXPECT_EQ(FView.MouseHandler(), nullptr);

  std::vector<std::string> log;
  TRecordingHandler mine(FView, log);
  // With ownership off, the caller keeps its handler. Switching to user mode drops the handler
  // without freeing it, restores ownership to the default of on, and shows the arrow cursor.
  FView.SetMouseHandlerOwnership(false);
  FView.SetMouseHandler(&mine);
  FView.SetMouseMode(TMouseMode::mmUser);  // lets go of mine without freeing it
  EXPECT_EQ(FView.MouseHandler(), nullptr);
  EXPECT_TRUE(FView.MouseHandlerOwnership());
  EXPECT_EQ(FView.ImageCursor().shape(), Qt::ArrowCursor);
}

// --- animation ----------------------------------------------------------------------------

TEST_F(ImageView, AnimationNeedsTwoFrames) {
  // A synthetic picture has one frame, so asking for animation leaves it off.
  Show(30, 20);
  FView.SetAnimated(true);
  EXPECT_FALSE(FView.Animated());

  // A single-frame GIF still leaves animation off after loading.
  FView.LoadFromFile(Data("gif/porsche.gif"), 0);
  ASSERT_LE(FView.FrameCount(), 1);
  FView.SetAnimated(true);
  EXPECT_FALSE(FView.Animated());
  // The platform loader gives an animated GIF its frames.
  FView.LoadFromFile(Data("gif/welcome2.gif"), 0);
  ASSERT_GE(FView.FrameCount(), 2);
  FView.SetAnimated(true);
  EXPECT_TRUE(FView.Animated());
}

TEST_F(ImageView, AnimationCyclesThroughThePagesOfAFile) {
  // The DCX file has three pages, and each becomes a frame.
  FView.LoadFromFile(Data("other/three-pages.dcx"), 0);
  ASSERT_EQ(FView.FrameCount(), 3);
  int widest = 0;
  int highest = 0;
  for (int i = 1; i <= 3; ++i) {
    widest = std::max(widest, FView.Frame(i).GetWidth());
    highest = std::max(highest, FView.Frame(i).GetHeight());
  }
  std::vector<int> shown;
  // Each redraw records the frame it shows. With a 5 ms delay the timer soon gives four redraws.
  FView.OnRedraw = [&](TDibGraphic&) { shown.push_back(FView.CurrentFrame()); };
  FView.SetAnimationDelayMS(5);
  FView.SetAnimated(true);
  ASSERT_TRUE(FView.Animated());
  // While animating, the picture area is as wide as the widest frame and as high as the highest,
  // so frames of other sizes do not move the layout.
  EXPECT_EQ(FView.ImageRect(), (TRect{0, 0, widest, highest}));
  QElapsedTimer timer;
  timer.start();
  while (shown.size() < 4 && timer.elapsed() < 5000) QTest::qWait(5);
  ASSERT_GE(shown.size(), 4u);
  // Animation starts from frame 1 and wraps after the last: 2, 3, 1, 2.
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4), (std::vector<int>{2, 3, 1, 2}));

  // After stopping, no redraw arrives during 30 ms that would have held several 5 ms ticks.
  FView.SetAnimated(false);
  const std::size_t stoppedAt = shown.size();
  QTest::qWait(30);
  EXPECT_EQ(shown.size(), stoppedAt);
}

// Loading pauses a running animation and starts it again for whatever picture the view
// holds afterwards: the new one, the one kept when the file cannot be opened, or the empty
// one a decoder failure leaves.
TEST_F(ImageView, LoadingPausesTheAnimationAndResumesItForThePictureHeldAfterwards) {
  // Frames is -1 where the count is not checked. Animated is whether the view animates after the
  // load.
  struct TCase {
    const char* File;
    bool Raises;
    int Frames;  // held afterwards; -1: not checked
    bool Animated;
  };
  const TCase cases[] = {
      {"gif/welcome2.gif", false, -1, true},         // several frames: cycled on
      {"gif/porsche.gif", false, -1, false},         // one frame: nothing to cycle
      {"no-such-file.dcx", true, 3, true},           // not opened: the old pages go on
      {"broken/plain-text.jpg", true, -1, false},    // not decoded: an empty picture
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // The previous case's callback is removed before reloading the three-page file, so its vector,
    // now out of scope, is never called.
    FView.OnNewGraphic = nullptr;
    FView.LoadFromFile(Data("other/three-pages.dcx"), 0);
    FView.SetAnimationDelayMS(5);
    FView.SetAnimated(true);
    ASSERT_TRUE(FView.Animated());
    std::vector<bool> animatedDuringLoad;
    // Records, for each new graphic, whether animation was running when it arrived. Every entry
    // must be false.
    FView.OnNewGraphic = [&](TDibGraphic&) { animatedDuringLoad.push_back(FView.Animated()); };
    // The call goes through the picture-side interface, and the expectations below show it pausing
    // and resuming the view's animation all the same.
    TImageScrollBoxPicture& picture = FView;  // the picture side's call reaches the view's
    if (c.Raises) {
      EXPECT_ANY_THROW(picture.LoadFromFile(Data(c.File), 0));
    } else {
      picture.LoadFromFile(Data(c.File), 0);
    }
    EXPECT_EQ(animatedDuringLoad, std::vector<bool>(animatedDuringLoad.size(), false));
    if (c.Frames >= 0) {
      EXPECT_EQ(FView.FrameCount(), c.Frames);
    }
    EXPECT_EQ(FView.Animated(), c.Animated);
  }
  // Resumed for the new frames: room for the largest, and the timer cycles them.
  FView.OnNewGraphic = nullptr;
  FView.SetAnimated(false);
  // Loading with animation off and turning it on afterwards sets up the three-page file as the
  // animation to resume across the next load.
  FView.LoadFromFile(Data("other/three-pages.dcx"), 0);
  FView.SetAnimated(true);
  FView.LoadFromFile(Data("gif/welcome2.gif"), 0);
  ASSERT_TRUE(FView.Animated());
  int widest = 0;
  int highest = 0;
  for (int i = 1; i <= FView.FrameCount(); ++i) {
    widest = std::max(widest, FView.Frame(i).GetWidth());
    highest = std::max(highest, FView.Frame(i).GetHeight());
  }
  // After resuming with the new frames, the picture area takes the largest of those frames, not of
  // the three pages.
  EXPECT_EQ(FView.ImageRect().Width(), widest);
  EXPECT_EQ(FView.ImageRect().Height(), highest);
  std::set<int> shown;
  FView.OnRedraw = [&](TDibGraphic&) { shown.insert(FView.CurrentFrame()); };
  QElapsedTimer timer;
  timer.start();
  while (shown.size() < 2 && timer.elapsed() < 5000) QTest::qWait(5);
  EXPECT_GE(shown.size(), 2u);
}

// --- forwarding to the tools that are not built -------------------------------------------

TEST_F(ImageView, SelectionOperationsSayTheRubberBandToolIsNotActive) {
  Show(30, 20);
  FView.SetMouseMode(TMouseMode::mmSelect);
  TDibGraphic dest;
  // Each selection operation needs the rubber-band tool, which select mode does not install here.
  // Each must throw that error, and completing without an error is a test failure.
  const std::vector<std::function<void()>> operations = {
      [&] { FView.CopySelectionToClipboard(); }, [&] { FView.CropToSelection(); },
      [&] { FView.ExtractSelection(dest); }, [&] { FView.CopyGraphicIntoSelection(dest); },
      [&] { FView.ZoomToSelection(); }};
  for (const auto& operation : operations) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const EQuorrantError& e) {
      EXPECT_EQ(e.Message(), "Rubberband mouse handler not active");
    }
  }
  // In annotate mode with no annotation tool, AddNote returns null and burning leaves the
  // annotation text as it was set.
  FView.SetMouseMode(TMouseMode::mmAnnotate);
  FView.SetAnnotations("marks");
  EXPECT_EQ(FView.AddNote(TRect{0, 0, 5, 5}, "note"), nullptr);
  FView.BurnAnnotations();
  EXPECT_EQ(FView.Annotations(), "marks");
}

// --- painting -----------------------------------------------------------------------------

/// What the view must show: the displayed picture at its place, the rest background.
QImage ExpectedScreen(const TImageScrollBox& View) {
  // Filled with the window background colour, then the displayed picture drawn at the view's image
  // origin.
  QImage expected(View.viewport()->size(), QImage::Format_RGB32);
  expected.fill(View.palette().color(QPalette::Window));
  QPainter painter(&expected);
  painter.drawImage(View.ImageOrigin(), DibToQImage(View.DisplayedGraphic()));
  return expected;
}

void ShowFixtureCentred(TImageScrollBox& View) {
  // 320 x 240 with fit-to-page and centering, so the picture is scaled and both margins can show
  // background.
  View.resize(320, 240);
  View.SetZoomMode(TZoomMode::zmFitToPage);
  View.SetCentered(true);
  View.LoadFromFile(Data("other/ega-4planes.pcx"), 1);
}

TEST_F(ImageView, PaintingBlitsTheDisplayedPicture) {
  ShowFixtureCentred(FView);
  ASSERT_FALSE(FView.DisplayedGraphic().IsEmpty());
  // The viewport's own rendering must match the expected screen pixel for pixel.
  ExpectSamePixels(FView.viewport()->grab().toImage(), ExpectedScreen(FView));
}

// Run by ScreenshotOnAVirtualDisplay in a child on a virtual X server.
TEST_F(ImageView, ScreenshotChild) {
  // Runs only in the child started on a virtual X display. Otherwise it skips, so that a normal
  // run does not grab a real screen.
  if (qgetenv("TAVLUME_WIDGET_TEST_PLATFORM") != "xcb") GTEST_SKIP() << "runs under the screenshot test";
  ShowFixtureCentred(FView);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  // The extra wait lets the X server finish drawing before the window's pixels are grabbed from
  // the screen.
  QTest::qWait(200);
  const QPoint topLeft = FView.viewport()->mapToGlobal(QPoint(0, 0));
  const QImage shot =
      FView.screen()
          ->grabWindow(0, topLeft.x(), topLeft.y(), FView.viewport()->width(), FView.viewport()->height())
          .toImage();
  ExpectSamePixels(shot, ExpectedScreen(FView));
}

/// Runs one test of this program in a child with Variable=Value set, through Wrapper when
/// given, and expects it to pass rather than skip.
void RunChildTest(const QString& Variable, const QString& Value, const QString& Test,
                  const QStringList& Wrapper = {}) {
  // The child gets this process's environment plus the one variable, and its stderr is merged with
  // stdout for the failure messages.
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(Variable, Value);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  QStringList command = Wrapper;
  command << QCoreApplication::applicationFilePath() << "--gtest_filter=" + Test;
  // The program is the first entry of the wrapper when one is given, here xvfb-run with the rest
  // as arguments. With no wrapper this executable itself is started.
  child.start(command.takeFirst(), command);
  ASSERT_TRUE(child.waitForFinished(30000)) << "the child did not finish";
  const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output;
  // A skipped child still exits with 0, so the report must also show one passed test.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(ImageViewOnScreen, ScreenshotOnAVirtualDisplay) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  // -a picks a free display number, and -s passes the 640 x 480 24-bit screen option to the X
  // server.
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: no screenshot test";
  RunChildTest("TAVLUME_WIDGET_TEST_PLATFORM", "xcb", "ImageView.ScreenshotChild",
               {xvfbRun, "-a", "-s", "-screen 0 640x480x24"});
}

// Run by a child at twice the device pixels.
TEST_F(ImageView, DevicePixelsChild) {
  // Runs only when the viewport has two device pixels per logical pixel, as in the child started
  // at QT_SCALE_FACTOR 2.
  if (FView.viewport()->devicePixelRatioF() != 2.0) GTEST_SKIP() << "runs under SharpOnHighDensityScreens";
  FView.SetZoomMode(zmFitToPage);
  Show(400, 300);
  // Every size stays logical.
  EXPECT_EQ(DisplayedSize(), QSize(133, 100));
  EXPECT_EQ(FView.ImageRect(), (TRect{0, 0, 133, 100}));
  // The screen gets the picture scaled to device pixels by the same transform.
  TResizeTransform resize;
  // The logical 133 x 100 at twice the density is 266 x 200 device pixels, scaled straight from
  // the source picture.
  resize.Width = 266;
  resize.Height = 200;
  TDibGraphic device;
  resize.ApplyOnDest(FView.Graphic(), device);
  const QImage screen = FView.viewport()->grab().toImage();
  // The grab is in device pixels, 200 x 100 logical doubled. Only the picture's 266 x 200 corner
  // is compared.
  ASSERT_EQ(screen.size(), QSize(400, 200));
  ExpectSamePixels(screen.copy(0, 0, 266, 200), DibToQImage(device));
}

TEST(ImageViewOnScreen, SharpOnHighDensityScreens) {
  // Reruns DevicePixelsChild in a child process with Qt scaling every window by two.
  RunChildTest("QT_SCALE_FACTOR", "2", "ImageView.DevicePixelsChild");
}

}  // namespace
}  // namespace tav
