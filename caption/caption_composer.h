#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "caption/caption_placement.h"
#include "caption/caption_text.h"
#include "imaging/dib_graphic.h"

namespace tav {

class TCaptionRenderer;

/// What one caption drawing needs besides the picture.
struct TCaptionJob {
  std::string CaptionRtf;  ///< the caption as the editor holds it (RTF, or plain text)
  std::string Place;       ///< "InSide" or anything else (outside)
  std::string VPlace;      ///< "Bottom" or anything else (top)
  std::string HeightText;  ///< "0" measures; otherwise a number of rows
  TCaptionSource Source;   ///< the names the placeholders come from
  int TheWidth = 0;        ///< the picture's size as loaded
  int TheHeight = 0;
  /// Captions sized to the picture: the picture width the caption is designed for. It is
  /// laid out at that width and drawn, with a given height, TheWidth / DesignWidth times
  /// as large, so every size in it grows with the picture; 0 leaves it as written.
  int DesignWidth = 0;
};

/// The caption of Job as the RTF that is drawn: as the editor would write it, with its
/// placeholders filled.
std::string FilledCaptionRtf(const TCaptionJob& Job, std::time_t Now);

/// The caption of Job as plain text, as it is drawn: placeholders filled, paragraphs and
/// line breaks as "\n", without blank lines at its end.
std::string CaptionPlainText(const TCaptionJob& Job, std::time_t Now);

/// Captions pictures: fills the placeholders, lays the caption out at the picture's
/// width, measures or takes its height, renders just those rows and places them. Holds
/// the inside-stacking offsets across calls. Needs the QGuiApplication; one composer
/// per thread.
class TCaptionComposer {
 public:
  TCaptionComposer();
  ~TCaptionComposer();

  /// Starts a drawing pass: inside captions begin again at the top row and the bottom
  /// row of a picture TheHeight rows high.
  void ResetPlacement(int TheHeight);

  /// Captions Picture as Job says. An empty picture is left alone before anything else
  /// happens. A height text other than "0" that is no integer raises EConvertError
  /// "'%s' is not a valid integer value", a negative one EConvertError too, both before
  /// the picture changes. Now is the moment "%today" shows. A caption with a design width
  /// is scaled to the picture before layout, its given height too.
  void DrawCaption(TDibGraphic& Picture, const TCaptionJob& Job, std::time_t Now);

  /// The height Job's caption takes on a picture of its size: measured or as given.
  int CaptionHeight(const TCaptionJob& Job, std::time_t Now);

  TCaptionOffsets Offsets;

 private:
  int PrepareAndMeasure(const TCaptionJob& Job, std::time_t Now);

  std::unique_ptr<TCaptionRenderer> FRenderer;
};

}  // namespace tav
