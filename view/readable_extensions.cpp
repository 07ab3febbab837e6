/*
 * Builds the list of file extensions the view can open and answers whether a name carries one. The
 * list joins our own decoders, the registered formats and Qt's readers, and is sorted and
 * de-duplicated so that HasExtensionIn can use a binary search.
 */
#include "view/readable_extensions.h"

#include <QImageReader>

#include <algorithm>

#include "imaging/graphic_registry.h"
#include "platform/paths.h"

namespace tav {

std::vector<std::string> ReadablePictureExtensions() {
  // Read by CreatePlatformGraphic's own decoders, whatever Qt has.
  std::vector<std::string> result{"bmp", "dib", "ico", "cur", "wmf", "emf"};
  for (const auto& [key, format] : RegisteredGraphicFormats()) result.push_back(LowerCase(format.Extension));
  for (const QByteArray& name : QImageReader::supportedImageFormats()) result.push_back(LowerCase(name.toStdString()));
  std::sort(result.begin(), result.end());
  // Duplicates occur where a registered format is also one Qt reads; removing them keeps the list
  // short. The sorted order is what binary_search relies on.
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

bool HasExtensionIn(const std::string& Name, const std::vector<std::string>& Extensions) {
  const std::string ext = ExtractFileExt(ExtractFileName(Name));
  // At least two characters means a dot followed by a letter; the dot is cut off and the rest
  // lower-cased to match the stored keys.
  return ext.size() >= 2 && std::binary_search(Extensions.begin(), Extensions.end(), LowerCase(ext.substr(1)));
}

}  // namespace tav
