#include "freeimage/jpeg_damage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "freeimage/freeimage_library.h"
#include "freeimage/tests/bind_freeimage.h"
#include "freeimage/jpeg_graphic.h"
#include "testing/damaged_jpeg.h"

namespace tav {
namespace {

using namespace testing_support;

const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";

TJpegBytes Photo() {
  TMemoryStream s;
  s.LoadFromFile(kData + "jpeg/NIKON-D100.JPG");
  return s.Bytes();
}

// Decodes Bytes as the programs do and answers what the thread's watch kept.
std::string DamageOf(const TJpegBytes& Bytes, TJpegGraphic& Picture) {
  TJpegDamageWatch watch;
  TMemoryStream stream(Bytes);
  Picture.LoadFromStream(stream);
  return watch.Reason();
}

TEST(JpegDamage, WarningsThatMeanDamage) {
  const std::pair<const char*, bool> cases[] = {
      {"Premature end of JPEG file", true},
      {"Corrupt JPEG data: premature end of data segment", true},
      {"Corrupt JPEG data: bad Huffman code", true},
      {"Corrupt JPEG data: found marker 0xd9 instead of RST3", true},
      {"Corrupt JPEG data: 2 extraneous bytes before marker 0xdb", false},
      {"Warning: unknown JFIF revision number 2.01", false},
      {"", false},
  };
  for (const auto& [message, damage] : cases) EXPECT_EQ(IsJpegDamageWarning(message), damage) << message;
}

TEST(JpegDamage, DamagedPhotosLoadAndAreNamed) {
  const TJpegBytes photo = Photo();
  struct TCase {
    const char* Name;
    TJpegBytes Bytes;
    const char* Reason;
  };
  const TCase cases[] = {
      {"sound", photo, ""},
      {"cut short", CutShort(photo), "Premature end of JPEG file"},
      {"marker in the scan", WithMarkerInScan(photo), "Corrupt JPEG data: premature end of data segment"},
      {"camera padding", WithExtraneousBytes(photo), ""},
      // libjpeg shows only a file's first warning: the padding's would hide the cut.
      {"camera padding, cut short", CutShort(WithExtraneousBytes(photo)), "Premature end of JPEG file"},
  };
  TJpegGraphic sound;
  TMemoryStream soundStream(photo);
  sound.LoadFromStream(soundStream);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJpegGraphic picture;
    EXPECT_EQ(DamageOf(c.Bytes, picture), c.Reason);
    // Loading keeps working: the view shows what was decoded.
    EXPECT_EQ(picture.GetWidth(), sound.GetWidth());
    EXPECT_EQ(picture.GetHeight(), sound.GetHeight());
  }

  // A progressive photo cut after some scans but closed by an end marker decodes without
  // a warning: nothing tells it from a sound one.
  TJpegGraphic progressive;
  TMemoryStream bytes;
  bytes.LoadFromFile(kData + "jpeg/video-001.progressive.truncated.jpeg");
  EXPECT_EQ(DamageOf(bytes.Bytes(), progressive), "");
}

TEST(JpegDamage, EachThreadKeepsItsOwnDecodes) {
  const TJpegBytes sound = Photo();
  const TJpegBytes cut = CutShort(sound);
  int damagedNamed = 0, soundNamed = 0;
  constexpr int kRounds = 12;
  {
    // The library's callback is one for the process; the watches are per thread.
    std::jthread damaged([&] {
      for (int i = 0; i < kRounds; ++i) {
        TJpegGraphic picture;
        damagedNamed += DamageOf(cut, picture) == "Premature end of JPEG file";
      }
    });
    std::jthread clean([&] {
      for (int i = 0; i < kRounds; ++i) {
        TJpegGraphic picture;
        soundNamed += !DamageOf(sound, picture).empty();
      }
    });
  }
  EXPECT_EQ(damagedNamed, kRounds);
  EXPECT_EQ(soundNamed, 0);

  // The innermost watch is told; one opened afterwards starts clean.
  TJpegDamageWatch outer;
  {
    TJpegGraphic picture;
    EXPECT_EQ(DamageOf(cut, picture), "Premature end of JPEG file");
  }
  EXPECT_EQ(outer.Reason(), "");
}

}  // namespace
}  // namespace tav
