#include "caption/caption_fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <mutex>

#include "platform/paths.h"

namespace tav {

namespace {

std::string RegisterOnce() {
  const std::string folder = ProgramFolder() + "/fonts/";
  std::string problems;
  // Only the regular face: the bold file of the metric-compatible family carries regular
  // outlines with bold advances, so bold text would not look bold. Qt emboldens the
  // regular outlines instead, as it does for any family without a bold face.
  for (const char* file : {"tahoma.ttf"}) {
    const std::string path = folder + file;
    if (!FileExists(path)) {
      problems += "The caption font " + path + " is missing (Debian package fonts-wine). ";
      continue;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(kCaptionFontFamily))
      problems += "The caption font " + path + " cannot be used. ";
  }
  if (!problems.empty()) problems.pop_back();
  return problems;
}

}  // namespace

std::string RegisterCaptionFonts() {
  static std::once_flag once;
  static std::string result;
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}

}  // namespace tav
