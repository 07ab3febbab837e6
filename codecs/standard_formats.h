#pragma once

namespace tav {

/// Registers the picture formats the program reads and writes by extension, once, in
/// their fixed order (the order decides which class answers a content test first).
/// Call at start-up before any picture is loaded; later calls do nothing.
void RegisterStandardGraphicFormats();

}  // namespace tav
