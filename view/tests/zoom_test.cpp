#include "view/zoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace tav {
namespace {

struct TZoomCase {
  const char* Name;
  TZoomMode Mode;
  int SourceWidth;
  int SourceHeight;
  bool HorzBarBefore;
  bool VertBarBefore;
  float Zoom;  // expected
  int DisplayedWidth;
  int DisplayedHeight;
  bool HorzBar;  // after the display update
  bool VertBar;
};

// A 200 x 100 view with 10-pixel scroll bars.
TScrollGeometry View(bool HorzBar, bool VertBar) {
  return TScrollGeometry{200, 100, 10, HorzBar, VertBar};
}

class ZoomTable : public testing::TestWithParam<TZoomCase> {};

TEST_P(ZoomTable, ZoomDisplayedSizeAndScrollBars) {
  const TZoomCase& c = GetParam();
  TScrollGeometry geometry = View(c.HorzBarBefore, c.VertBarBefore);
  const float zoom = ComputeZoomPercent(c.Mode, 37.5f, geometry, c.SourceWidth, c.SourceHeight);
  EXPECT_FLOAT_EQ(zoom, c.Zoom);
  const int width = DisplayedExtent(c.SourceWidth, zoom);
  const int height = DisplayedExtent(c.SourceHeight, zoom);
  EXPECT_EQ(width, c.DisplayedWidth);
  EXPECT_EQ(height, c.DisplayedHeight);
  UpdateScrollBars(geometry, width, height);
  EXPECT_EQ(geometry.HorzBar, c.HorzBar);
  EXPECT_EQ(geometry.VertBar, c.VertBar);
}

using enum TZoomMode;
INSTANTIATE_TEST_SUITE_P(
    Modes, ZoomTable,
    testing::Values(
        TZoomCase{"OriginalSmall", zmOriginalSize, 50, 40, false, false, 100, 50, 40, false, false},
        TZoomCase{"OriginalBig", zmOriginalSize, 400, 300, false, false, 100, 400, 300, true, true},
        // Full page magnifies a small picture and shrinks a big one to fit both ways.
        TZoomCase{"FullPageSmall", zmFullPage, 50, 20, true, true, 400, 200, 80, false, false},
        TZoomCase{"FullPageBig", zmFullPage, 800, 200, true, true, 25, 200, 50, false, false},
        TZoomCase{"FullPageTall", zmFullPage, 100, 400, false, false, 25, 25, 100, false, false},
        // Fit to page never magnifies.
        TZoomCase{"FitToPageSmall", zmFitToPage, 50, 20, false, false, 100, 50, 20, false, false},
        TZoomCase{"FitToPageBig", zmFitToPage, 400, 400, true, true, 25, 100, 100, false, false},
        // Single precision: 200/201 rounds down as a single, so the fit is a pixel short.
        TZoomCase{"FitToPageOnePixelShort", zmFitToPage, 201, 3, false, false, 99.5024872f, 199, 2, false,
                  false},
        // Fit width keeps the bars of the last redraw: with the vertical one the client is
        // 190 wide; the height then overflows and brings the vertical bar back.
        TZoomCase{"FitWidthWithVerticalBar", zmFitWidth, 100, 100, false, true, 190, 190, 190, false, true},
        TZoomCase{"FitWidthWithout", zmFitWidth, 400, 100, false, false, 50, 200, 50, false, false},
        // Width first: 200 fits the width without the vertical bar, but the height brings
        // it, and the horizontal bar is not reconsidered.
        TZoomCase{"FitWidthWidthFirst", zmFitWidth, 100, 150, false, false, 200, 200, 300, false, true},
        TZoomCase{"FitHeight", zmFitHeight, 400, 50, true, true, 200, 800, 100, true, true},
        TZoomCase{"PercentKeepsTheZoom", zmPercent, 100, 100, false, false, 37.5f, 37, 37, false, false},
        // The one-pixel floor.
        TZoomCase{"FitToPageSliver", zmFitToPage, 100000, 10, false, false, 0.2f, 200, 1, false, false}),
    [](const testing::TestParamInfo<TZoomCase>& Info) { return std::string(Info.param.Name); });

TEST(Zoom, DisplayedExtentTruncatesAndKeepsOnePixel) {
  EXPECT_EQ(DisplayedExtent(300, 0.2f), 1);
  EXPECT_EQ(DisplayedExtent(999, 50.0f), 499);
  EXPECT_EQ(DisplayedExtent(7, 10000.0f), 700);
  EXPECT_EQ(DisplayedExtent(1, -5.0f), 1);
}

TEST(Zoom, CentringUsesHalfTheRoomLeft) {
  EXPECT_EQ(CenteredOffset(100, 41), 29);
  EXPECT_EQ(CenteredOffset(100, 100), 0);
  EXPECT_EQ(CenteredOffset(100, 150), 0);
}

TEST(ZoomSteps, GoByAQuarterAndComeBackTo100Exactly) {
  double zoom = 100;
  const double in[] = {125, 156.25, 195.3125, 244.140625};
  for (double expected : in) {
    zoom = ZoomStepIn(static_cast<float>(zoom));  // the view keeps zooms as singles
    EXPECT_DOUBLE_EQ(zoom, expected);
  }
  for (int i = 0; i < 6; ++i) zoom = ZoomStepOut(static_cast<float>(zoom));
  EXPECT_DOUBLE_EQ(zoom, 64);
  for (int i = 0; i < 2; ++i) zoom = ZoomStepIn(static_cast<float>(zoom));
  EXPECT_DOUBLE_EQ(zoom, 100);
}

TEST(ZoomSteps, FromAFitZoomGoToTheNeighbouringSteps) {
  // 14.3 percent lies between 100 x 0.8^9 and 100 x 0.8^8.
  EXPECT_NEAR(ZoomStepIn(14.3f), 16.777216, 1e-9);
  EXPECT_NEAR(ZoomStepOut(14.3f), 13.4217728, 1e-9);
  // A step never grows or shrinks the picture by more than the factor.
  for (float zoom : {0.2f, 3.0f, 14.3f, 33.3333f, 99.99f, 100.01f, 731.0f}) {
    EXPECT_GT(ZoomStepIn(zoom), zoom);
    EXPECT_LE(ZoomStepIn(zoom), zoom * kZoomStepFactor * (1 + 1e-6)) << zoom;
    EXPECT_LT(ZoomStepOut(zoom), zoom);
    EXPECT_GE(ZoomStepOut(zoom), zoom / kZoomStepFactor * (1 - 1e-6)) << zoom;
  }
}

struct TStepLimitCase {
  int Width;
  int Height;
  double MaxZoomPercent;
  double Limit;
};

TEST(ZoomSteps, StopWhereTheDisplayedPictureWouldOutgrowMemory) {
  const TStepLimitCase cases[] = {
      {640, 480, 1000, 1000},        // a small photo goes up to the view's maximum
      {100, 100, 300, 300},          // a lower maximum wins
      {4000, 3000, 1000, 236.4827},  // 12 megapixels: 64 Mi pixels at about 236 percent
      {20000, 15000, 1000, 100},     // bigger than the budget: 100 percent still shown
      {50, 50, 10000, 10000},        // a thumbnail has room for the highest maximum
  };
  for (const TStepLimitCase& c : cases) {
    const double limit = ZoomStepLimit(c.Width, c.Height, c.MaxZoomPercent);
    EXPECT_NEAR(limit, c.Limit, 1e-3) << c.Width << " x " << c.Height;
    const std::int64_t pixels = std::int64_t{DisplayedExtent(c.Width, static_cast<float>(limit))} *
                                DisplayedExtent(c.Height, static_cast<float>(limit));
    EXPECT_LE(pixels, std::max<std::int64_t>(kMaxMagnifiedPixels, std::int64_t{c.Width} * c.Height));
  }
}

struct TAnchorCase {
  const char* Name;
  int Anchor;
  int OldOrigin;
  int OldExtent;
  int NewLeft;
  int NewExtent;
  int NewClient;
  int Scroll;
};

TEST(ZoomSteps, TheAnchoredPointStaysUnderThePointer) {
  const TAnchorCase cases[] = {
      {"DoubledFromTheTopLeft", 50, 0, 200, 0, 400, 300, 50},
      {"DoubledWhenScrolled", 50, -30, 400, 0, 800, 300, 110},
      {"Halved", 100, -300, 800, 0, 400, 300, 100},
      {"CentredBefore", 120, 20, 160, 0, 200, 300, 5},
      {"BesideThePictureHoldsTheEdge", 300, 0, 100, 0, 200, 400, -100},
      {"BeforeThePictureHoldsTheStart", 10, 40, 100, 0, 125, 300, -10},
      // The pointer was on the last rows, where the horizontal bar now is: the point
      // shows on the last row left (row 284 of 285).
      {"UnderTheNewBarShowsJustAboveIt", 295, 0, 300, 0, 600, 285, 590 - 284},
  };
  for (const TAnchorCase& c : cases) {
    EXPECT_EQ(AnchoredScrollPosition(c.Anchor, c.OldOrigin, c.OldExtent, c.NewLeft, c.NewExtent, c.NewClient),
              c.Scroll)
        << c.Name;
  }
}

}  // namespace
}  // namespace tav
