#include "codecs/bundled_fonts.h"

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <mutex>

#include "codecs/font_family_name.h"
#include "platform/paths.h"

namespace tav {

namespace {

// Only Tahoma's regular face: the bold file of the metric-compatible family carries
// regular outlines with bold advances, so bold text would not look bold. Qt emboldens the
// regular outlines instead, as it does for any family without a bold face. The others'
// bold and italic faces are real and registered, so that they do not depend on what the
// machine happens to have.
constexpr TBundledFontFile kFontFiles[] = {
    {"tahoma.ttf", kTahomaFamily, false, "fonts-wine"},
    {"DejaVuSans.ttf", kDejaVuSansFamily, true, "fonts-dejavu-core"},
    {"DejaVuSans-Bold.ttf", kDejaVuSansFamily, true, "fonts-dejavu-core"},
    {"LiberationSans-Regular.ttf", kLiberationSansFamily, true, "fonts-liberation2"},
    {"LiberationSans-Bold.ttf", kLiberationSansFamily, true, "fonts-liberation2"},
    {"LiberationSans-Italic.ttf", kLiberationSansFamily, true, "fonts-liberation2"},
    {"LiberationSans-BoldItalic.ttf", kLiberationSansFamily, true, "fonts-liberation2"},
    {"LiberationSerif-Regular.ttf", kLiberationSerifFamily, true, "fonts-liberation2"},
    {"LiberationSerif-Bold.ttf", kLiberationSerifFamily, true, "fonts-liberation2"},
    {"LiberationSerif-Italic.ttf", kLiberationSerifFamily, true, "fonts-liberation2"},
    {"LiberationSerif-BoldItalic.ttf", kLiberationSerifFamily, true, "fonts-liberation2"},
    {"LiberationMono-Regular.ttf", kLiberationMonoFamily, true, "fonts-liberation2"},
    {"LiberationMono-Bold.ttf", kLiberationMonoFamily, true, "fonts-liberation2"},
    {"LiberationMono-Italic.ttf", kLiberationMonoFamily, true, "fonts-liberation2"},
    {"LiberationMono-BoldItalic.ttf", kLiberationMonoFamily, true, "fonts-liberation2"},
};

struct TStandIn {
  const char* Family;
  const char* Bundled;
};

// Windows' core families, their PostScript counterparts and the bundled families under
// their own names, lower case.
constexpr TStandIn kStandIns[] = {
    {"arial", kLiberationSansFamily},
    {"helvetica", kLiberationSansFamily},
    {"liberation sans", kLiberationSansFamily},
    {"times new roman", kLiberationSerifFamily},
    {"times", kLiberationSerifFamily},
    {"liberation serif", kLiberationSerifFamily},
    {"courier new", kLiberationMonoFamily},
    {"courier", kLiberationMonoFamily},
    {"liberation mono", kLiberationMonoFamily},
    {"tahoma", kTahomaFamily},
    {"ms sans serif", kTahomaFamily},
    {"dejavu sans", kDejaVuSansFamily},
};

// The code-page variants old Windows versions list as families of their own.
constexpr const char* kCodePageSuffixes[] = {" ce", " cyr", " greek", " tur", " baltic", " (hebrew)", " (arabic)",
                                             " (vietnamese)"};

std::string RegisterOnce() {
  const std::string folder = ProgramFolder() + "/fonts/";
  std::string problems;
  for (const TBundledFontFile& file : kFontFiles) {
    const std::string path = folder + file.Name;
    if (!FileExists(path)) {
      problems += "The font " + path + " is missing (Debian package " + file.Package + "). ";
      continue;
    }
    QFile font(QString::fromStdString(path));
    QByteArray bytes = font.open(QIODevice::ReadOnly) ? font.readAll() : QByteArray();
    if (file.Renamed) {
      const std::vector<std::uint8_t> renamed = WithFontFamilyName(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
          QString::fromLatin1(file.Family).toStdU16String());
      bytes = QByteArray(reinterpret_cast<const char*>(renamed.data()), static_cast<qsizetype>(renamed.size()));
    }
    const int id = bytes.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(file.Family))
      problems += "The font " + path + " cannot be used. ";
  }
  if (!problems.empty()) problems.pop_back();
  return problems;
}

}  // namespace

std::span<const TBundledFontFile> BundledFontFiles() {
  return kFontFiles;
}

std::string RegisterBundledFonts() {
  static std::once_flag once;
  static std::string result;
  std::call_once(once, [] { result = RegisterOnce(); });
  return result;
}

QString MetricCompatibleFamily(const QString& Family) {
  QString name = Family.trimmed().toLower();
  for (const char* suffix : kCodePageSuffixes)
    if (name.endsWith(QLatin1String(suffix))) {
      name.chop(static_cast<qsizetype>(std::char_traits<char>::length(suffix)));
      break;
    }
  for (const TStandIn& standIn : kStandIns)
    if (name == QLatin1String(standIn.Family)) return QString::fromLatin1(standIn.Bundled);
  for (const TBundledFontFile& file : kFontFiles)
    if (name.compare(QLatin1String(file.Family), Qt::CaseInsensitive) == 0) return QString::fromLatin1(file.Family);
  return {};
}

QString BundledFamily(const QString& Family) {
  const QString standIn = MetricCompatibleFamily(Family);
  return standIn.isEmpty() ? QString::fromLatin1(kDejaVuSansFamily) : standIn;
}

}  // namespace tav
