// What captions show of a photo's metadata, from real camera files (some with tags set by
// exiftool; app/tests/data/README.md says how each was made).
#include "app/metadata/photo_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "app/caption_source.h"
#include "app/tests/byte_files.h"
#include "caption/caption_composer.h"

namespace tav {
namespace {

// Loads every block of a data file from its bytes into one TPictureMetadata.
TPictureMetadata MetadataOf(const std::string& Name) {
  const testing_support::TBytes bytes = testing_support::ReadBytes(std::string(TAVLUME_TEST_DATA) + "/" + Name);
  TPictureMetadata metadata;
  metadata.LoadFromBytes(bytes.data(), bytes.size());
  return metadata;
}

TEST(PhotoTexts, CameraIsTheModelAfterTheMakeUnlessItAlreadyNamesIt) {
  using namespace std::string_view_literals;
  // Make and Model are string views, so the sv literals keep embedded NULs that a plain char
  // pointer would cut off.
  const struct {
    std::string_view Make;
    std::string_view Model;
    const char* Camera;
  } cases[] = {
      {"NIKON CORPORATION", "NIKON D100 ", "NIKON D100"},
      {"Canon", "Canon EOS 5D Mark IV", "Canon EOS 5D Mark IV"},
      {"OLYMPUS IMAGING CORP.  ", "Olympus E-M5", "Olympus E-M5"},  // ignoring case
      {"Nokia", "N70-1", "Nokia N70-1"},
      {"samsung", "SM-G960F", "samsung SM-G960F"},
      {"", "DMC-GH2", "DMC-GH2"},
      {"Panasonic\0\0"sv, "", "Panasonic"},
      {"  ", "\0"sv, ""},
  };
  // Trailing spaces and NULs are dropped, and the make is left out when the model already starts
  // with it, ignoring case. For example, "Nokia" and "N70-1" give "Nokia N70-1".
  for (const auto& c : cases) EXPECT_EQ(CameraText(c.Make, c.Model), c.Camera) << c.Make << " / " << c.Model;
}

TEST(PhotoTexts, ExposureShowsWhatIsKnownInItsUsualForm) {
  const struct {
    // The fields are, in order, exposure time in seconds, f-number, ISO and focal length in mm; an
    // empty brace leaves a field unknown.
    TExposure Exposure;
    const char* Text;
  } cases[] = {
      {{1.0 / 250, 8.0, 200, 35.0}, "1/250 s  f/8  ISO 200  35 mm"},
      {{1.0 / 135, 3.2, 125, 4.5}, "1/135 s  f/3.2  ISO 125  4.5 mm"},
      {{0.0125, 5.6, {}, {}}, "1/80 s  f/5.6"},
      {{{}, 2.0, {}, 190.0}, "f/2  190 mm"},
      {{1.0 / 3, {}, {}, {}}, "1/3 s"},
      {{0.5, {}, {}, {}}, "1/2 s"},
      {{0.3, {}, {}, {}}, "0.3 s"},  // 1/3 s would be 11 % off
      {{0.8, {}, {}, {}}, "0.8 s"},  // not 1/1 s
      {{0.97, {}, {}, {}}, "1 s"},
      {{1.0, {}, {}, {}}, "1 s"},
      {{2.5, {}, {}, {}}, "2.5 s"},
      {{30.0, {}, {}, {}}, "30 s"},
      {{1.0 / 8000, 1.44, 6400, 14.96}, "1/8000 s  f/1.4  ISO 6400  15 mm"},
      {{0.0, 0.0, 0, 0.0}, ""},  // zeros stand for unknown
      {{-1.0, -2.0, -3, -4.0}, ""},
      {{NAN, INFINITY, {}, NAN}, ""},
      {{}, ""},
  };
  // Each unknown part is dropped on its own and the rest are joined by two spaces. Times below a
  // second are shown as 1/N when close enough, so 0.0125 gives 1/80, and 14.96 mm rounds to 15 mm.
  for (const auto& c : cases) EXPECT_EQ(ExposureText(c.Exposure), c.Text) << c.Text;
}

TEST(PhotoTexts, GpsIsDegreesWithFiveDecimalsAndTheirSides) {
  // Five decimals of the absolute value, with the sign turned into N or S and E or W.
  EXPECT_EQ(GpsText(32.07955, 34.78128), "32.07955 N, 34.78128 E");
  EXPECT_EQ(GpsText(-34.6037194, -58.3815889), "34.60372 S, 58.38159 W");
  EXPECT_EQ(GpsText(0, 0), "0.00000 N, 0.00000 E");
  EXPECT_EQ(GpsText(90, -180), "90.00000 N, 180.00000 W");
  // Values past 90 or 180 degrees, NaN and infinity each give an empty text.
  for (const auto& [latitude, longitude] : {std::pair{90.5, 0.0}, {0.0, -181.0}, {NAN, 0.0}, {0.0, INFINITY}})
    EXPECT_EQ(GpsText(latitude, longitude), "") << latitude << " " << longitude;
}

TEST(PhotoTexts, RealCameraFilesSayWhatTheirExifHolds) {
  const struct {
    const char* File;
    const char* Camera;
    const char* Lens;
    const char* Exposure;
    const char* Gps;
  } cases[] = {
      {"NIKON-D100.JPG", "NIKON D100", "", "1/400 s  f/5  190 mm", ""},
      {"nikon-d100-tagged.jpg", "NIKON D100", "AF Zoom-Nikkor 80-200mm f/2.8D ED", "1/400 s  f/5  ISO 200  190 mm",
       "32.07955 N, 34.78128 E"},
      {"iptc-exif.jpg", "Nokia N70-1", "", "1/135 s  f/3.2  ISO 125  4.5 mm", ""},
      // The lens only in the maker note, as the metadata library reads it.
      {"panasonic-makernote.jpg", "Panasonic DMC-GH2", "LUMIX G VARIO 14-42/F3.5-5.6", "2.5 s  f/1.4  14 mm",
       "34.60372 S, 58.38159 W"},
      {"basn0g01.png", "", "", "", ""},
      {"infinite_loop_exif.jpg", "", "", "", ""},
  };
  // For each file, the camera, lens, exposure and GPS texts are read from its Exif; a PNG and a
  // file with a looping IFD chain give empty texts.
  for (const auto& c : cases) {
    const TPictureMetadata metadata = MetadataOf(c.File);
    EXPECT_EQ(CameraText(metadata.Exif), c.Camera) << c.File;
    EXPECT_EQ(LensText(metadata.Exif), c.Lens) << c.File;
    EXPECT_EQ(ExposureText(metadata.Exif), c.Exposure) << c.File;
    EXPECT_EQ(GpsText(metadata.Exif), c.Gps) << c.File;
  }
}

TEST(PhotoTexts, AnyKeyGivesItsInterpretedTextAsTheLibraryPrintsIt) {
  const TPictureMetadata nikon = MetadataOf("nikon-d100-tagged.jpg");
  const struct {
    const char* Key;
    const char* Text;
  } cases[] = {
      {"Exif.Photo.FNumber", "F5"},
      {"exif.photo.EXPOSURETIME", "1/400 s"},  // the key in any letter case
      {"Exif.Photo.ExposureProgram", "Aperture priority"},
      {"Exif.Image.Model", "NIKON D100"},
      {"Exif.Photo.UserComment", "(C)  Lennart@sorth.dk"},  // without "charset=Ascii"
      {"Xmp.dc.title", "Jaffa {port} \\ caf\xC3\xA9"},      // the default language's text alone
      {"Xmp.dc.description", "Kart race\xE2\x80\xA8second heat"},  // the line break kept
      {"Xmp.tiff.Make", "NIKON CORPORATION"},
      {"Iptc.Application2.City", "Tel Aviv-Yafo"},
      {"Iptc.Application2.SubLocation", "Caf\xC3\xA9 Nordau"},  // Latin-1 without a character set
      {"Iptc.Application2.Keywords", "sea, port"},              // every one of a repeated entry
      {"Exif.Photo.LensSerialNumber", ""},                      // known, absent
      {"Exif.Nothing.Such", ""},
      {"Xmp.nosuchprefix.x", ""},
      {"Nonsense", ""},
  };
  // Keys match in any letter case, and an unknown family, prefix or tag gives "".
  for (const auto& c : cases) EXPECT_EQ(PrintedText(nikon, c.Key), c.Text) << c.Key;
}

TEST(PhotoTexts, ACaptionShowsThePhotosMetadataAsWritten) {
  const TPictureMetadata nikon = MetadataOf("nikon-d100-tagged.jpg");
  TCaptionJob job;
  // %CAMERA, %lens, %Exposure and %gps match in any letter case, and %[Key] takes any metadata
  // key. \endash becomes an en dash, and \par and \line each end a line.
  job.CaptionRtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\b %CAMERA\\b0 , %lens\\par %Exposure\\line %gps\\par "
      "%[Xmp.dc.title] \\endash  %[Iptc.Application2.City] (%[Exif.GPSInfo.GPSLatitudeRef])\\par "
      "%[Xmp.dc.description]\\par}";
  // The second path argument is the same path again; the caption RTF is passed so its keys are
  // collected into MetadataValues.
  job.Source = CaptionSource("/nowhere/photo.jpg", "/nowhere/photo.jpg", nikon, job.CaptionRtf);
  EXPECT_EQ(CaptionPlainText(job, 0),
            "NIKON D100, AF Zoom-Nikkor 80-200mm f/2.8D ED\n"
            "1/400 s  f/5  ISO 200  190 mm\n"
            "32.07955 N, 34.78128 E\n"
            "Jaffa {port} \\ caf\xC3\xA9 \xE2\x80\x93 Tel Aviv-Yafo (North)\n"
            "Kart race\nsecond heat");
  // Only the keys a caption or a name names are looked up.
  EXPECT_EQ(job.Source.MetadataValues.size(), 4u);
  // A key named only inside the first path argument, with a caption of just %name, is still looked
  // up, giving one entry.
  EXPECT_EQ(CaptionSource("/x/%[Exif.Photo.FNumber].jpg", "", nikon, "%name").MetadataValues,
            (std::map<std::string, std::string>{{"Exif.Photo.FNumber", "F5"}}));
}

}  // namespace
}  // namespace tav
