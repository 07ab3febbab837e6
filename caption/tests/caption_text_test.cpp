/*
 * Tests how placeholders in caption RTF are filled in, how metadata keys are found in it, and how
 * a filled caption becomes plain text. The fixture sets the zone to UTC and time formatting to the
 * C locale so formatted times come out the same on every machine. It also gives each test a folder
 * of its own, where MakeFile creates empty files stamped with kWritten, so %date and %name have
 * known values. The cases also show that text put in by one placeholder is searched by the
 * placeholders filled after it.
 */
#include "caption/caption_text.h"

#include "caption/caption_composer.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/temp_file.h"
#include "platform/stream.h"

namespace tav {
namespace {

// 2026-03-04 05:06:07 UTC, and the "now" of the tests.
constexpr std::time_t kWritten = 1772600767;
constexpr std::time_t kNow = 1781234567;  // 2026-06-12 03:22:47 UTC

class CaptionText : public testing::Test {
 protected:
  // The time zone and locale are set again before each test, so a test that changes them cannot
  // affect the next one; the process id in the folder name keeps test processes running at the
  // same time apart.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_TIME, "C");
    FFolder = TempDirectory() + "/tavlume-caption-text-" + std::to_string(::getpid());
    ::mkdir(FFolder.c_str(), 0700);
  }
  // Removes the folder and every file MakeFile put in it.
  void TearDown() override { std::system(("rm -rf '" + FFolder + "'").c_str()); }

  // A file in the test folder written at kWritten.
  std::string MakeFile(const std::string& Name) {
    const std::string path = FFolder + "/" + Name;
    { TFileStream file(path, TFileMode::fmCreate); }
    // Access and modification times are both kWritten, which %date formats.
    const utimbuf times{kWritten, kWritten};
    ::utime(path.c_str(), &times);
    return path;
  }

  std::string FFolder;
};

// Placeholders match in any case and at every occurrence, but only as unbroken text: a group brace
// inside one leaves it as written, and any '%' that starts no placeholder stays.
TEST_F(CaptionText, FillsEachPlaceholderIgnoringCaseInItsOrder) {
  const std::string photo = MakeFile("Harbour at dawn.jpg");
  const struct {
    const char* Rtf;
    const char* Expected;
  } cases[] = {
      {"%date", "2026-03-04 05:06:07"},
      {"%DATE|%Date|%dAtE", "2026-03-04 05:06:07|2026-03-04 05:06:07|2026-03-04 05:06:07"},
      {"%name", "Harbour at dawn"},
      {"%NAME %today", "Harbour at dawn 2026-06-12 03:22:47"},
      {"{\\b\\cf2 %date}", "{\\b\\cf2 2026-03-04 05:06:07}"},  // formatting kept around it
      {"{\\b %da}te", "{\\b %da}te"},                          // split by formatting: left alone
      {"%%name%", "%Harbour at dawn%"},
      {"100%", "100%"},
  };
  // The empty second member is the source name, so name and date come from the photo itself.
  for (const auto& c : cases)
    EXPECT_EQ(FillCaptionPlaceholders(c.Rtf, TCaptionSource{photo, {}}, kNow), c.Expected) << c.Rtf;
}

TEST_F(CaptionText, NamesAreEscapedAndCutAtTheirLastDot) {
  const struct {
    const char* File;
    const char* Name;
  } cases[] = {
      {"photo{1}.jpg", "photo\\{1\\}"},
      {"x\\par y.jpg", "x\\\\par y"},                 // no control word sneaks in
      {"%today.jpg", "2026-06-12 03:22:47"},          // a name is searched by the later placeholder
      {"no dot", "no dot"},
      {".jpg", ""},
      {"archive.tar.gz", "archive.tar"},
      {"Zürich €.jpg", "Z\\u252?rich \\u8364?"},
      {"\xF0\x9F\x93\xB7.jpg", "\\u-10179?\\u-8969?"},  // a surrogate pair, signed
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillCaptionPlaceholders("%name", TCaptionSource{MakeFile(c.File), {}}, kNow), c.Name) << c.File;
}

// The second member names the file the picture really came from, and both the date and the name
// are taken from that file.
TEST_F(CaptionText, APictureLoadedUnderAnotherExtensionTakesItsSourcesDateAndName) {
  const std::string source = MakeFile("photo.png");  // really a JPEG, loaded as photo.png.jpg
  const TCaptionSource names{source + ".jpg", source};
  EXPECT_EQ(FillCaptionPlaceholders("%name %date", names, kNow), "photo 2026-03-04 05:06:07");
  // Without a source name: the name as loaded, and no date rather than a made-up one.
  EXPECT_EQ(FillCaptionPlaceholders("%name|%date|", TCaptionSource{source + ".jpg", {}}, kNow), "photo.png||");
}

// %date must use the link's own time as lstat gives it: passing that time as "now" to %today
// yields the expected text, and it must differ from the target's kWritten.
TEST_F(CaptionText, TheDateIsTheLinksOwnNotItsTargets) {
  const std::string target = MakeFile("target.jpg");
  const std::string link = FFolder + "/link.jpg";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_EQ(FillCaptionPlaceholders("%date", TCaptionSource{link, {}}, kNow),
            FillCaptionPlaceholders("%today", TCaptionSource{link, {}}, info.st_mtime));
  EXPECT_NE(FillCaptionPlaceholders("%date", TCaptionSource{link, {}}, kNow), "2026-03-04 05:06:07");
}

TEST_F(CaptionText, TakenIsTheExifDateTheCameraWroteWithoutZoneConversion) {
  const std::string photo = MakeFile("photo.jpg");
  // A zone far from UTC: the camera's time must come out as written.
  setenv("TZ", "Pacific/Kiritimati", 1);
  tzset();
  using namespace std::string_view_literals;
  const struct {
    std::string_view Original;
    std::string_view Digitized;
    const char* Expected;
  } cases[] = {
      {"2004:05:22 09:32:21", "2001:01:01 01:01:01", "2004-05-22 09:32:21"},
      {"", "2001:02:03 04:05:06", "2001-02-03 04:05:06"},                     // Digitized stands in
      {"0000:00:00 00:00:00", "2001:02:03 04:05:06", "2001-02-03 04:05:06"},  // all zeros: unknown
      {"    :  :     :  :  ", "", "2026-03-04 19:06:07"},                     // blanks: the file's date
      {"2004:05:22 09:32:21\0\0"sv, "", "2004-05-22 09:32:21"},               // NUL padding
      {"2004:05:22 09:32:21 ", "", "2004-05-22 09:32:21"},
      {"2004-05-22T09:32:21", "", "2004-05-22 09:32:21"},
      {"2004:05:22", "", "2004-05-22"},
      {"2024:02:29 12:00:00", "", "2024-02-29 12:00:00"},
      {"2023:02:29 12:00:00", "", "2026-03-04 19:06:07"},  // no such day
      {"2004:13:22 09:32:21", "", "2026-03-04 19:06:07"},
      {"2004:05:22 24:00:00", "", "2026-03-04 19:06:07"},
      {"2004:05:22 09:32", "", "2026-03-04 19:06:07"},
      {"2004:05-22 09:32:21", "", "2026-03-04 19:06:07"},
      {"garbage", "", "2026-03-04 19:06:07"},
  };
  for (const auto& c : cases) {
    // Members in order: loaded path, source name, the original EXIF date, the digitized EXIF date.
    const TCaptionSource source{photo, {}, std::string(c.Original), std::string(c.Digitized)};
    EXPECT_EQ(FillCaptionPlaceholders("%taken", source, kNow), c.Expected) << c.Original << " / " << c.Digitized;
  }
  // EXPECT failures do not return early, so this always runs and tests outside the fixture, which
  // do not set the zone, see UTC again.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST_F(CaptionText, TakenComesRightAfterDateIgnoringCaseAndIsEscaped) {
  // The file name itself holds "%taken", which tests the order in which the placeholders are
  // filled.
  const std::string photo = MakeFile("100%taken.jpg");
  const TCaptionSource source{photo, {}, "2004:05:22 09:32:21", {}};
  // The name is filled after "%taken", so its own "%taken" stays as written.
  EXPECT_EQ(FillCaptionPlaceholders("%TAKEN|%Taken|%name", source, kNow),
            "2004-05-22 09:32:21|2004-05-22 09:32:21|100%taken");
  // Without any date at all, as "%date": empty.
  EXPECT_EQ(FillCaptionPlaceholders("[%taken]", TCaptionSource{FFolder + "/missing.jpg", {}}, kNow), "[]");
}

// Metadata values are escaped like names but never searched for placeholders. A key the photo
// lacks gives empty text, and a malformed "%[" form stays as written.
TEST_F(CaptionText, MetadataPlaceholdersIgnoreCaseAndTakeTheirTextLiterally) {
  TCaptionSource source{MakeFile("%camera.jpg"), {}};
  source.Camera = "NIKON D100";
  source.Lens = "{80-200} \\ f/2.8";
  source.Exposure = "1/400 s  f/5";
  source.Gps = "32.07955 N, 34.78128 E";
  source.MetadataValues = {{"Exif.Photo.FNumber", "F5"}, {"Xmp.dc.title", "%date at %gps \\par caf\xC3\xA9"}};
  const struct {
    const char* Rtf;
    const char* Expected;
  } cases[] = {
      {"%camera|%CAMERA|%Lens", "NIKON D100|NIKON D100|\\{80-200\\} \\\\ f/2.8"},
      {"{\\b %Exposure}\\par %gps", "{\\b 1/400 s  f/5}\\par 32.07955 N, 34.78128 E"},
      {"%[Exif.Photo.FNumber]%date", "F52026-03-04 05:06:07"},
      // The photo's text is never searched for placeholders, nor made into RTF codes.
      {"%[Xmp.dc.title]", "%date at %gps \\\\par caf\\u233?"},
      {"[%[Iptc.Application2.City]]", "[]"},  // a key the photo lacks
      {"%[] %[a b] %[Exif.{x}] %[Exif.Photo", "%[] %[a b] %[Exif.{x}] %[Exif.Photo"},
      {"{\\b %cam}era", "{\\b %cam}era"},
      // A name is searched by the later placeholders, the metadata ones included.
      {"%name", "NIKON D100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillCaptionPlaceholders(c.Rtf, source, kNow), c.Expected) << c.Rtf;
  // Without metadata every one is empty, never an error.
  EXPECT_EQ(FillCaptionPlaceholders("<%camera%lens%exposure%gps%[Exif.Photo.FNumber]>", TCaptionSource{}, kNow), "<>");
}

// Keys are told apart by case and listed once, in the order they first appear. A line break inside
// a key is dropped. A key is rejected when it is empty, unclosed, longer than 256 characters, or
// holds a space, backslash, brace or non-ASCII byte.
TEST(CaptionTextKeys, EachKeyOnceInOrderOfAppearance) {
  using TKeys = std::vector<std::string>;
  const std::string longest(256, 'k');
  const struct {
    std::string Text;
    TKeys Keys;
  } cases[] = {
      {"%[Exif.Photo.FNumber] %[Xmp.dc.title]{\\b %[Exif.Photo.FNumber]}", {"Exif.Photo.FNumber", "Xmp.dc.title"}},
      {"%%[Iptc.Application2.City]%[iptc.application2.city]", {"Iptc.Application2.City", "iptc.application2.city"}},
      {"%[Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City]", {"Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City"}},
      {"%[Exif.Photo.\r\nFNumber]", {"Exif.Photo.FNumber"}},  // RTF source broken into lines
      {"%[] %[a b] %[a\\b] %[x{y}] %[caf\xC3\xA9] %[open", {}},
      {"%[" + longest + "]", {longest}},
      {"%[" + longest + "k]", {}},
      {"100%", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MetadataKeys(c.Text), c.Keys) << c.Text;
}

// \par and \line each end a line and trailing empty paragraphs add nothing. \'xx bytes are read in
// the \ansicpg code page, and text that is not RTF only has its CR LF breaks normalised. In plain
// text the name shows without its RTF escapes.
TEST_F(CaptionText, ThePlainTextIsTheFilledCaptionLineByLine) {
  TCaptionJob job;
  job.Source = TCaptionSource{MakeFile("Zürich {1}.jpg"), {}, "2004:05:22 09:32:21", {}};
  const struct {
    const char* Rtf;
    const char* Text;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\b %name\\b0\\par taken %taken\\line at sea\\par\\par}",
       "Zürich {1}\ntaken 2004-05-22 09:32:21\nat sea"},
      {"{\\rtf1\\ansi\\ansicpg1255{\\fonttbl{\\f0\\fcharset177 Arial;}}\\f0 \\'f9\\'ec\\'e5\\'ed 2024\\par}",
       "\u05e9\u05dc\u05d5\u05dd 2024"},
      {"Plain text\r\nsecond line\r\n", "Plain text\nsecond line"},
      {"", ""},
  };
  for (const auto& c : cases) {
    job.CaptionRtf = c.Rtf;
    EXPECT_EQ(CaptionPlainText(job, kNow), c.Text) << c.Rtf;
  }
}

}  // namespace
}  // namespace tav
