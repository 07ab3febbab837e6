/*
 * Checks that TJxlGraphic::ReadEmbeddedMetadata and the saver agree on the Exif, XMP and ICC
 * blocks of JPEG XL files. Inputs come from fixture files, from RawJxl files that carry boxes the
 * codec itself never writes, and from a JPEG whose Exif segment JpegExif lifts out. The
 * JxlMetadataFiles fixture also writes saved bytes into a temporary folder, so the external
 * exiftool program can confirm that another reader sees the same values. Further cases cover sRGB
 * and damaged profiles, unusual box layouts, reference-encoder files, input that is not JPEG XL,
 * and truncated files.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/jxl/tests/jxl_test_support.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

using namespace jxl_test;

// A failed read is recorded as a test failure, but meta is still returned, so the comparisons that
// follow still run and report what came back.
TEmbeddedMetadata Read(const std::vector<std::uint8_t>& Bytes) {
  TEmbeddedMetadata meta;
  EXPECT_TRUE(TJxlGraphic::ReadEmbeddedMetadata(Bytes.data(), Bytes.size(), meta));
  return meta;
}

// The TIFF block of a JPEG's Exif segment.
std::vector<std::uint8_t> JpegExif(const std::vector<std::uint8_t>& Jpeg) {
  // Starts at offset 2, just past the start-of-image marker. The walk stops at the first position
  // that lacks 4 bytes or does not hold 0xFF, and then returns an empty vector.
  for (std::size_t i = 2; i + 4 <= Jpeg.size() && Jpeg[i] == 0xFF;) {
    // The big-endian length counts its own two bytes but not the marker's two, hence the step of 2
    // + length.
    const std::size_t length = Jpeg[i + 2] << 8 | Jpeg[i + 3];
    // For an APP1 segment with the six-byte Exif identifier, the TIFF block starts 10 bytes in
    // (marker 2, length 2, identifier 6) and ends with the segment. A segment at 2 with length 16
    // gives bytes 12 up to 20.
    if (Jpeg[i + 1] == 0xE1 && std::memcmp(&Jpeg[i + 4], "Exif\0\0", 6) == 0)
      return {Jpeg.begin() + i + 10, Jpeg.begin() + i + 2 + length};
    i += 2 + length;
  }
  return {};
}

// An XMP packet whose only property is a rating of 4, the value the exiftool check expects for
// XMP:Rating.
const std::string kXmp =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// A profile libjxl makes for Display P3, which is not sRGB.
std::vector<std::uint8_t> DisplayP3Profile() {
  // Only the primaries change from libjxl's sRGB encoding, so the profile read back describes a
  // colour space the saver must keep rather than fold into sRGB.
  TRawOptions p3;
  p3.DisplayP3 = true;
  return Read(RawJxl(1, 1, {1, 2, 3}, p3)).Icc;
}

// Runs inside a temporary folder set up by TTempFolderTest, where WriteFile places the files
// handed to exiftool.
class JxlMetadataFiles : public testing_support::TTempFolderTest {
 protected:
  JxlMetadataFiles() : TTempFolderTest("jxl") {}

  // The ofstream truncates, so the quality loop can reuse the name saved.jxl on each pass.
  std::string WriteFile(const std::string& Name, const std::uint8_t* Data, std::size_t Size) {
    std::ofstream(Path(Name), std::ios::binary).write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
    return Path(Name);
  }

  // exiftool's values of Tags, one a line.
  static std::string ExifTool(const std::string& Tags, const std::string& File) {
    // -s3 makes exiftool print bare values without tag names, one per line, which is the form the
    // expected strings use.
    const std::string command = "exiftool -s3 " + Tags + " '" + File + "'";
    // pclose is the deleter, so the pipe closes on every return. If popen fails, the loop never
    // runs and the empty result shows up as a mismatch.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buffer;
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
  }
};

TEST_F(JxlMetadataFiles, SavedBlocksReadBackHereAndWithExifTool) {
  TJxlGraphic photo;
  LoadJxl(FileBytes("read/lossy.jxl"), photo);
  photo.SaveMetadata.Exif = JpegExif(FileBytes("from-jpeg-source.jpg"));
  photo.SaveMetadata.Xmp = kXmp;
  photo.SaveMetadata.Icc = DisplayP3Profile();
  ASSERT_FALSE(photo.SaveMetadata.Exif.empty());
  ASSERT_FALSE(photo.SaveMetadata.Icc.empty());
  // Both extremes of quality must keep the metadata intact; SCOPED_TRACE names the failing one.
  for (const int quality : {0, 100}) {
    SCOPED_TRACE(quality);
    photo.SaveQuality = quality;
    const std::vector<std::uint8_t> bytes = SaveJxl(photo);
    // One equality covers Exif, XMP and ICC together.
    EXPECT_EQ(Read(bytes), photo.SaveMetadata);
    const std::string file = WriteFile("saved.jxl", bytes.data(), bytes.size());
    // The make and date come from the JPEG fixture's Exif, and the rating comes from kXmp.
    EXPECT_EQ(ExifTool("-Make -DateTimeOriginal -XMP:Rating", file), "Nokia\n2006:07:08 21:14:45\n4\n");
  }
  // The profile sits inside the codestream, where exiftool does not look: read it apart.
  const std::vector<std::uint8_t> icc = Read(SaveJxl(photo)).Icc;
  // A non-empty description shows that exiftool parsed the extracted bytes as a real profile.
  EXPECT_NE(ExifTool("-ICC_Profile:ProfileDescription", WriteFile("p3.icc", icc.data(), icc.size())), "");
}

TEST(JxlMetadata, SrgbProfileIsNotReported) {
  // The reference tool and the writer both turn an sRGB profile into the sRGB encoding.
  TJxlGraphic photo;
  LoadJxl(FileBytes("read/lossy.jxl"), photo);
  photo.SaveMetadata.Icc = FileBytes("srgb.icc");
  // An sRGB profile given to the saver is not stored as a profile, and the reference file reports
  // none either.
  EXPECT_TRUE(Read(SaveJxl(photo)).Icc.empty());
  EXPECT_TRUE(Read(FileBytes("read/lossy.jxl")).Icc.empty());
}

TEST(JxlMetadata, DamagedProfileIsLeftOutOfTheSave) {
  TJxlGraphic photo;
  LoadJxl(FileBytes("read/lossy.jxl"), photo);
  // These eight bytes cannot be a profile. The save leaves them out but still writes the XMP, so
  // one bad block does not cost the others.
  photo.SaveMetadata.Icc = {1, 2, 3, 4, 5, 6, 7, 8};
  photo.SaveMetadata.Xmp = kXmp;
  const TEmbeddedMetadata back = Read(SaveJxl(photo));
  EXPECT_TRUE(back.Icc.empty());
  EXPECT_EQ(back.Xmp, kXmp);
}

TEST(JxlMetadata, BoxesAsOtherWritersLeaveThem) {
  const std::vector<std::uint8_t> tiff = ExifWithOrientation(6);
  // An Exif box holds a 4-byte big-endian offset to the TIFF header, then the data. Head supplies
  // that offset plus any bytes it skips.
  const auto exifBox = [&](std::vector<std::uint8_t> Head) {
    Head.insert(Head.end(), tiff.begin(), tiff.end());
    return Head;
  };
  const std::vector<std::uint8_t> xmp(kXmp.begin(), kXmp.end());
  struct TCase {
    const char* What;
    std::vector<TRawOptions::TBox> Boxes;
    std::vector<std::uint8_t> Exif;
    std::string Xmp;
  };
  // Offset 6 skips a JPEG-style identifier to reach the TIFF block. Offset 0x100 = 256 points past
  // the end of the box, so no Exif comes back. Two bytes cannot hold an offset. Of two Exif boxes,
  // only the first is read. Compressed boxes must read back as if plain.
  const std::vector<TCase> cases = {
      {"plain", {{"Exif", exifBox({0, 0, 0, 0})}, {"xml ", xmp}}, tiff, kXmp},
      {"compressed", {{"Exif", exifBox({0, 0, 0, 0}), true}, {"xml ", xmp, true}}, tiff, kXmp},
      {"offset past a JPEG-style prefix", {{"Exif", exifBox({0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0})}}, tiff, ""},
      {"offset past the end", {{"Exif", exifBox({0, 0, 1, 0})}}, {}, ""},
      {"too short for an offset", {{"Exif", {0, 0}}}, {}, ""},
      {"first of two", {{"Exif", exifBox({0, 0, 0, 0})}, {"Exif", {0, 0, 0, 0, 'I', 'I', 42, 0}}}, tiff, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRawOptions options;
    options.Boxes = c.Boxes;
    // The image is 2 x 2 pixels of 3 bytes each, all 9. Its sRGB encoding means no profile is ever
    // reported.
    const TEmbeddedMetadata meta = Read(RawJxl(2, 2, std::vector<std::uint8_t>(12, 9), options));
    EXPECT_EQ(meta.Exif, c.Exif);
    EXPECT_EQ(meta.Xmp, c.Xmp);
    EXPECT_TRUE(meta.Icc.empty());
  }
}

TEST(JxlMetadata, FilesOfTheReferenceEncoder) {
  // Its JPEG recompression keeps the JPEG's Exif in a compressed box.
  const TEmbeddedMetadata fromJpeg = Read(FileBytes("read/from-jpeg.jxl"));
  EXPECT_EQ(fromJpeg.Exif, JpegExif(FileBytes("from-jpeg-source.jpg")));
  EXPECT_TRUE(fromJpeg.Icc.empty());
  // A PNG whose gamma is 2.2, not sRGB's curve: the profile made for that encoding.
  const TEmbeddedMetadata gamma = Read(FileBytes("read/alpha.jxl"));
  // An ICC profile opens with a 128-byte header whose signature acsp sits at offset 36.
  ASSERT_GT(gamma.Icc.size(), 128u);
  EXPECT_EQ(std::memcmp(&gamma.Icc[36], "acsp", 4), 0);
  // A bare codestream has no boxes.
  EXPECT_TRUE(Read(FileBytes("read/lossless.jxl")).IsEmpty());
}

TEST(JxlMetadata, OtherAndDamagedBytes) {
  TEmbeddedMetadata meta;
  meta.Xmp = "stale";
  const std::vector<std::uint8_t> png = FileBytes("basn3p04.png");
  // A PNG is refused, and the stale XMP already in meta is cleared rather than left behind.
  EXPECT_FALSE(TJxlGraphic::ReadEmbeddedMetadata(png.data(), png.size(), meta));
  EXPECT_TRUE(meta.IsEmpty());
  EXPECT_FALSE(TJxlGraphic::ReadEmbeddedMetadata(nullptr, 0, meta));
  // Cut anywhere, a file gives what comes before the cut and never more.
  const std::vector<std::uint8_t> file = FileBytes("read/from-jpeg.jxl");
  // Sizes run 12, 109, 206 and so on below the full length. Every cut must still read successfully
  // and give either no Exif or all of it, never a partial block.
  for (std::size_t size = 12; size < file.size(); size += 97) {
    EXPECT_TRUE(TJxlGraphic::ReadEmbeddedMetadata(file.data(), size, meta));
    EXPECT_TRUE(meta.Exif.empty() || meta.Exif == JpegExif(FileBytes("from-jpeg-source.jpg"))) << size;
  }
}

}  // namespace
}  // namespace tav
