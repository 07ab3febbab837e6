#pragma once

#include <optional>

class QTextDocument;

namespace tav {

/// The factor a caption designed for a picture DesignWidth pixels wide is sized by on a
/// picture PictureWidth pixels wide; nothing when DesignWidth is 0 or less (not scaled).
std::optional<double> CaptionScale(int PictureWidth, int DesignWidth);

/// A caption height in rows given for the design width, on the scaled picture: rounded
/// to the nearest row.
int ScaledCaptionHeight(int Height, double Factor);

/// Makes Document lay out the same at every scale: the fonts' design metrics and no
/// hinting for the default font, every run and every paragraph mark. Hinted glyphs
/// snap their advances to whole pixels differently at each size.
void UseScalableLayout(QTextDocument& Document);

}  // namespace tav
