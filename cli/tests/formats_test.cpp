// Phone and camera formats through tavlume-cli as a user runs it: found in folders,
// captioned into a chosen format, their metadata carried, raw files never overwritten.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/caption_workflow.h"
#include "app/metadata/picture_metadata.h"
#include "app/tests/picture_libraries.h"
#include "app/tests/scripted_prompter.h"
#include "cli/tests/cli_test_support.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::RunCommand;
using testing_support::TRun;

// Root of the codec fixtures; Add appends a relative path such as "heif/tests/data/photo.heic"
// directly, so the value must end with a path separator.
const std::string kCodecData = TAVLUME_CODEC_DATA;

// Each test gets its own folder from TCliFolderTest; these helpers put codec fixtures into it,
// read an output's tags with exiftool, and read the same file with the app's own metadata loader,
// so both readers can be checked.
class CliFormats : public testing_support::TCliFolderTest {
 protected:
  // Copies a fixture under a new relative name, creating any missing parent folders first;
  // overwrite_existing lets a test reuse a name.
  void Add(const std::string& Fixture, const std::string& As) {
    fs::create_directories(fs::path(Path(As)).parent_path());
    fs::copy_file(kCodecData + Fixture, Path(As), fs::copy_options::overwrite_existing);
  }
  // What exiftool reads from File: tag name -> value as printed (-n: numbers unconverted).
  std::map<std::string, std::string> Tags(const std::string& File) const {
    // exiftool -j prints a JSON array with one object per file read; the command runs in the test
    // folder, so File is relative to it.
    const TRun run = RunCommand(FFolder, "exiftool -j -n '" + File + "'");
    // If exiftool fails or the file is missing, the output is not a JSON array, array() is empty
    // and an empty map comes back; callers assert on that before using at().
    const QJsonArray files = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).array();
    std::map<std::string, std::string> tags;
    if (files.isEmpty()) return tags;
    const QJsonObject object = files.first().toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
      tags[it.key().toStdString()] = it.value().isString() ? it.value().toString().toStdString()
                                                           : QString::number(it.value().toDouble()).toStdString();
    return tags;
  }
  // Parses the whole file with TPictureMetadata, the app's own reader, so its view of Exif and the
  // colour profile can be compared with exiftool's.
  TPictureMetadata Metadata(const std::string& File) const {
    const std::string bytes = Bytes(Path(File));
    TPictureMetadata metadata;
    metadata.LoadFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return metadata;
  }
};

// Every misuse must exit with status 2 and print a message containing the given text; the checks
// use find, so the expected text may be only the start of the message.
TEST_F(CliFormats, FormatUsageErrors) {
  const struct {
    const char* Args;
    const char* Says;
  } cases[] = {
      {"caption --caption caption.rtf --in-place --format webp in", "--format cannot be used with --in-place"},
      {"caption --caption caption.rtf --target out --format gif in", "\"gif\" is not a format pictures can be saved in"},
      {"caption --caption caption.rtf --target out --format nef in", "\"nef\" is not a format"},
      {"caption --caption caption.rtf --target out --format '' in", "--format needs an extension (jpg, png"},
      {"caption --caption caption.rtf --target out --all-pictures=yes in", "--all-pictures takes no value"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Args;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Args << "\n" << run.Err;
  }
  // No case may create the target folder, so each usage error must be caught before any picture is
  // written.
  EXPECT_FALSE(fs::exists(Path("out")));
}

// A folder of phone and camera pictures, one of them a HEIC named .jpg, captioned to JPEG:
// every one found, turned as its format says, its metadata carried, its Exif upright.
TEST_F(CliFormats, PhoneAndCameraPicturesBecomeJpegs) {
  // Seven pictures of five container kinds, including a HEIC under a .jpg name and an AVIF in a
  // sub-folder, so the run must recognise pictures by content and walk sub-folders.
  Add("heif/tests/data/camera-metadata.heic", "phone/cam.heic");
  Add("heif/tests/data/photo.heic", "phone/named.jpg");
  Add("heif/tests/data/photo.avif", "phone/sub/a.avif");
  Add("webp/tests/data/orientation-6.webp", "phone/o6.webp");
  Add("webp/tests/data/metadata.webp", "phone/meta.webp");
  Add("jxl/tests/data/read/lossy.jxl", "phone/x.jxl");
  Add("raw/tests/data/photo-rotated.dng", "phone/r.dng");
  // A non-picture in the folder: the summary below still says 7 captioned and 0 failed, so it must
  // be skipped rather than counted as a failure.
  std::ofstream(Path("phone/notes.txt")) << "not a picture";
  // The HEIC's Exif claims a quarter turn its boxes do not make: it must not turn.
  ASSERT_EQ(RunCommand(FFolder, "exiftool -q -q -overwrite_original -Orientation#=6 -XMP-xmp:Rating=5 phone/cam.heic")
                .Status,
            0);
  // The raw file as a camera writes it, with a profile taken from a real photo.
  ASSERT_EQ(RunCommand(FFolder, "exiftool -q -q -b -ICC_Profile '" + std::string(TAVLUME_PICTURES) +
                                    "NIKON-D100.JPG' > nikon.icc && exiftool -q -q -overwrite_original -Make=Tavlume "
                                    "-Model=T1 '-DateTimeOriginal=2024:01:02 03:04:05' -XMP-xmp:Rating=3 "
                                    "'-ICC_Profile<=nikon.icc' phone/r.dng")
                .Status,
            0);

  // --all-pictures takes every picture kind, and --format jpg writes each result as a .jpg; the
  // sub-folder's a.avif is looked up below as out/a.jpg.
  const TRun run = Run("caption --caption caption.rtf --all-pictures --format jpg --target out -q phone");
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The summary goes to stderr even with -q, and must be the only thing there.
  EXPECT_EQ(run.Err, "7 captioned, 0 failed\n");
  const struct {
    const char* Name;
    int Width;  // the picture as its own format orients it
  } outputs[] = {{"cam.jpg", 48}, {"named.jpg", 160}, {"a.jpg", 160}, {"x.jpg", 159}, {"o6.jpg", 64}, {"meta.jpg", 96}, {"r.jpg", 120}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.Name);
    const auto tags = Tags("out/" + std::string(o.Name));
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.at("ImageWidth"), std::to_string(o.Width));
    // Orientation may be missing from the output; where present it must be 1, since the pixels are
    // already upright.
    if (tags.count("Orientation")) EXPECT_EQ(tags.at("Orientation"), "1");
  }
  const auto camera = Tags("out/cam.jpg");
  EXPECT_EQ(camera.at("Make"), "NIKON CORPORATION");
  EXPECT_EQ(camera.at("DateTimeOriginal"), "2004:05:22 09:32:21");
  // Rating 5 comes from the exiftool edit above, showing XMP added to a HEIC reaches the JPEG.
  EXPECT_EQ(camera.at("Rating"), "5");
  EXPECT_EQ(camera.at("ProfileDescription"), "sRGB IEC61966-2.1");
  EXPECT_EQ(camera.at("ImageHeight"), std::to_string(32 + 32)) << "upright 48x32 and the band";
  const auto raw = Tags("out/r.jpg");
  // These three values were written into the DNG by the exiftool command above.
  EXPECT_EQ(raw.at("Make"), "Tavlume");
  EXPECT_EQ(raw.at("DateTimeOriginal"), "2024:01:02 03:04:05");
  EXPECT_EQ(raw.at("Rating"), "3");
  EXPECT_EQ(raw.at("ProfileDescription"), "sRGB IEC61966-2.1");
  // What described the sensor data stays behind.
  for (const char* tag : {"DNGVersion", "CFAPattern2", "PhotometricInterpretation", "AsShotNeutral", "UniqueCameraModel"})
    EXPECT_EQ(raw.count(tag), 0u) << tag;
  // meta.webp brings its own Make and Rating; none of its tags were set by this test.
  const auto webp = Tags("out/meta.jpg");
  EXPECT_EQ(webp.at("Make"), "NIKON CORPORATION");
  EXPECT_EQ(webp.at("Rating"), "4");
  EXPECT_EQ(webp.at("ProfileDescription"), "sRGB IEC61966-2.1");
}

// A raw picture is refused as an output in its own format through three routes: --target,
// --in-place and convert to another raw extension.
TEST_F(CliFormats, RawPicturesAreNeverWrittenInTheirOwnFormat) {
  Add("raw/tests/data/photo.dng", "r.dng");
  const std::string before = Bytes(Path("r.dng"));
  const TRun target = Run("caption --caption caption.rtf --target out -q r.dng");
  // Status 1 is a per-file failure, unlike the 2 of the usage errors above.
  EXPECT_EQ(target.Status, 1);
  EXPECT_NE(target.Err.find("r.dng: camera raw pictures (.dng) cannot be saved in their own format: choose one with "
                            "\"Save as\" in the window or --format on the command line"),
            std::string::npos)
      << target.Err;
  const TRun inPlace = Run("caption --caption caption.rtf --in-place -q r.dng");
  EXPECT_EQ(inPlace.Status, 1);
  const TRun convert = Run("convert r.dng copy.nef");
  EXPECT_EQ(convert.Status, 1);
  EXPECT_NE(convert.Err.find("cannot be saved in their own format"), std::string::npos) << convert.Err;
  // The refused runs leave the raw file byte for byte as it was and create neither output.
  EXPECT_EQ(Bytes(Path("r.dng")), before);
  EXPECT_FALSE(fs::exists(Path("out/r.dng")));
  EXPECT_FALSE(fs::exists(Path("copy.nef")));
  // Converting the same raw file to PNG succeeds, so the refusal is about the raw output format,
  // not the input.
  EXPECT_EQ(Run("convert r.dng r.png").Status, 0);
}

// A camera JPEG captioned into each container format: the metadata goes in (Exif, XMP,
// profile), the quality is the format's own, and the bytes are the window batch's.
TEST_F(CliFormats, JpegsBecomeEachContainerFormatWithTheirMetadata) {
  // A real camera JPEG; an XMP rating is added so the test can check XMP carried into each format.
  fs::copy_file(std::string(TAVLUME_PICTURES) + "NIKON-D100.JPG", Path("n.jpg"));
  ASSERT_EQ(RunCommand(FFolder, "exiftool -q -q -overwrite_original -XMP-xmp:Rating=4 n.jpg").Status, 0);
  // The in-process metadata reader and workflow below need the picture libraries set up.
  testing_support::SetUpPictureLibraries();
  const TPictureMetadata source = Metadata("n.jpg");
  ASSERT_FALSE(source.Icc.IsEmpty());
  // A JPEG written with --describe gives the reference Description that every other format must
  // carry unchanged.
  ASSERT_EQ(Run("caption --caption caption.rtf --describe --target described -q n.jpg").Status, 0);
  const std::string description = Tags("described/n.jpg").at("Description");
  ASSERT_NE(description.find("Harbour"), std::string::npos);
  // For each format: a default-quality output, a quality-20 output with two jobs, and a described
  // output, each in its own target folder.
  for (const char* format : {"heic", "avif", "webp", "jxl"}) {
    SCOPED_TRACE(format);
    const std::string name = std::string("n.") + format;
    ASSERT_EQ(Run("caption --caption caption.rtf --format " + std::string(format) + " --target one -q n.jpg").Status, 0);
    ASSERT_EQ(Run("caption --caption caption.rtf --format " + std::string(format) + " --target low --quality 20 -q "
                  "--jobs 2 n.jpg").Status, 0);
    const std::string one = Bytes(Path("one/" + name));
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(Run("caption --caption caption.rtf --describe --format " + std::string(format) +
                  " --target described -q n.jpg").Status, 0);
    EXPECT_EQ(Tags("described/" + name).at("Description"), description) << "the caption's text, as in a JPEG";
    // The same picture at quality 20 must come out smaller than at the format's default quality.
    EXPECT_LT(Bytes(Path("low/" + name)).size(), one.size()) << "quality 20 against the default";

    // exiftool reads what other programs will.
    const auto tags = Tags("one/" + name);
    EXPECT_EQ(tags.at("Make"), "NIKON CORPORATION");
    EXPECT_EQ(tags.count("DateTimeOriginal"), 1u);
    EXPECT_EQ(tags.at("Rating"), "4");
    // Its JPEG XL reader does not look inside the codestream for the profile.
    if (std::string(format) != "jxl") EXPECT_EQ(tags.at("ProfileDescription"), "sRGB IEC61966-2.1");
    const TPictureMetadata saved = Metadata("one/" + name);
    // For JPEG XL the app reads no ICC bytes back, while every other format must hold the source's
    // profile byte for byte.
    if (std::string(format) == "jxl")
      EXPECT_TRUE(saved.Icc.IsEmpty()) << "libjxl keeps an sRGB profile as its own sRGB colour encoding";
    else
      EXPECT_EQ(saved.Icc.Bytes(), source.Icc.Bytes());
    // Exif after saving: orientation reset to 1, the capture time kept, PixelXDimension 400 from
    // the picture, and no thumbnail.
    EXPECT_EQ(saved.Exif.ValueText("Exif.Image.Orientation"), "1");
    EXPECT_EQ(saved.Exif.ValueText("Exif.Photo.DateTimeOriginal"), source.Exif.ValueText("Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ(saved.Exif.ValueText("Exif.Photo.PixelXDimension"), "400");
    EXPECT_FALSE(saved.Exif.HasThumbnail());

    // The window's batch with "Save as" writes the same bytes.
    TImageScrollBoxPicture working, pristine;
    // One scripted true answer for whatever the batch asks while it runs.
    testing_support::TScriptedPrompter prompter;
    prompter.Answers = {true};
    TCaptionWorkflow batch(working, pristine, prompter);
    // The same caption text that SetUp wrote to caption.rtf for the command-line runs.
    batch.CaptionRtf = [] { return std::string(testing_support::kCliCaption); };
    batch.Options.TargetDirectory = Path("window");
    // SaveAsText takes the role of --format on the command line.
    batch.Options.SaveAsText = format;
    // The target folder must exist before the batch runs.
    fs::create_directories(Path("window"));
    batch.Files = {Path("n.jpg")};
    // An empty result from BatchExecute is taken as no failures.
    ASSERT_TRUE(batch.BatchExecute().empty());
    // Equal bytes mean the window batch and the command line produce the same file for the same
    // format.
    EXPECT_EQ(Bytes(Path("window/" + name)), one);
  }
}

}  // namespace
}  // namespace tav
