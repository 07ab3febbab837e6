#pragma once

// The output format a captioned picture is saved in: its own (the source's extension) or
// one chosen in the window's "Save as" box or with the command line's --format.

#include <optional>
#include <string>
#include <vector>

namespace tav {

/// The "Save as" box's first entry: every picture keeps its own format.
inline constexpr const char* kSaveAsSameAsPicture = "Same as picture";

/// The formats the "Save as" box offers after its first entry, as extensions.
const std::vector<std::string>& OfferedSaveFormats();
/// The same as a list for messages: "jpg, png, ..., jxl".
std::string OfferedSaveFormatsText();

/// The extension Text chooses, lower-case and without a dot: an extension registered for
/// a format that can be written ("jpg", ".TIFF", "webp"), ignoring case and surrounding
/// blanks. Nothing for the first entry's text or an empty one (every picture keeps its
/// format). Raises Exception naming Text and the formats for anything else.
std::optional<std::string> ChosenSaveFormat(const std::string& Text);

/// Name with its extension replaced by Format's (added when Name has none); Name itself
/// without a chosen format.
std::string NameInFormat(const std::string& Name, const std::optional<std::string>& Format);

/// Raises Exception with a message telling how to choose another format when Target's
/// extension belongs to a format that is read but never written (camera raw): such a
/// picture is not saved in another format unless the user says so.
void CheckWritableTarget(const std::string& Target);

}  // namespace tav
