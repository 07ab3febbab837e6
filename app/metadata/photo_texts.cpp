#include "app/metadata/photo_texts.h"

#include <fmt/format.h>

#include <cmath>
#include <exiv2/exiv2.hpp>
#include <vector>

#include "platform/code_page.h"

namespace tav {

namespace {

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool StartsWithIgnoringCase(std::string_view Text, std::string_view Start) {
  if (Start.size() > Text.size()) return false;
  for (std::size_t i = 0; i < Start.size(); ++i)
    if (LowerAscii(Text[i]) != LowerAscii(Start[i])) return false;
  return true;
}

bool EqualIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && StartsWithIgnoringCase(A, B);
}

// Cameras pad their texts with blanks or NULs.
std::string_view Trimmed(std::string_view Text) {
  const auto blank = [](char C) { return C == ' ' || C == '\0' || C == '\t' || C == '\r' || C == '\n'; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Text for a caption: trimmed, in UTF-8 even when a camera or an old program wrote a
// single-byte code page (readers take unmarked text as Windows-1252), and with its line
// breaks as Unicode line separators, which the caption keeps (RTF drops CR and LF).
std::string CaptionText(std::string_view Text) {
  Text = Trimmed(Text);
  const std::string utf8 = IsValidUtf8(Text) ? std::string(Text) : DecodeCodePageToUtf8(Text, 1252);
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r' && utf8[i] != '\n') {
      text += utf8[i];
      continue;
    }
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    text += "\xE2\x80\xA8";  // U+2028
  }
  return text;
}

// One decimal, without it when the value rounds to a whole number; never the locale's comma.
std::string OneDecimal(double Value) {
  std::string text = fmt::format("{:.1f}", Value);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

const Exiv2::Exifdatum* FindExif(const Exiv2::ExifData& Exif, const char* Key) {
  const auto it = Exif.findKey(Exiv2::ExifKey(Key));
  return it == Exif.end() ? nullptr : &*it;
}

// Component N of a rational or numeric value; nothing for a zero denominator, a missing
// component or anything else that is not a finite number.
std::optional<double> NumberAt(const Exiv2::Value& Value, long N) {
  if (N < 0 || N >= Value.count()) return std::nullopt;
  double number = 0;
  // Rationals are read exactly: the generic conversions go through float or a signed cast.
  if (const auto* unsignedRational = dynamic_cast<const Exiv2::URationalValue*>(&Value)) {
    const Exiv2::URational r = unsignedRational->value_[static_cast<std::size_t>(N)];
    if (r.second == 0) return std::nullopt;
    number = static_cast<double>(r.first) / r.second;
  } else if (const auto* signedRational = dynamic_cast<const Exiv2::RationalValue*>(&Value)) {
    const Exiv2::Rational r = signedRational->value_[static_cast<std::size_t>(N)];
    if (r.second == 0) return std::nullopt;
    number = static_cast<double>(r.first) / r.second;
  } else {
    number = Value.toFloat(N);
    if (!Value.ok()) return std::nullopt;
  }
  return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// The first component of Key, when it is a positive number.
std::optional<double> PositiveNumber(const Exiv2::ExifData& Exif, const char* Key) {
  const Exiv2::Exifdatum* datum = FindExif(Exif, Key);
  if (datum == nullptr) return std::nullopt;
  const std::optional<double> number = NumberAt(datum->value(), 0);
  return number && *number > 0 ? number : std::nullopt;
}

// An APEX value (ShutterSpeedValue, ApertureValue) turned into what it stands for.
std::optional<double> FromApex(const Exiv2::ExifData& Exif, const char* Key, double Base) {
  const Exiv2::Exifdatum* datum = FindExif(Exif, Key);
  if (datum == nullptr) return std::nullopt;
  const std::optional<double> apex = NumberAt(datum->value(), 0);
  // Beyond these no camera goes; the powers stay finite.
  if (!apex || *apex < -64 || *apex > 64) return std::nullopt;
  return std::pow(Base, *apex);
}

// The ISO speed as the library finds it (the Exif tags, then the maker notes), read from
// its printed text as the library itself does.
std::optional<long> IsoSpeed(const Exiv2::ExifData& Exif) {
  const auto datum = Exiv2::isoSpeed(Exif);
  if (datum == Exif.end()) return std::nullopt;
  const std::string printed = datum->print(&Exif);
  long iso = 0;
  std::size_t i = 0;
  for (; i < printed.size() && printed[i] >= '0' && printed[i] <= '9' && iso < 100000000; ++i)
    iso = iso * 10 + (printed[i] - '0');
  return i > 0 && iso > 0 ? std::optional<long>(iso) : std::nullopt;
}

// Degrees of a GPS latitude or longitude (degrees, minutes, seconds; cameras may write
// fewer parts), signed by its reference; nothing when something is missing or wrong.
std::optional<double> GpsDegrees(const Exiv2::ExifData& Exif, const char* Key, const char* RefKey,
                                 char Positive, char Negative) {
  const Exiv2::Exifdatum* value = FindExif(Exif, Key);
  const Exiv2::Exifdatum* ref = FindExif(Exif, RefKey);
  if (value == nullptr || ref == nullptr || value->count() < 1) return std::nullopt;
  const std::string refText = ref->toString();
  const std::string_view side = Trimmed(refText);
  if (side.size() != 1 || (side[0] != Positive && side[0] != Negative)) return std::nullopt;
  double degrees = 0;
  double unit = 1;
  for (long part = 0; part < std::min<long>(value->count(), 3); ++part, unit *= 60) {
    const std::optional<double> number = NumberAt(value->value(), part);
    if (!number || *number < 0) return std::nullopt;
    degrees += *number / unit;
  }
  return side[0] == Negative ? -degrees : degrees;
}

// What the library prints for one entry, with its two printing habits that do not suit a
// caption undone: every language of a language alternative, and a comment's charset prefix.
template <class Datum>
std::string PrintedDatum(const Datum& Entry, const Exiv2::ExifData* Exif) {
  if (const auto* languages = dynamic_cast<const Exiv2::LangAltValue*>(&Entry.value())) {
    if (languages->value_.empty()) return {};
    const auto preferred = languages->value_.find("x-default");
    return (preferred != languages->value_.end() ? preferred : languages->value_.begin())->second;
  }
  if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&Entry.value())) return comment->comment();
  return Entry.print(Exif);
}

// Every entry of Data with Key, ignoring case, printed and joined by ", ".
template <class Data>
std::string PrintedEntries(const Data& Entries, std::string_view Key, const Exiv2::ExifData* Exif) {
  std::string text;
  for (const auto& entry : Entries) {
    if (!EqualIgnoringCase(entry.key(), Key)) continue;
    const std::string printed = CaptionText(PrintedDatum(entry, Exif));
    if (printed.empty()) continue;
    if (!text.empty()) text += ", ";
    text += printed;
  }
  return text;
}

}  // namespace

std::string CameraText(std::string_view Make, std::string_view Model) {
  Make = Trimmed(Make);
  Model = Trimmed(Model);
  const std::string_view makeWord = Make.substr(0, Make.find(' '));
  if (Make.empty() || StartsWithIgnoringCase(Model, makeWord)) return CaptionText(Model);
  if (Model.empty()) return CaptionText(Make);
  return CaptionText(std::string(Make) + " " + std::string(Model));
}

std::string CameraText(const TExifData& Exif) {
  try {
    const Exiv2::ExifData& exif = Exif.Data();
    const Exiv2::Exifdatum* make = FindExif(exif, "Exif.Image.Make");
    const Exiv2::Exifdatum* model = FindExif(exif, "Exif.Image.Model");
    return CameraText(make ? make->toString() : std::string(), model ? model->toString() : std::string());
  } catch (const std::exception&) {
    return {};
  }
}

std::string LensText(const TExifData& Exif) {
  try {
    const Exiv2::ExifData& exif = Exif.Data();
    if (const Exiv2::Exifdatum* model = FindExif(exif, "Exif.Photo.LensModel")) {
      std::string text = CaptionText(model->toString());
      if (!text.empty()) return text;
    }
    const auto lens = Exiv2::lensName(exif);
    if (lens == exif.end()) return {};
    std::string text = CaptionText(lens->print(&exif));
    // The library prints a code it does not know as "(code)".
    if (text.empty() || (text.front() == '(' && text.back() == ')')) return {};
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

std::string ExposureText(const TExposure& Exposure) {
  std::vector<std::string> parts;
  if (Exposure.Seconds && *Exposure.Seconds > 0 && std::isfinite(*Exposure.Seconds)) {
    const double seconds = *Exposure.Seconds;
    const double n = std::round(1 / seconds);
    if (seconds < 1 && n >= 2 && std::abs(1 / n - seconds) <= 0.05 * seconds)
      parts.push_back(fmt::format("1/{:.0f} s", n));
    else
      parts.push_back(OneDecimal(seconds) + " s");
  }
  if (Exposure.FNumber && *Exposure.FNumber > 0 && std::isfinite(*Exposure.FNumber))
    parts.push_back("f/" + OneDecimal(*Exposure.FNumber));
  if (Exposure.Iso && *Exposure.Iso > 0) parts.push_back(fmt::format("ISO {}", *Exposure.Iso));
  if (Exposure.FocalLength && *Exposure.FocalLength > 0 && std::isfinite(*Exposure.FocalLength))
    parts.push_back(OneDecimal(*Exposure.FocalLength) + " mm");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "  ") + part;
  return text;
}

std::string ExposureText(const TExifData& Exif) {
  try {
    const Exiv2::ExifData& exif = Exif.Data();
    TExposure exposure;
    exposure.Seconds = PositiveNumber(exif, "Exif.Photo.ExposureTime");
    if (!exposure.Seconds) exposure.Seconds = FromApex(exif, "Exif.Photo.ShutterSpeedValue", 0.5);
    exposure.FNumber = PositiveNumber(exif, "Exif.Photo.FNumber");
    if (!exposure.FNumber) exposure.FNumber = FromApex(exif, "Exif.Photo.ApertureValue", std::sqrt(2.0));
    exposure.Iso = IsoSpeed(exif);
    exposure.FocalLength = PositiveNumber(exif, "Exif.Photo.FocalLength");
    return ExposureText(exposure);
  } catch (const std::exception&) {
    return {};
  }
}

std::string GpsText(double Latitude, double Longitude) {
  if (!(std::abs(Latitude) <= 90) || !(std::abs(Longitude) <= 180)) return {};
  return fmt::format("{:.5f} {}, {:.5f} {}", std::abs(Latitude), Latitude < 0 ? 'S' : 'N', std::abs(Longitude),
                     Longitude < 0 ? 'W' : 'E');
}

std::string GpsText(const TExifData& Exif) {
  try {
    const Exiv2::ExifData& exif = Exif.Data();
    const auto latitude = GpsDegrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'N', 'S');
    const auto longitude = GpsDegrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'E', 'W');
    return latitude && longitude ? GpsText(*latitude, *longitude) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string PrintedText(const TPictureMetadata& Metadata, std::string_view Key) {
  try {
    if (StartsWithIgnoringCase(Key, "Exif."))
      return PrintedEntries(Metadata.Exif.Data(), Key, &Metadata.Exif.Data());
    if (StartsWithIgnoringCase(Key, "Iptc.")) return PrintedEntries(Metadata.Iptc.Data(), Key, nullptr);
    if (StartsWithIgnoringCase(Key, "Xmp.")) return PrintedEntries(Metadata.Xmp.Data(), Key, nullptr);
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace tav
