#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/metadata/description_text.h"
#include "app/metadata/picture_metadata.h"
#include "app/tests/picture_libraries.h"
#include "app/tests/byte_files.h"
#include "platform/stream.h"
#include "testing/temp_folder_test.h"
#include "view/image_scroll_box_picture.h"

namespace tav {
namespace {

using testing_support::ReadBytes;
using testing_support::TBytes;
using testing_support::WriteBytes;
using TTags = std::map<std::string, std::string>;

std::string DataFile(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

// How often Text occurs in Bytes (compared as bytes: char may be signed).
std::size_t CountOf(const TBytes& Bytes, const std::string& Text) {
  const std::string_view all(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  std::size_t count = 0;
  for (std::size_t at = all.find(Text); at != std::string_view::npos; at = all.find(Text, at + 1)) ++count;
  return count;
}

// What a shell command prints on its standard output.
std::string Output(const std::string& Command) {
  std::string text;
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
  ::pclose(pipe);
  return text;
}

std::string Quoted(const std::string& Text) {
  std::string quoted = "'";
  for (const char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every tag exiftool reads from File, as "Group1:Name" -> value in JSON, numbers unconverted.
TTags ExifToolTags(const std::string& File, const std::string& Options = "") {
  const std::string json = Output("exiftool -j -a -G1 -struct -n " + Options + " " + Quoted(File) + " 2>/dev/null");
  const QJsonArray files = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
  TTags tags;
  if (files.isEmpty()) return tags;
  const QJsonObject object = files.first().toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    // Strings as they are, lists and structures as JSON, numbers as a JSON list of one.
    const QJsonDocument document = value.isArray()    ? QJsonDocument(value.toArray())
                                   : value.isObject() ? QJsonDocument(value.toObject())
                                                      : QJsonDocument(QJsonArray{value});
    tags[it.key().toStdString()] =
        value.isString() ? value.toString().toStdString() : document.toJson(QJsonDocument::Compact).toStdString();
  }
  return tags;
}

// One tag as exiftool prints it (-b: the raw bytes), "" when absent.
std::string ExifToolValue(const std::string& File, const std::string& Tag) {
  return Output("exiftool -b " + Quoted("-" + Tag) + " " + Quoted(File) + " 2>/dev/null");
}

// The chunks of PNG bytes (from the signature on, or bare chunks when there is none):
// type and data, in file order. Stops at a chunk that does not fit.
std::vector<std::pair<std::string, TBytes>> PngChunks(const TBytes& Bytes) {
  std::vector<std::pair<std::string, TBytes>> chunks;
  std::size_t at = Bytes.size() >= 8 && Bytes[0] == 0x89 && Bytes[1] == 'P' ? 8 : 0;
  while (at + 12 <= Bytes.size()) {
    const std::size_t length = std::size_t{Bytes[at]} << 24 | Bytes[at + 1] << 16 | Bytes[at + 2] << 8 | Bytes[at + 3];
    if (length > Bytes.size() - at - 12) break;
    chunks.emplace_back(std::string(Bytes.begin() + at + 4, Bytes.begin() + at + 8),
                        TBytes(Bytes.begin() + at + 8, Bytes.begin() + at + 8 + length));
    at += length + 12;
  }
  return chunks;
}

// The chunk types, space-separated.
std::string ChunkTypes(const TBytes& Bytes) {
  std::string types;
  for (const auto& [type, data] : PngChunks(Bytes)) types += (types.empty() ? "" : " ") + type;
  return types;
}

// The PNG without its chunks of the given type.
TBytes WithoutChunk(const TBytes& Png, const std::string& Type) {
  TBytes result(Png.begin(), Png.begin() + 8);
  std::size_t at = 8;
  for (const auto& [type, data] : PngChunks(Png)) {
    if (type != Type) result.insert(result.end(), Png.begin() + at, Png.begin() + at + data.size() + 12);
    at += data.size() + 12;
  }
  return result;
}

class PictureMetadataTest : public testing_support::TTempFolderTest {
 protected:
  PictureMetadataTest() : TTempFolderTest("picmeta") {}

  std::string Copy(const std::string& Name, const std::string& As) {
    const std::string target = Path(As);
    WriteBytes(target, ReadBytes(DataFile(Name)));
    return target;
  }
  // exiftool changes File in place with Arguments; the test fails when it cannot.
  static void ExifToolWrite(const std::string& File, const std::string& Arguments) {
    const std::string command = "exiftool -q -q -overwrite_original " + Arguments + " " + Quoted(File);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The colour profile of the Nikon photo, for putting into other files.
  std::string Profile() {
    const std::string file = Path("profile.icc");
    const std::string bytes = ExifToolValue(DataFile("NIKON-D100.JPG"), "ICC_Profile");
    WriteBytes(file, TBytes(bytes.begin(), bytes.end()));
    return file;
  }
  static TPictureMetadata Load(const std::string& File) {
    const TBytes bytes = ReadBytes(File);
    TPictureMetadata metadata;
    metadata.LoadFromBytes(bytes.data(), bytes.size());
    return metadata;
  }
  // The picture of Source encoded afresh by the program's own encoder for Extension, as
  // a save does: a file without any metadata.
  static TBytes Encode(const std::string& Source, const std::string& Extension, int& Width, int& Height) {
    testing_support::SetUpPictureLibraries();
    TImageScrollBoxPicture picture;
    picture.LoadFromFile(Source, 1);
    Width = picture.Graphic().GetWidth();
    Height = picture.Graphic().GetHeight();
    TMemoryStream encoded;
    picture.SaveToStream(encoded, "picture." + Extension);
    return encoded.TakeBytes();
  }
  // Source's metadata written into a fresh encoding of its picture, saved as Name.
  std::string Save(const std::string& Source, const std::string& Name, TPictureMetadata* Metadata = nullptr) {
    int width = 0, height = 0;
    TBytes bytes = Encode(Source, Name.substr(Name.rfind('.') + 1), width, height);
    TPictureMetadata loaded = Load(Source);
    TPictureMetadata& metadata = Metadata != nullptr ? *Metadata : loaded;
    metadata.PrepareForSavedPicture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    metadata.WriteTo(bytes);
    WriteBytes(Path(Name), bytes);
    return Path(Name);
  }
};

// The tags of Tags whose group is one of Groups (a trailing '*' matches a prefix),
// without the ones in Except.
TTags Only(const TTags& Tags, std::initializer_list<std::string> Groups, std::initializer_list<std::string> Except) {
  TTags kept;
  for (const auto& [key, value] : Tags) {
    const std::string group = key.substr(0, key.find(':'));
    const bool wanted = std::any_of(Groups.begin(), Groups.end(), [&](const std::string& G) {
      return G.ends_with('*') ? group.starts_with(G.substr(0, G.size() - 1)) : group == G;
    });
    if (wanted && std::find(Except.begin(), Except.end(), key) == Except.end()) kept[key] = value;
  }
  return kept;
}

class PictureMetadataRoundTrip : public PictureMetadataTest, public testing::WithParamInterface<const char*> {};

// A photo with every block (the Nikon's Exif with maker notes, IPTC, XMP and profile,
// plus keywords, a rating and a comment) saved the normal way: freshly encoded, then
// the blocks written in. Everything but what describes the new picture reads back equal.
TEST_P(PictureMetadataRoundTrip, CarriesEveryBlock) {
  const std::string source = Copy("NIKON-D100.JPG", "source.jpg");
  ExifToolWrite(source,
                "-XMP-dc:Subject=harbour -XMP-dc:Subject=boats -XMP-xmp:Rating=4 "
                "-IPTC:Keywords=harbour -IPTC:City=Bergen -Comment='Scanned at home'");
  const std::string saved = Save(source, std::string("saved.") + GetParam());
  const bool tiff = std::string(GetParam()) == "tif";

  const TTags before = ExifToolTags(source);
  const TTags after = ExifToolTags(saved);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(after.at("XMP-xmp:Rating"), "[4]");
  EXPECT_EQ(Only(after, {"XMP*", "IPTC"}, {}), Only(before, {"XMP*", "IPTC"}, {}));
  EXPECT_EQ(Only(after, {"ICC*"}, {}), Only(before, {"ICC*"}, {}));
  EXPECT_EQ(ExifToolValue(saved, "ICC_Profile"), ExifToolValue(source, "ICC_Profile"));
  // Nothing of the source changed: its own XMP packet, byte for byte.
  EXPECT_EQ(ExifToolValue(saved, "XMP"), ExifToolValue(source, "XMP"));
  EXPECT_EQ(Only(after, {"ExifIFD", "GPS", "InteropIFD", "Nikon*"},
                 {"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}),
            Only(before, {"ExifIFD", "GPS", "InteropIFD", "Nikon*"},
                 {"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}));
  EXPECT_EQ(after.at("IFD0:Make"), before.at("IFD0:Make"));
  EXPECT_EQ(after.at("IFD0:Model"), before.at("IFD0:Model"));
  EXPECT_EQ(after.at("ExifIFD:ExifImageWidth"), before.at("File:ImageWidth"));
  EXPECT_EQ(after.count("IFD1:ThumbnailImage"), 0u);
  if (tiff) {
    EXPECT_EQ(after.count("File:Comment"), 0u);  // TIFF has no place for it
  } else {
    EXPECT_EQ(after.at("File:Comment"), "Scanned at home");
    EXPECT_EQ(after.at("IFD0:Software"), before.at("IFD0:Software"));
  }
  // Each block once: no second copy hidden in another block.
  const TBytes bytes = ReadBytes(saved);
  EXPECT_EQ(CountOf(bytes, "<x:xmpmeta"), 1u);
  const std::string profile = ExifToolValue(source, "ICC_Profile");
  ASSERT_GT(profile.size(), 128u);
  EXPECT_EQ(CountOf(bytes, profile.substr(0, 128)), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureMetadataRoundTrip, testing::Values("jpg", "tif"));

// A TIFF keeps XMP, IPTC and profile in tags of its first directory; carried into a JPEG
// they become its own blocks, not tags inside its Exif.
TEST_F(PictureMetadataTest, TiffBlocksBecomeJpegBlocks) {
  const std::string source = Copy("g4_orientation_6.tif", "source.tif");
  ExifToolWrite(source, "'-ICC_Profile<=" + Profile() + "' -XMP-dc:Subject=fax -IPTC:City=Oslo");
  const TPictureMetadata metadata = Load(source);
  EXPECT_EQ(metadata.Exif.ValueText("Exif.Image.XMLPacket"), "");
  EXPECT_EQ(metadata.Exif.ValueText("Exif.Image.InterColorProfile"), "");
  EXPECT_EQ(metadata.Exif.ValueText("Exif.Image.IPTCNAA"), "");
  EXPECT_EQ(metadata.Xmp.ValueText("Xmp.dc.subject"), "fax");
  TBytes bytes = ReadBytes(DataFile("testimgari.jpg"));
  metadata.WriteTo(bytes);
  WriteBytes(Path("saved.jpg"), bytes);
  const TTags after = ExifToolTags(Path("saved.jpg"));
  EXPECT_EQ(after.at("XMP-dc:Subject"), "[\"fax\"]");
  EXPECT_EQ(after.at("IPTC:City"), "Oslo");
  EXPECT_EQ(after.count("IFD0:ApplicationNotes"), 0u);
  EXPECT_EQ(after.count("IFD0:ICC_Profile"), 0u);
  EXPECT_EQ(ExifToolValue(Path("saved.jpg"), "ICC_Profile"), ExifToolValue(source, "ICC_Profile"));
}

// The lossless path writes into a copy of the source, which has the profile already.
TEST_F(PictureMetadataTest, OneProfileWhenTheTargetHasOne) {
  const std::string source = DataFile("NIKON-D100.JPG");
  const TPictureMetadata metadata = Load(source);
  TBytes bytes = ReadBytes(source);
  ASSERT_EQ(CountOf(bytes, std::string("ICC_PROFILE\0", 12)), 1u);
  metadata.WriteTo(bytes);
  EXPECT_EQ(CountOf(bytes, std::string("ICC_PROFILE\0", 12)), 1u);
  EXPECT_EQ(CountOf(bytes, "<x:xmpmeta"), 1u);
  WriteBytes(Path("saved.jpg"), bytes);
  EXPECT_EQ(ExifToolValue(Path("saved.jpg"), "ICC_Profile"), ExifToolValue(source, "ICC_Profile"));
  EXPECT_EQ(Load(Path("saved.jpg")).Icc.Bytes(), metadata.Icc.Bytes());
}

TEST_F(PictureMetadataTest, XmpDescribesTheUprightPicture) {
  const std::string source = Copy("exif-orientation-6.jpg", "source.jpg");
  ExifToolWrite(source,
                "-XMP-tiff:Orientation#=6 -XMP-exif:ExifImageWidth=100 -XMP-exif:ExifImageHeight=75 "
                "-XMP-tiff:ImageWidth=100 -XMP-tiff:ImageHeight=75 -XMP-dc:Subject=kept");
  TPictureMetadata metadata = Load(source);
  const std::string saved = Save(source, "saved.jpg", &metadata);
  EXPECT_TRUE(metadata.Xmp.IsModified());
  const TTags after = ExifToolTags(saved);
  EXPECT_EQ(after.at("XMP-tiff:Orientation"), "[1]");
  EXPECT_EQ(after.at("IFD0:Orientation"), "[1]");
  const std::string width = after.at("File:ImageWidth"), height = after.at("File:ImageHeight");
  EXPECT_EQ(after.at("XMP-exif:ExifImageWidth"), width);
  EXPECT_EQ(after.at("XMP-exif:ExifImageHeight"), height);
  EXPECT_EQ(after.at("XMP-tiff:ImageWidth"), width);
  EXPECT_EQ(after.at("XMP-tiff:ImageHeight"), height);
  EXPECT_EQ(after.at("XMP-dc:Subject"), "[\"kept\"]");

  // Properties that are not there are not added; an empty block stays empty.
  const std::string other = Copy("testimgari.jpg", "other.jpg");
  ExifToolWrite(other, "-XMP-dc:Subject=only");
  TXmpData bare = Load(other).Xmp;
  bare.PrepareForSavedPicture(10, 20);
  EXPECT_FALSE(bare.IsModified());
  EXPECT_EQ(bare.ValueText("Xmp.exif.PixelXDimension"), "");
  TXmpData empty;
  empty.PrepareForSavedPicture(10, 20);
  EXPECT_TRUE(empty.IsEmpty());
}

struct DescriptionCase {
  const char* Name;
  const char* Source;  // made with exiftool from the data file before the load
  const char* Extension;
  std::string Text;
  bool InExif;
};

class PictureMetadataDescription : public PictureMetadataTest,
                                   public testing::WithParamInterface<DescriptionCase> {};

// The caption lands in XMP, Exif (ASCII only) and IPTC (UTF-8, marked as such), and
// replaces whatever description the photo had, in every language.
TEST_P(PictureMetadataDescription, IsReadBackFromEveryBlock) {
  const DescriptionCase& c = GetParam();
  const std::string source = Copy(c.Source, "source.jpg");
  ExifToolWrite(source, "-XMP-dc:Description=Old -XMP-dc:Description-de=Alt -IFD0:ImageDescription=Old "
                        "-IPTC:Caption-Abstract=Old");
  TPictureMetadata metadata = Load(source);
  metadata.SetDescription(c.Text);
  const TTags after = ExifToolTags(Save(source, std::string("saved.") + c.Extension, &metadata));
  EXPECT_EQ(after.at("XMP-dc:Description"), c.Text);
  EXPECT_EQ(after.count("XMP-dc:Description-de"), 0u);
  EXPECT_EQ(after.at("IPTC:Caption-Abstract"), c.Text);
  EXPECT_EQ(after.at("IPTC:CodedCharacterSet"), "\x1b%G");
  if (c.InExif) {
    EXPECT_EQ(after.at("IFD0:ImageDescription"), c.Text);
  } else {
    EXPECT_EQ(after.count("IFD0:ImageDescription"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureMetadataDescription,
    testing::Values(DescriptionCase{"Ascii", "NIKON-D100.JPG", "jpg", "Harbour at dawn\nBergen, 2008", true},
                    DescriptionCase{"Hebrew", "NIKON-D100.JPG", "jpg", "\xd7\xa0\xd7\x9e\xd7\x9c \xd7\x91\xd7\xa9\xd7\x97\xd7\xa8", false},
                    DescriptionCase{"HebrewInTiff", "NIKON-D100.JPG", "tif", "\xd7\xa0\xd7\x9e\xd7\x9c", false},
                    DescriptionCase{"AsciiInBareJpeg", "testimgari.jpg", "jpg", "Created blocks", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PictureMetadataTest, DescriptionInAPhotoWithoutMetadata) {
  const std::string source = Copy("testimgari.jpg", "source.jpg");
  TPictureMetadata metadata = Load(source);
  ASSERT_TRUE(metadata.IsEmpty());
  const std::string text = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // Hebrew
  metadata.SetDescription(text);
  const TTags after = ExifToolTags(Save(source, "saved.jpg", &metadata));
  EXPECT_EQ(after.at("XMP-dc:Description"), text);
  EXPECT_EQ(after.at("IPTC:Caption-Abstract"), text);
  EXPECT_EQ(after.count("IFD0:ImageDescription"), 0u);
}

// IPTC allows 2000 bytes: a longer caption is cut there without splitting a character;
// XMP keeps all of it.
TEST_F(PictureMetadataTest, LongDescriptionIsCutInIptcOnly) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "\xd7\x90";  // 3000 bytes
  text += " end";
  const std::string source = Copy("testimgari.jpg", "source.jpg");
  TPictureMetadata metadata;
  metadata.SetDescription(text);
  const TTags after = ExifToolTags(Save(source, "saved.jpg", &metadata));
  EXPECT_EQ(after.at("XMP-dc:Description"), text);
  EXPECT_EQ(after.at("IPTC:Caption-Abstract"), text.substr(0, 2000));
  EXPECT_EQ(CutUtf8("a\xd7\x90", 2), "a");
  EXPECT_EQ(CutUtf8("ab", 5), "ab");
}

// IPTC texts of another character set are converted before the UTF-8 record is added,
// which would otherwise make readers show them wrong.
TEST_F(PictureMetadataTest, DescriptionKeepsLatin1IptcReadable) {
  const std::string source = Copy("testimgari.jpg", "source.jpg");
  ExifToolWrite(source, "-charset iptc=latin1 -IPTC:City=Z\xc3\xbcrich");
  ASSERT_EQ(ExifToolTags(source).at("IPTC:City"), "Z\xc3\xbcrich");
  TPictureMetadata metadata = Load(source);
  metadata.SetDescription("Lake");
  const TTags after = ExifToolTags(Save(source, "saved.jpg", &metadata));
  EXPECT_EQ(after.at("IPTC:City"), "Z\xc3\xbcrich");
  EXPECT_EQ(after.at("IPTC:Caption-Abstract"), "Lake");
}

// A packet the library cannot parse is carried over as it is while nothing changes it.
TEST_F(PictureMetadataTest, UnparsableXmpIsCarriedOver) {
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><broken></x:xmpmeta>";
  std::string segment = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
  const std::size_t length = segment.size() + 2;
  TBytes source = ReadBytes(DataFile("testimgari.jpg"));
  TBytes app1 = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  app1.insert(app1.end(), segment.begin(), segment.end());
  source.insert(source.begin() + 2, app1.begin(), app1.end());

  TPictureMetadata metadata;
  metadata.LoadFromBytes(source.data(), source.size());
  EXPECT_FALSE(metadata.Xmp.IsEmpty());
  EXPECT_EQ(metadata.Xmp.Count(), 0u);
  metadata.PrepareForSavedPicture(227, 149);
  TBytes saved = ReadBytes(DataFile("testimgari.jpg"));
  metadata.WriteTo(saved);
  EXPECT_EQ(CountOf(saved, packet), 1u);

  // Changed, it is written anew from what could be read: the description.
  metadata.SetDescription("New");
  saved = ReadBytes(DataFile("testimgari.jpg"));
  metadata.WriteTo(saved);
  EXPECT_EQ(CountOf(saved, packet), 0u);
  TXmpData back;
  back.LoadFromBytes(saved.data(), saved.size());
  EXPECT_EQ(back.ValueText("Xmp.dc.description"), "lang=\"x-default\" New");
}

// Formats without metadata, and a picture without any, leave the encoded file as it is;
// a file that cannot be parsed raises and stays as it was.
TEST_F(PictureMetadataTest, WriteLeavesOtherFilesAlone) {
  const TPictureMetadata metadata = Load(DataFile("NIKON-D100.JPG"));
  int width = 0, height = 0;
  const TBytes png = Encode(DataFile("NIKON-D100.JPG"), "png", width, height);
  TBytes bytes = png;
  TPictureMetadata().WriteTo(bytes);
  EXPECT_EQ(bytes, png);
  // Of the photo's blocks a PNG takes the colour profile only.
  metadata.WriteTo(bytes);
  EXPECT_EQ(WithoutChunk(bytes, "iCCP"), png);

  const TBytes jpeg = ReadBytes(DataFile("testimgari.jpg"));
  bytes = jpeg;
  TPictureMetadata().WriteTo(bytes);
  EXPECT_EQ(bytes, jpeg);

  const TBytes cut = {0xFF, 0xD8};
  bytes = cut;
  EXPECT_THROW(metadata.WriteTo(bytes), EMetadataError);
  EXPECT_EQ(bytes, cut);
}

// A JPEG's metadata is written by rewriting only its markers before the coded data,
// which follows unread. The file must be what the library makes of the whole file, for
// baseline, progressive, grey and arithmetic-coded photos, with Exif, IPTC, XMP and
// profiles, and for one with data after its end and fill bytes before a marker (where
// the whole file is handed over).
TEST_F(PictureMetadataTest, JpegMarkersAreRewrittenAloneAsTheWholeFileWouldBe) {
  TBytes padded = ReadBytes(DataFile("exif-orientation-6.jpg"));
  padded.insert(padded.begin() + 2, {0xFF, 0xFF});  // fill bytes before the first marker
  padded.insert(padded.end(), {'t', 'r', 'a', 'i', 'l'});
  const std::vector<std::pair<std::string, TBytes>> files = {
      {"NIKON-D100.JPG", ReadBytes(DataFile("NIKON-D100.JPG"))},
      {"iptc-exif.jpg", ReadBytes(DataFile("iptc-exif.jpg"))},
      {"nikon-d100-tagged.jpg", ReadBytes(DataFile("nikon-d100-tagged.jpg"))},
      {"video-001.progressive.jpeg", ReadBytes(DataFile("video-001.progressive.jpeg"))},
      {"video-005.gray.jpeg", ReadBytes(DataFile("video-005.gray.jpeg"))},
      {"testimgari.jpg", ReadBytes(DataFile("testimgari.jpg"))},
      {"padded", padded}};
  for (const auto& [name, source] : files) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(source.empty());
    // The library's own rewrite of the whole file, each block put back as it was read.
    const auto image = Exiv2::ImageFactory::open(source.data(), static_cast<long>(source.size()));
    image->readMetadata();
    image->writeXmpFromPacket(true);
    image->writeMetadata();
    TBytes whole(static_cast<std::size_t>(image->io().size()));
    ASSERT_EQ(image->io().open(), 0);
    ASSERT_EQ(image->io().read(whole.data(), static_cast<long>(whole.size())),
              static_cast<long>(whole.size()));

    TPictureMetadata metadata;
    metadata.LoadFromBytes(source.data(), source.size());
    TBytes written = source;
    metadata.WriteTo(written);
    EXPECT_EQ(written, whole);
    const TRewrittenStart start = metadata.Rewrite(source);
    TBytes pieces = start.Bytes;
    pieces.insert(pieces.end(), source.begin() + static_cast<std::ptrdiff_t>(start.Replaced), source.end());
    EXPECT_EQ(pieces, whole);
    if (name != "padded") EXPECT_LT(start.Replaced, source.size());
  }
}

// A PNG source's gAMA, cHRM, sRGB and iCCP chunks go byte for byte into the saved PNG,
// right after IHDR (before PLTE and IDAT), in place of the encoder's own; a JPEG source's
// colour profile becomes an iCCP chunk. exiftool reads the same profile back and
// pngcheck finds nothing wrong with the files.
TEST_F(PictureMetadataTest, PngTargetsCarryTheColourChunks) {
  struct Case {
    const char* Source;
    const char* ColourChunks;
  };
  const Case cases[] = {{"gamma-chrm.png", "gAMA cHRM"},  // ImageMagick: gamma 1.0
                        {"srgb.png", "sRGB"},
                        {"iccp.png", "iCCP"},  // exiftool wrote the Nikon profile
                        {"basn0g01.png", "gAMA"},  // saved with a palette: before PLTE
                        {"NIKON-D100.JPG", "iCCP"},
                        {"testimgari.jpg", ""}};
  const bool pngcheck = std::system("command -v pngcheck >/dev/null 2>&1") == 0;
  const auto isColour = [](const auto& Chunk) {
    return Chunk.first == "gAMA" || Chunk.first == "cHRM" || Chunk.first == "sRGB" || Chunk.first == "iCCP";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    const std::string saved = Save(DataFile(c.Source), "saved.png");
    const auto chunks = PngChunks(ReadBytes(saved));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].first, "IHDR");
    const auto afterHeader = std::find_if_not(chunks.begin() + 1, chunks.end(), isColour);
    const std::vector<std::pair<std::string, TBytes>> carried(chunks.begin() + 1, afterHeader);
    std::string types;
    for (const auto& chunk : carried) types += (types.empty() ? "" : " ") + chunk.first;
    EXPECT_EQ(types, c.ColourChunks) << "right after IHDR: " << ChunkTypes(ReadBytes(saved));
    EXPECT_EQ(std::find_if(afterHeader, chunks.end(), isColour), chunks.end()) << "one of each";
    if (std::string(c.Source).ends_with(".png")) {
      std::vector<std::pair<std::string, TBytes>> source;
      for (const auto& chunk : PngChunks(ReadBytes(DataFile(c.Source))))
        if (isColour(chunk)) source.push_back(chunk);
      EXPECT_EQ(carried, source) << "as stored";
    }
    if (types.find("iCCP") != std::string::npos) {
      EXPECT_EQ(ExifToolValue(saved, "ICC_Profile"), ExifToolValue(DataFile(c.Source), "ICC_Profile"));
    }
    if (pngcheck) {
      EXPECT_EQ(std::system(("pngcheck -q " + Quoted(saved) + " >/dev/null").c_str()), 0);
    }
  }
}

TEST_F(PictureMetadataTest, LoadReplacesOrEmptiesEveryBlock) {
  TPictureMetadata metadata = Load(Copy("exif-orientation-1.jpg", "gimp.jpg"));
  EXPECT_EQ(metadata.Comment.Text(), "Created with GIMP");
  metadata = Load(DataFile("NIKON-D100.JPG"));
  ASSERT_FALSE(metadata.Exif.IsEmpty() || metadata.Iptc.IsEmpty() || metadata.Xmp.IsEmpty() || metadata.Icc.IsEmpty());
  EXPECT_TRUE(metadata.Comment.IsEmpty());
  const TBytes png = ReadBytes(DataFile("basn0g01.png"));
  metadata.LoadFromBytes(png.data(), png.size());
  EXPECT_TRUE(metadata.Exif.IsEmpty() && metadata.Iptc.IsEmpty() && metadata.Xmp.IsEmpty() &&
              metadata.Icc.IsEmpty() && metadata.Comment.IsEmpty());
  EXPECT_EQ(ChunkTypes(metadata.PngColor.Bytes()), "gAMA") << "its gamma chunk";
  metadata.LoadFromBytes(png.data(), 40);  // cut inside the chunk
  EXPECT_TRUE(metadata.IsEmpty());
  metadata = Load(DataFile("NIKON-D100.JPG"));
  metadata.Clear();
  EXPECT_TRUE(metadata.IsEmpty());
  metadata.LoadFromBytes(nullptr, 0);
  EXPECT_TRUE(metadata.IsEmpty());
}

TEST(DescriptionText, AsciiAndCuts) {
  EXPECT_TRUE(IsPlainAscii("Line one\r\nLine two"));
  EXPECT_FALSE(IsPlainAscii("tab\there"));
  EXPECT_FALSE(IsPlainAscii("caf\xc3\xa9"));
  EXPECT_EQ(CutUtf8("ab\xd7\x90", 3), "ab");
  EXPECT_EQ(CutUtf8("ab\xd7\x90", 4), "ab\xd7\x90");
}

}  // namespace
}  // namespace tav
