/*
 * Drives TCaptionWorkflow end to end against real picture fixtures copied into a fresh folder per
 * test: loading under other extensions, captioning from a pristine copy, saving single pictures
 * and batches with metadata, quality and lossless options, collecting files, renaming, and opening
 * caption data. The fixture binds the workflow to two picture views and a scripted prompter. Tests
 * steer each confirmation by filling the prompter's Answers before a call, and read its Asked and
 * Informed lists to check every question and message. Caption text and the clock are fixed
 * lambdas, so renderings repeat exactly from run to run.
 */
#include "app/caption_workflow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/picture_files.h"
#include "freeimage/jpeg_quality_estimate.h"
#include "app/tests/picture_libraries.h"
#include "app/tests/byte_files.h"
#include "app/tests/scripted_prompter.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/temp_file.h"
#include "testing/damaged_jpeg.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::TScriptedPrompter;

// The trailing slash lets fixture names be appended directly, as in kData + Fixture.
const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";
// A caption holding only the %name placeholder, so a load always has text to draw and the band has
// a height.
const char* const kCaption = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs24 %name\\par}";
// Returned by Clock so caption text that depends on the current time does not change between runs.
constexpr std::time_t kNow = 1781234567;

class Workflow : public testing::Test {
 protected:
  // Picture libraries are set up before any load. The process id and test name keep separate tests
  // and parallel runs out of each other's folders.
  void SetUp() override {
    testing_support::SetUpPictureLibraries();
    FFolder = TempDirectory() + "/tavlume-workflow-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears leftovers from an aborted earlier run, so FolderNames and fs::is_empty start from
    // nothing.
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
    FWorkflow.CaptionRtf = [] { return std::string(kCaption); };
    FWorkflow.Clock = [] { return kNow; };
    // Off by default, so saves go beside the source unless a test ticks the target directory.
    FWorkflow.Options.TargetDirectoryChecked = false;
  }
  void TearDown() override { fs::remove_all(FFolder); }

  // A fixture copied into the test folder under Name.
  std::string Copy(const std::string& Fixture, const std::string& Name) {
    const std::string path = FFolder + "/" + Name;
    // overwrite_existing lets a test copy a fixture again under a name it already used.
    fs::copy_file(kData + Fixture, path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FFolder)) names.push_back(e.path().filename().string());
    // Sorted, so comparisons do not depend on the order in which the directory is iterated.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::uint8_t> Bytes(const std::string& File) {
    // Reads through the platform's own stream class, so the bytes compared come from the same
    // loader the workflow uses.
    TMemoryStream s;
    s.LoadFromFile(File);
    return s.Bytes();
  }

  std::string FFolder;
  // FPristine holds the decoded picture and FWorking the captioned rendering. The tests compare
  // their heights to tell the caption band apart.
  TImageScrollBoxPicture FWorking, FPristine;
  TScriptedPrompter FPrompter;
  // Declared after the three members it is built from, because members are constructed in
  // declaration order.
  TCaptionWorkflow FWorkflow{FWorking, FPristine, FPrompter};
};

// A JPEG named .png loads by retrying under another extension. FLastLoadedPic keeps the given
// path, TheFilename carries the extension that worked, and the unchanged folder listing shows no
// renamed copy was written.
TEST_F(Workflow, LoadsUnderTheAlternativeExtensionsWithoutWritingBesideTheFile) {
  const std::string png = Copy("testimgari.jpg", "x.png");  // a JPEG named .png
  const auto before = FolderNames();
  ASSERT_TRUE(FWorkflow.LoadAnyPic(png));
  EXPECT_EQ(FWorkflow.FLastLoadedPic, png);
  EXPECT_EQ(FWorkflow.TheFilename, png + ".jpg");
  EXPECT_EQ(FolderNames(), before);
  EXPECT_GT(FWorkflow.TheWidth, 0);
  EXPECT_EQ(FPristine.Graphic().GetHeight(), FWorkflow.TheHeight);
  // With the default outside placement the band is added below the picture, so the working view is
  // taller than the pristine one.
  EXPECT_GT(FWorking.Graphic().GetHeight(), FWorkflow.TheHeight) << "captioned outside at once";
  EXPECT_TRUE(FPrompter.Informed.empty());

  // A correctly named file is found on the first try and keeps its own path as TheFilename.
  const std::string jpg = Copy("testimgari.jpg", "right.jpg");
  ASSERT_TRUE(FWorkflow.LoadAnyPic(jpg));
  EXPECT_EQ(FWorkflow.TheFilename, jpg);
}

TEST_F(Workflow, ATotalFailureSaysSoAndEmptiesBothViews) {
  // A good picture is loaded first, so the test can show the failure clears it from both views.
  ASSERT_TRUE(FWorkflow.LoadAnyPic(Copy("testimgari.jpg", "a.jpg")));
  const std::string text = FFolder + "/notes.txt";
  std::ofstream(text) << "not a picture";
  EXPECT_FALSE(FWorkflow.LoadAnyPic(text));
  ASSERT_EQ(FPrompter.Informed.size(), 1u);
  // The single message lists every extension tried, joined with CRLF line ends.
  EXPECT_EQ(FPrompter.Informed[0], "Tried loading [" + text +
                                       "] --\r\nfailed when trying all the following extensions:\r\n"
                                       "(jpg|bmp|dcx|eps|ico|pcx|pdf|png|ppm|tga|tif|tiff|wmf)\r\n\r\n"
                                       "check that and let me know!");
  EXPECT_TRUE(FWorking.Graphic().IsEmpty());
  EXPECT_TRUE(FPristine.Graphic().IsEmpty());
  EXPECT_EQ(FWorkflow.TheWidth, 0);
  EXPECT_EQ(FWorkflow.TheFilename, text + ".png");
  // Drawing again shows nothing of the earlier picture, and saving refuses.
  FWorkflow.PictureDrawExecute();
  EXPECT_TRUE(FWorking.Graphic().IsEmpty());
  EXPECT_THROW(FWorkflow.FileSaveAsPictureExecute(), Exception);
  // The failed load leaves the text file's content untouched.
  const auto kept = Bytes(text);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a picture");
  // A path that does not exist fails the same way.
  EXPECT_FALSE(FWorkflow.LoadAnyPic(FFolder + "/missing.jpg"));
}

// Both files show the same upright letter; the second is stored turned, with Orientation 6.
TEST_F(Workflow, PhotosAreCaptionedUpright) {
  ASSERT_TRUE(FWorkflow.LoadAnyPic(Copy("exif-orientation-1.jpg", "one.jpg")));
  TDibGraphic upright;
  // Copied out, because the next load replaces the pristine view.
  upright.Assign(&FPristine.Graphic());
  ASSERT_TRUE(FWorkflow.LoadAnyPic(Copy("exif-orientation-6.jpg", "six.jpg")));
  // Equal sizes show the turned photo was rotated before it was captioned.
  ASSERT_EQ(FWorkflow.TheWidth, upright.GetWidth());
  ASSERT_EQ(FWorkflow.TheHeight, upright.GetHeight());
  long difference = 0;
  for (int y = 0; y < upright.GetHeight(); ++y)
    for (int x = 0; x < upright.GetWidth(); ++x)
      difference += std::abs(upright.GetRGB(x, y).Green - FPristine.Graphic().GetRGB(x, y).Green);
  // The mean absolute difference in green per pixel must stay under 8, which allows decoding noise
  // but not a turned picture. For example, 100 by 100 pixels with a summed difference of 50000
  // gives 5 and passes.
  EXPECT_LT(difference / (upright.GetWidth() * upright.GetHeight()), 8);
}

// Repeated draws must equal the first captioned load, so a draw never adds a band on top of an
// earlier one.
TEST_F(Workflow, DrawCurrentStartsFromThePristineCopyEveryTime) {
  ASSERT_TRUE(FWorkflow.LoadAnyPic(Copy("testimgari.jpg", "a.jpg")));
  TDibGraphic once;
  once.Assign(&FWorking.Graphic());
  FWorkflow.PictureDrawExecute();
  FWorkflow.PictureDrawExecute();
  testing_support::ExpectSameColours(once, FWorking.Graphic());
  FWorkflow.Options.Place = "InSide";
  FWorkflow.PictureDrawExecute();
  // Placed inside, the band covers part of the picture, so the working height equals the picture
  // height.
  EXPECT_EQ(FWorking.Graphic().GetHeight(), FWorkflow.TheHeight);
  // DestYBottom is the picture height minus the band height seen outside. For example, a 480-row
  // picture that grew to 530 rows outside gives 480 - 50 = 430.
  EXPECT_EQ(FWorkflow.Offsets().DestYBottom, FWorkflow.TheHeight - (once.GetHeight() - FWorkflow.TheHeight));
}

TEST_F(Workflow, TakenIsTheDateThePhotoWasTakenElseTheFilesDate) {
  // Each call sets its own caption and copies the working view into a new graphic, because the
  // next load redraws that view.
  const auto captioned = [this](const std::string& File, const std::string& Text) {
    FWorkflow.CaptionRtf = [Text] { return "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs24 " + Text + "\\par}"; };
    EXPECT_TRUE(FWorkflow.LoadAnyPic(File));
    auto picture = std::make_unique<TDibGraphic>();
    picture->Assign(&FWorking.Graphic());
    return picture;
  };
  // This photo's Exif says it was taken 2006:07:08 21:14:45.
  const std::string photo = Copy("iptc-exif.jpg", "photo.jpg");
  // %taken renders exactly like the literal text of the Exif date.
  testing_support::ExpectSameColours(*captioned(photo, "%taken"), *captioned(photo, "2006-07-08 21:14:45"));
  // Without an Exif date: the file's own date, as "%date".
  const std::string plain = Copy("testimgari.jpg", "plain.jpg");
  // The placeholder matches in upper case too, and without Exif it renders like %date.
  testing_support::ExpectSameColours(*captioned(plain, "%TAKEN"), *captioned(plain, "%date"));
}

TEST_F(Workflow, SavePictureChecksTheTargetAsksAndKeepsTheMetadata) {
  const std::string source = Copy("iptc-exif.jpg", "photo.jpg");
  ASSERT_TRUE(FWorkflow.LoadAnyPic(source));
  const auto original = Bytes(source);

  // A target made only of spaces counts as missing. The save stops with one message and asks
  // nothing.
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = "  ";
  FWorkflow.FileSaveAsPictureExecute();
  ASSERT_EQ(FPrompter.Informed.size(), 1u);
  EXPECT_EQ(FPrompter.Informed[0],
            "Target Directory does not exist.\r\nPlease specify directory in the EditField target directory Below.");

  FWorkflow.Options.TargetDirectoryChecked = false;
  // With Answers empty the overwrite question gets No, so the source stays byte for byte as it
  // was.
  FWorkflow.FileSaveAsPictureExecute();  // answered No
  ASSERT_EQ(FPrompter.Asked.size(), 1u);
  EXPECT_EQ(FPrompter.Asked[0], source + "\r\nExists... Overwrite?");
  EXPECT_EQ(Bytes(source), original);

  // Answering Yes overwrites the source in place, because the target directory is unticked.
  FPrompter.Answers = {true};
  FWorkflow.FileSaveAsPictureExecute();
  EXPECT_NE(Bytes(source), original);
  TExifData exif;
  TIptcData iptc, originalIptc;
  exif.LoadFromGraphic(source);
  iptc.LoadFromGraphic(source);
  const std::string keep = FFolder + "/keep.jpg";
  { std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(original.data()), original.size()); }
  originalIptc.LoadFromGraphic(keep);
  EXPECT_FALSE(exif.IsEmpty());
  EXPECT_EQ(iptc.Entries(), originalIptc.Entries());
  // The saved Exif height is the captioned height, not the source picture's.
  EXPECT_EQ(exif.ValueText("Exif.Photo.PixelYDimension"), std::to_string(FWorking.Graphic().GetHeight()));
}

TEST_F(Workflow, BatchSavesEveryPictureCarriesMetadataAndReportsFailures) {
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = out;
  // Entries are a JPEG, a PNG, a missing file, a turned photo, and a second path equal to the
  // first.
  FWorkflow.Files = {Copy("iptc-exif.jpg", "a.jpg"), Copy("basn0g01.png", "b.png"), FFolder + "/gone.jpg",
                     Copy("exif-orientation-6.jpg", "c.jpg"), FFolder + "/a.jpg"};

  // Without a Yes to the starting confirmation the batch returns no failures and writes nothing.
  EXPECT_TRUE(FWorkflow.BatchExecute().empty()) << "not confirmed: nothing happens";
  EXPECT_TRUE(fs::is_empty(out));

  FPrompter.Answers = {true};
  const auto failures = FWorkflow.BatchExecute();
  // Failures come in list order: the missing file, then the later duplicate, whose message names
  // the earlier entry that took the target.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].Entry, FFolder + "/gone.jpg");
  EXPECT_EQ(failures[1].Message, "same target as " + FFolder + "/a.jpg");
  EXPECT_TRUE(fs::exists(out + "/a.jpg"));
  EXPECT_TRUE(fs::exists(out + "/b.png"));
  EXPECT_TRUE(fs::exists(out + "/c.jpg"));
  ASSERT_FALSE(FPrompter.Informed.empty());
  // rfind at position 0 is a prefix test for the closing report.
  EXPECT_EQ(FPrompter.Informed.back().rfind("These pictures were not saved:", 0), 0u);

  TIptcData iptc, sourceIptc;
  iptc.LoadFromGraphic(out + "/a.jpg");
  sourceIptc.LoadFromGraphic(FFolder + "/a.jpg");
  EXPECT_FALSE(iptc.IsEmpty());
  EXPECT_EQ(iptc.Entries(), sourceIptc.Entries());
  TExifData exif;
  exif.LoadFromGraphic(out + "/c.jpg");
  // The turned photo is saved upright, so its Exif orientation is reset to 1.
  EXPECT_EQ(exif.ValueText("Exif.Image.Orientation"), "1");
}

// A photo cut short loads and shows (its missing part grey), but is named: Save Picture
// asks first, the batch skips it and lists it; a camera's padding bytes are no damage.
TEST_F(Workflow, DamagedPhotosAreShownButSavedOnlyWhenTheUserSaysSo) {
  using namespace testing_support;
  // One source photo is written in two forms: cut short, and with extra padding bytes.
  const TJpegBytes photo = Bytes(kData + "NIKON-D100.JPG");
  const std::string cut = FFolder + "/cut.jpg", padded = FFolder + "/padded.jpg";
  WriteBytes(cut, CutShort(photo));
  WriteBytes(padded, WithExtraneousBytes(photo));

  ASSERT_TRUE(FWorkflow.LoadAnyPic(cut));
  // The reason text comes from the decoder, yet the load still succeeds and has a size.
  EXPECT_EQ(FWorkflow.DamageReason(), "Premature end of JPEG file");
  EXPECT_GT(FWorkflow.TheWidth, 0);
  const auto original = Bytes(cut);
  FWorkflow.FileSaveAsPictureExecute();  // answered No
  // The damage question comes before any overwrite question. Declining it ends the save, so only
  // one question is asked.
  EXPECT_EQ(FPrompter.Asked, std::vector<std::string>{"The picture is damaged (Premature end of JPEG file). Save it anyway?"});
  EXPECT_EQ(Bytes(cut), original);
  // Two answers: Yes to the damage question, then Yes to the overwrite.
  FPrompter.Answers = {true, true};  // damaged, then overwrite
  FWorkflow.FileSaveAsPictureExecute();
  // Three questions in all: the declined one from before, plus the two just answered.
  EXPECT_EQ(FPrompter.Asked.size(), 3u);
  EXPECT_NE(Bytes(cut), original);

  ASSERT_TRUE(FWorkflow.LoadAnyPic(padded));
  // Padding bytes give no damage reason.
  EXPECT_EQ(FWorkflow.DamageReason(), "");

  // Written again, because the save above replaced cut.jpg with an intact picture.
  WriteBytes(cut, CutShort(photo));
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = out;
  FWorkflow.Files = {cut, padded};
  FPrompter.Answers = {true};
  // The batch asks only its one starting question. It skips the damaged photo and reports why,
  // instead of asking.
  const auto failures = FWorkflow.BatchExecute();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Entry, cut);
  EXPECT_EQ(failures[0].Message, "damaged (Premature end of JPEG file)");
  EXPECT_FALSE(fs::exists(out + "/cut.jpg"));
  EXPECT_TRUE(fs::exists(out + "/padded.jpg"));
  EXPECT_EQ(FPrompter.Informed.back(), "These pictures were not saved:\r\n" + cut + ": damaged (Premature end of JPEG file)");
}

// Ticked "Lossless JPEG": the photo's own compressed data is kept, so its rows decode to
// exactly the source's; the caption band is the one the last drawing showed.
TEST_F(Workflow, LosslessSavesKeepThePhotosPixels) {
  const std::string source = Copy("iptc-exif.jpg", "photo.jpg");
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = out;
  FWorkflow.Options.Lossless = true;
  ASSERT_TRUE(FWorkflow.LoadAnyPic(source));
  // The height of the last drawing, band included, which the lossless save must reproduce.
  const int captioned = FWorking.Graphic().GetHeight();
  FWorkflow.FileSaveAsPictureExecute();

  TImageScrollBoxPicture original, saved;
  original.LoadFromFile(source, 1);
  saved.LoadFromFile(out + "/photo.jpg", 1);
  ASSERT_EQ(saved.Graphic().GetWidth(), original.Graphic().GetWidth());
  EXPECT_EQ(saved.Graphic().GetHeight(), captioned);
  // Three bytes per pixel per row. Every row from the top down to 16 short of the picture's height
  // must match the source exactly.
  const int rowBytes = original.Graphic().GetWidth() * 3;
  for (int y = 0; y < original.Graphic().GetHeight() - 16; ++y)
    ASSERT_EQ(0, std::memcmp(saved.Graphic().ScanLine(y), original.Graphic().ScanLine(y), rowBytes)) << "row " << y;
  TIptcData iptc, sourceIptc;
  iptc.LoadFromGraphic(out + "/photo.jpg");
  sourceIptc.LoadFromGraphic(source);
  EXPECT_EQ(iptc.Entries(), sourceIptc.Entries());
}

// "JPEG quality" in the window's batch: each photo's own settings with "Same as photo",
// never the previous photo's; a source that is no JPEG (a PNG named .jpg) takes the
// default, as does every photo with "Default".
TEST_F(Workflow, BatchSavesJpegsWithTheChosenQuality) {
  using enum TJpegSubsampling;
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = out;
  // iptc-exif.jpg is quality 50 with 4:2:2, NIKON-D100.JPG quality 91 with 4:4:4.
  FWorkflow.Files = {Copy("iptc-exif.jpg", "fifty.jpg"), Copy("basn0g01.png", "png.jpg"),
                     Copy("NIKON-D100.JPG", "nikon.jpg"), Copy("basn0g01.png", "kept.png")};
  // Estimates quality and subsampling back from the bytes of a saved file.
  auto saved = [&](const std::string& Name) {
    const auto bytes = Bytes(out + "/" + Name);
    return EstimateJpegSaveSettings(bytes.data(), bytes.size());
  };
  struct Case {
    const char* Choice;
    TJpegSaveSettings Fifty, Png, Nikon;
  };
  // The order puts the PNG named .jpg right after the quality 50 photo. Its expected default of 80
  // with 4:2:0 shows it does not inherit the previous photo's settings. " 64 " is trimmed and used
  // for every photo, always with 4:2:0.
  for (const Case& c : {Case{"Same as photo", {50, js422}, {80, js420}, {91, js444}},
                        Case{"Default", {80, js420}, {80, js420}, {80, js420}},
                        Case{" 64 ", {64, js420}, {64, js420}, {64, js420}}}) {
    FWorkflow.Options.JpegQualityText = c.Choice;
    // Each batch uses up its one confirmation, so Answers is filled again every round.
    FPrompter.Answers = {true};
    EXPECT_TRUE(FWorkflow.BatchExecute().empty()) << c.Choice;
    EXPECT_EQ(saved("fifty.jpg"), c.Fifty) << c.Choice;
    EXPECT_EQ(saved("png.jpg"), c.Png) << c.Choice;
    EXPECT_EQ(saved("nikon.jpg"), c.Nikon) << c.Choice;
    // A PNG target keeps its format whatever quality text is chosen.
    EXPECT_TRUE(fs::exists(out + "/kept.png"));
  }

  // A text that is no choice fails the JPEG targets by name and lets the others pass.
  FWorkflow.Options.JpegQualityText = "best";
  FPrompter.Answers = {true};
  const auto failures = FWorkflow.BatchExecute();
  // The three .jpg targets fail and kept.png is still saved.
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0].Message,
            "JPEG quality \"best\" is not Default, Same as photo or a whole number from 1 to 100");
}

// An empty target directory is refused before anything loads. Otherwise the empty folder plus
// "/a.jpg" would name a file at the filesystem root.
TEST_F(Workflow, BatchRefusesAMissingTargetFolderBeforeItStarts) {
  FWorkflow.Options.TargetDirectoryChecked = true;
  FWorkflow.Options.TargetDirectory = "";
  FWorkflow.Files = {Copy("testimgari.jpg", "a.jpg")};
  FPrompter.Answers = {true};
  FWorkflow.BatchExecute();
  EXPECT_TRUE(FWorkflow.FLastLoadedPic.empty()) << "nothing was loaded";
  EXPECT_FALSE(fs::exists("/a.jpg"));
}

// Folders are searched recursively for .jpg in any case. .jpeg, .png and names with no extension
// are skipped, hidden files are kept, and the symlinked folder is not followed, so f.jpg is
// absent. The expected order (.hidden, A, b, photo, Sub) is name order without regard to case.
TEST_F(Workflow, AddPictureFilesTakesJpegsFromWholeTreesInNameOrder) {
  fs::create_directories(FFolder + "/tree/Sub");
  fs::create_directories(FFolder + "/elsewhere");
  for (const char* name : {"tree/b.JPG", "tree/A.jpg", "tree/c.jpeg", "tree/d.png", "tree/.hidden.jpg",
                           "tree/photo[1].jpg", "tree/Sub/e.jpg", "tree/noext", "elsewhere/f.jpg"})
    std::ofstream(FFolder + "/" + name) << "x";
  fs::create_directory_symlink(FFolder + "/elsewhere", FFolder + "/tree/link");
  FWorkflow.AddPictureFiles(FFolder + "/tree");
  // A file named directly is appended even when it is already listed, and brackets in its name are
  // taken literally.
  FWorkflow.AddPictureFiles(FFolder + "/tree/photo[1].jpg");
  // A directly named non-JPEG is dropped, and a name matching nothing adds nothing.
  FWorkflow.AddPictureFiles(FFolder + "/tree/d.png");
  FWorkflow.AddPictureFiles(FFolder + "/nothing*");
  const std::string t = FFolder + "/tree/";
  EXPECT_EQ(FWorkflow.Files, (std::vector<std::string>{t + ".hidden.jpg", t + "A.jpg", t + "b.JPG",
                                                       t + "photo[1].jpg", t + "Sub/e.jpg", t + "photo[1].jpg"}));
}

TEST_F(Workflow, AllPicturesTakesEveryReadFormatFromFoldersAndChosenFilesAsTheyAre) {
  fs::create_directories(FFolder + "/tree/Sub");
  for (const char* name : {"tree/a.HEIC", "tree/b.webp", "tree/c.png", "tree/d.nef", "tree/e.txt", "tree/f.jpg",
                           "tree/Sub/g.tif", "tree/Sub/h.jxl", "tree/Sub/i.avif", "tree/Sub/j.bmp", "notes.txt"})
    std::ofstream(FFolder + "/" + name) << "x";
  const std::string t = FFolder + "/tree/";
  std::vector<std::string> found;
  // AllPictures takes every readable format in any letter case and leaves out .txt, again
  // recursing into Sub.
  AddPictureFiles(t, found, TPictureSearch::AllPictures);
  EXPECT_EQ(found, (std::vector<std::string>{t + "a.HEIC", t + "b.webp", t + "c.png", t + "d.nef", t + "f.jpg",
                                             t + "Sub/g.tif", t + "Sub/h.jxl", t + "Sub/i.avif", t + "Sub/j.bmp"}));

  // The dialog's "All pictures" filter: files whatever their extension, folders for JPEGs.
  FPrompter.PictureFiles = {FFolder + "/notes.txt", t + "Sub", t + "c.png"};
  FPrompter.PictureFilesAllPictures = true;
  ASSERT_TRUE(FWorkflow.AddChosenPictures());
  EXPECT_EQ(FWorkflow.Files, (std::vector<std::string>{FFolder + "/notes.txt", t + "c.png"}));
  FWorkflow.Files.clear();
  FPrompter.PictureFilesAllPictures = false;
  ASSERT_TRUE(FWorkflow.AddChosenPictures());
  // With the plain filter only .jpg files pass, so all three choices are dropped.
  EXPECT_TRUE(FWorkflow.Files.empty()) << "the Pictures filter keeps to .jpg";
}

TEST_F(Workflow, SaveAsChoosesTheTargetsExtension) {
  struct TCase {
    const char* SaveAs;
    bool TargetDirectory;
    const char* Source;
    const char* Target;
  };
  // "Same as picture" and an empty text keep the source's extension. Other text is trimmed, loses
  // a leading dot and is lower-cased. Only the last extension is replaced (a.b.jpg becomes
  // a.b.heic) or one is appended, and a ticked target directory replaces the folder.
  for (const TCase& c : {TCase{"Same as picture", false, "/p/a.jpg", "/p/a.jpg"},
                         TCase{"", true, "/p/a.nef", "/out/a.nef"},
                         TCase{"webp", false, "/p/a.jpg", "/p/a.webp"},
                         TCase{" .HEIC ", true, "/p/a.b.jpg", "/out/a.b.heic"},
                         TCase{"jxl", false, "/p/noext", "/p/noext.jxl"},
                         TCase{"tiff", true, "/p/a.png", "/out/a.tiff"}}) {
    FWorkflow.Options.SaveAsText = c.SaveAs;
    FWorkflow.Options.TargetDirectoryChecked = c.TargetDirectory;
    FWorkflow.Options.TargetDirectory = "/out";
    EXPECT_EQ(FWorkflow.TargetFor(c.Source), c.Target) << c.SaveAs;
  }
  // Formats it will not write, a path separator and a lone dot all throw.
  for (const char* bad : {"gif", "bmp", "nef", "eps", "x/y", "."}) {
    FWorkflow.Options.SaveAsText = bad;
    EXPECT_THROW(FWorkflow.TargetFor("/p/a.jpg"), Exception) << bad;
  }
}

// Replacement ignores case, since IMG matches img_01, and touches file names only, since the IMG
// folder keeps its name. A listed file that is missing is renamed in the list alone.
TEST_F(Workflow, RenameReplacesInNamesOnlyAndNeverOverwrites) {
  fs::create_directories(FFolder + "/IMG");
  for (const char* name : {"IMG/img_01.jpg", "IMG/img_02.jpg", "IMG/Holiday_02.jpg"})
    std::ofstream(FFolder + "/" + name) << name;
  const std::string d = FFolder + "/IMG/";
  FWorkflow.Files = {d + "img_01.jpg", d + "img_02.jpg", d + "missing_img.jpg"};
  // With no Answers the confirmation gets No and nothing is renamed.
  FWorkflow.btnReplaceClick("IMG", "Holiday");  // not confirmed
  EXPECT_TRUE(fs::exists(d + "img_01.jpg"));

  FPrompter.Answers = {true};
  FWorkflow.btnReplaceClick("IMG", "Holiday");
  EXPECT_EQ(FWorkflow.Files,
            (std::vector<std::string>{d + "Holiday_01.jpg", d + "Holiday_02.jpg", d + "missing_Holiday.jpg"}));
  EXPECT_TRUE(fs::exists(d + "Holiday_01.jpg"));
  // The rename onto an existing name is skipped, so both files keep their content.
  EXPECT_TRUE(fs::exists(d + "img_02.jpg")) << "the existing Holiday_02.jpg was not replaced";
  std::ifstream kept(d + "Holiday_02.jpg");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "IMG/Holiday_02.jpg");

  // Both calls are confirmed, yet an empty search text and a replacement containing a slash change
  // neither the list nor the files.
  FPrompter.Answers = {true, true};
  FWorkflow.btnReplaceClick("", "x");
  FWorkflow.btnReplaceClick("Holiday", "a/b");
  EXPECT_EQ(FWorkflow.Files[0], d + "Holiday_01.jpg");
  EXPECT_TRUE(fs::exists(d + "Holiday_01.jpg"));
}

TEST_F(Workflow, OpenDataReadsTheCaptionAndTheListBesideIt) {
  std::string caption;
  FWorkflow.SetCaptionRtf = [&](const std::string& Rtf) { caption = Rtf; };
  FWorkflow.Files = {"kept"};
  const std::string alone = FFolder + "/alone.tavlume";
  // The three leading bytes are dropped from the caption that is handed on. With no list file
  // beside it, Files is left as it was.
  std::ofstream(alone) << "\xEF\xBB\xBF{\\rtf1 Alone\\par}";
  FWorkflow.FileOpenDataAccept(alone);
  EXPECT_EQ(caption, "{\\rtf1 Alone\\par}");
  EXPECT_EQ(FWorkflow.Files, std::vector<std::string>{"kept"});

  const std::string paired = FFolder + "/cap.tavlume";
  std::ofstream(paired) << "Plain caption";
  // Lines end in CRLF. A blank line becomes an empty entry, and the final line end adds no
  // trailing entry.
  std::ofstream(paired + ".FilesList", std::ios::binary) << "/p/a.jpg\r\n\r\n/p/b.jpg\r\n";
  FWorkflow.FileOpenDataAccept(paired);
  EXPECT_EQ(caption, "Plain caption");
  EXPECT_EQ(FWorkflow.Files, (std::vector<std::string>{"/p/a.jpg", "", "/p/b.jpg"}));
  // A missing caption file throws instead of clearing anything.
  EXPECT_THROW(FWorkflow.FileOpenDataAccept(FFolder + "/missing.tavlume"), Exception);
}

}  // namespace
}  // namespace tav
