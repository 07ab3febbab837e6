#pragma once

#include <cstdint>

namespace tav {

/// How the image view chooses its zoom at each redraw.
enum class TZoomMode { zmOriginalSize, zmFullPage, zmFitWidth, zmFitHeight, zmPercent, zmFitToPage };

/// The view's area for the picture: its size inside the frame and which scroll bars it
/// shows. A shown bar takes Extent pixels off the client size at once, without waiting
/// for the widget's lazy layout, so the width-first rule of UpdateScrollBars holds.
struct TScrollGeometry {
  int Width = 0;   ///< inside the frame, scroll bars included
  int Height = 0;  ///< likewise
  int Extent = 0;  ///< thickness of one scroll bar
  bool HorzBar = false;
  bool VertBar = false;

  int ClientWidth() const { return Width - (VertBar ? Extent : 0); }
  int ClientHeight() const { return Height - (HorzBar ? Extent : 0); }
};

/// The zoom in percent for a SourceWidth x SourceHeight picture (both above 0). The fit
/// modes hide the bars they need gone before measuring, in Geometry; zmPercent answers
/// Current. Ratios are taken in extended precision and rounded to single precision before
/// the multiplication by 100, so a fit can come out one pixel short, as the view always
/// did; zmFitToPage never magnifies.
float ComputeZoomPercent(TZoomMode Mode, float Current, TScrollGeometry& Geometry, int SourceWidth,
                         int SourceHeight);

/// Width or height of the displayed picture: Size x ZoomPercent / 100 truncated, at least 1.
int DisplayedExtent(int Size, float ZoomPercent);

/// Shows the horizontal bar iff DisplayedWidth exceeds the client width, then the vertical
/// one iff DisplayedHeight exceeds the client height left by the first decision.
void UpdateScrollBars(TScrollGeometry& Geometry, int DisplayedWidth, int DisplayedHeight);

/// Where a Displayed-long picture starts to sit centred in a View-long view: half the
/// difference, truncated, when it is shorter; 0 otherwise.
int CenteredOffset(int View, int Displayed);

// --- zoom steps of the keys and the wheel ----------------------------------------------------

/// The steps are the powers of 1.25 times 100 percent, so stepping in and out always comes
/// back to 100 exactly, from whatever zoom a fit mode left.
inline constexpr double kZoomStepFactor = 1.25;

/// The smallest step above Current. A zoom within a hair of a step counts as that step
/// (zooms are kept in single precision).
double ZoomStepIn(double Current);
/// The largest step below Current.
double ZoomStepOut(double Current);

/// The most pixels a magnified displayed picture may have. The view builds the whole
/// displayed picture at each redraw (24 bits, plus a 32-bit copy for the screen): at 1000
/// percent a 12-megapixel photo would need 5 GB, so stepping in stops well before that.
inline constexpr std::int64_t kMaxMagnifiedPixels = std::int64_t{64} << 20;

/// The highest zoom the steps reach for a Width x Height picture: MaxZoomPercent, or less
/// where the displayed picture would have more pixels than kMaxMagnifiedPixels or than the
/// picture itself, whichever is more (so 100 percent is always allowed).
double ZoomStepLimit(int Width, int Height, double MaxZoomPercent);

/// The scroll position on one axis that keeps the picture point under Anchor (a viewport
/// coordinate) under it after the displayed picture went from OldExtent pixels, whose
/// first one was at OldOrigin in the viewport, to NewExtent pixels placed at NewLeft before
/// scrolling, in a viewport now NewClient long. An anchor beside the picture holds the
/// nearest edge; an anchor that a scroll bar the zoom brought now covers moves to the last
/// pixel still shown, so the point stays in view. Not clamped to the scroll range (the
/// scroll bar does that).
int AnchoredScrollPosition(int Anchor, int OldOrigin, int OldExtent, int NewLeft, int NewExtent,
                           int NewClient);

}  // namespace tav
