#pragma once

#include <string>

class QWidget;

namespace tav {

/// What Help > About Tavlume says: the program and its version, its licence, and the
/// versions of the libraries it runs with (Qt, Exiv2 and FreeImage as they report
/// themselves, libjpeg-turbo as built). FreeImage must be bound.
std::string AboutText();

/// The About box, owned by Parent.
void ShowAboutBox(QWidget* Parent);

}  // namespace tav
