#pragma once

// What a photo's metadata says about it, as the short texts a caption shows: the camera,
// the lens, the exposure, the place, or any one entry. Every function answers plain UTF-8
// text (a line break as U+2028), empty when the photo does not say, and never raises for
// what a file contains.

#include <optional>
#include <string>
#include <string_view>

#include "app/metadata/exif_data.h"
#include "app/metadata/picture_metadata.h"

namespace tav {

/// Model preceded by Make and a space, unless the model already starts with the make's
/// first word, ignoring case ("NIKON CORPORATION", "NIKON D100" give "NIKON D100");
/// blanks and NULs around each are dropped, and either stands alone without the other.
std::string CameraText(std::string_view Make, std::string_view Model);
/// CameraText of Exif.Image.Make and Exif.Image.Model.
std::string CameraText(const TExifData& Exif);

/// Exif.Photo.LensModel; without it, the lens the maker note names, as the metadata
/// library interprets the maker's codes (a code it does not know gives nothing).
std::string LensText(const TExifData& Exif);

/// How a picture was exposed; what the file does not say is missing.
struct TExposure {
  std::optional<double> Seconds;
  std::optional<double> FNumber;
  std::optional<long> Iso;
  std::optional<double> FocalLength;  ///< in millimetres, the lens's own (not 35 mm equivalent)
};

/// "1/250 s  f/8  ISO 200  35 mm": two spaces between parts, missing or non-positive
/// parts left out. Exposures under a second as 1/N with N rounded, unless 1/N is more than
/// 5 % off (0.8 s is no 1/1 s), then like longer ones: seconds with at most one decimal.
/// F-number and focal length with one decimal unless whole.
std::string ExposureText(const TExposure& Exposure);
/// ExposureText of Exif ExposureTime (else ShutterSpeedValue), FNumber (else
/// ApertureValue), the ISO speed the metadata library finds (Exif or maker note) and
/// FocalLength.
std::string ExposureText(const TExifData& Exif);

/// "32.07955 N, 34.78128 E": degrees with 5 decimals, north and east positive. Nothing
/// when a value is out of range or not a number.
std::string GpsText(double Latitude, double Longitude);
/// GpsText of Exif GPSLatitude and GPSLongitude (degrees, minutes, seconds) with their
/// references; nothing when one of the four is missing or invalid.
std::string GpsText(const TExifData& Exif);

/// The text of the metadata entry Key ("Exif.Photo.FNumber", "Iptc.Application2.City",
/// "Xmp.dc.title"; the family names the block, the key is matched ignoring case) as the
/// metadata library prints it, interpreted ("F8", "1/250 s"). A repeated entry (IPTC
/// keywords) gives every value, joined by ", ". A language alternative gives its default
/// language's text, a comment its text without the character-set prefix. Text in no valid
/// UTF-8 is taken as Windows-1252. Nothing for a key that is absent or unknown.
std::string PrintedText(const TPictureMetadata& Metadata, std::string_view Key);

}  // namespace tav
