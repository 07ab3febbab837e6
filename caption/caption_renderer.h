#pragma once

#include <QFont>
#include <QImage>
#include <QTextDocument>
#include <QTextOption>

#include <string>

namespace tav {

/// The colour that marks transparent caption pixels (red 120, green 52, blue 66): text in
/// exactly this colour does not show.
inline constexpr unsigned kCaptionKeyColor = 0x423478;  // 0x00BBGGRR
/// The colour and size of the measuring line appended under the caption.
inline constexpr unsigned kSentinelColor = 0x123456;  // 0x00BBGGRR
inline constexpr int kSentinelPointSize = 8;

/// The hidden renderer: lays a caption out at a picture's width and renders it, at 96
/// pixels per inch whatever the screen, so every program and machine draws the same
/// pixels. Under the caption it appends the measuring paragraph (a new paragraph of ten
/// underscores, dark blue, Tahoma 8 pt, with the last paragraph's formatting), whose
/// top is where the caption ends. Needs the QGuiApplication; one per thread.
class TCaptionRenderer {
 public:
  TCaptionRenderer();

  /// Replaces the content by the caption RTF plus the measuring paragraph and lays it out
  /// at Width pixels, hinted as the caption font is. With a DesignWidth above 0 the
  /// caption is sized to the picture instead: laid out at DesignWidth pixels with the
  /// fonts' design metrics, unhinted, and every length (heights, rendering) multiplied by
  /// Width / DesignWidth, so that its lines break alike on every picture.
  void Load(const std::string& CaptionRtf, int Width, int DesignWidth = 0);

  /// The caption's height: the top of the measuring paragraph's first line, after its
  /// space before, rounded up, and at most PictureHeight.
  int MeasuredHeight(int PictureHeight) const;

  /// The caption's first Rows rows (Rows >= 0), as premultiplied ARGB32 on a transparent
  /// background, with antialiased text; the measuring paragraph never shows.
  QImage Render(int Rows) const;

  /// The document being rendered, for inspection.
  const QTextDocument& Document() const { return FDocument; }

  /// The font of text the caption gives no font: Tahoma 8 pt, full hinting, greyscale
  /// antialiasing, set explicitly so desktops with their own font settings render as the
  /// offscreen command line does.
  static QFont DefaultFont();

 private:
  double SentinelTop() const;

  QImage FPaintDevice;  // fixes the layout's resolution at 96 dpi
  QTextDocument FDocument;
  QTextOption FTextOption;  // the document's own, before any scaling
  int FWidth = 0;             // of the picture
  double FLayoutWidth = 0;    // of the layout
  double FScale = 1;          // from layout to picture pixels
};

}  // namespace tav
