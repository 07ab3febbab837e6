/*
 * Turns the text of the "Save as" box or --format into a lower-case extension checked against the
 * graphic registry, builds the format list used in messages, and refuses camera raw targets.
 * ChosenSaveFormat gives nothing for the first entry or blank text. NameInFormat then puts a
 * chosen extension on a file name.
 */
#include "app/output_format.h"

#include "imaging/graphic_registry.h"
#include "platform/exceptions.h"
#include "platform/paths.h"

namespace tav {

namespace {

// Strips spaces, tabs, CR and LF at both ends; text of blanks only gives an empty string, for
// example " .TIFF\n" becomes ".TIFF".
std::string Trimmed(const std::string& Text) {
  const std::size_t first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

const std::vector<std::string>& OfferedSaveFormats() {
  static const std::vector<std::string> formats{"jpg", "png", "tif", "tga", "pcx", "ppm", "heic", "avif", "webp", "jxl"};
  return formats;
}

std::string OfferedSaveFormatsText() {
  std::string list;
  for (const std::string& ext : OfferedSaveFormats()) list += (list.empty() ? "" : ", ") + ext;
  return list;
}

std::optional<std::string> ChosenSaveFormat(const std::string& Text) {
  std::string ext = Trimmed(Text);
  if (ext.empty() || SameText(ext, kSaveAsSameAsPicture)) return std::nullopt;
  if (ext.front() == '.') ext.erase(0, 1);
  // Example: " .TIFF " trims to ".TIFF", loses its dot to "TIFF", is looked up as ".TIFF" and
  // comes back as "tiff"; a bare ".", or a dot or slash left inside ("tar.gz"), skips the lookup
  // and raises below.
  const TDibGraphicClass* cls = ext.empty() || ext.find_first_of("./") != std::string::npos
                                    ? nullptr
                                    : GraphicClassFromFileName("." + ext);
  if (cls == nullptr || !cls->CanSave())
    throw Exception("\"" + Text + "\" is not a format pictures can be saved in (" + OfferedSaveFormatsText() + ")");
  return LowerCase(ext);
}

std::string NameInFormat(const std::string& Name, const std::optional<std::string>& Format) {
  return Format ? ChangeFileExt(Name, "." + *Format) : Name;
}

void CheckWritableTarget(const std::string& Target) {
  const TDibGraphicClass* cls = GraphicClassFromFileName(ExtractFileName(Target));
  // Only the camera raw reader: other formats that cannot be written keep their codec's own message.
  if (cls == nullptr || cls->CanSave() || cls->Name != "TRawGraphic") return;
  throw Exception("camera raw pictures (" + ExtractFileExt(Target) +
                  ") cannot be saved in their own format: choose one with \"Save as\" in the window or "
                  "--format on the command line (" + OfferedSaveFormatsText() + ")");
}

}  // namespace tav
