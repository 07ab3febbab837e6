#pragma once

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

}  // namespace tav
