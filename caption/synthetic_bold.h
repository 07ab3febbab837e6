#pragma once

#include <QtGlobal>

namespace tav {

/// Lets Qt's FreeType engine embolden fonts without a bold face at every size. Tahoma's
/// bold is drawn that way, and Qt stops doing it from 64 pixels (48 points at 96 dpi) up
/// unless told otherwise, so large bold text would come out regular. Call before the
/// application object exists: the engine reads the setting when it makes its first font.
inline void AllowSyntheticBoldAtEverySize() { qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1"); }

}  // namespace tav
