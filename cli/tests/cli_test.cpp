// Runs tavlume-cli as a user would and checks what it prints, writes and answers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/caption_workflow.h"
#include "app/metadata/iptc_data.h"
#include "app/tests/byte_files.h"
#include "app/tests/picture_libraries.h"
#include "app/tests/scripted_prompter.h"
#include "cli/tests/cli_test_support.h"
#include "freeimage/jpeg_quality_estimate.h"
#include "platform/temp_file.h"
#include "testing/damaged_jpeg.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::RunCli;
using testing_support::TRun;

// A reference to the shared picture folder path.
const std::string& kData = testing_support::kPictures;
const char* const kCaption = testing_support::kCliCaption;

using Cli = testing_support::TCliFolderTest;

TEST_F(Cli, UsageErrorsAreFoundBeforeAnyFileIsTouched) {
  const struct {
    const char* Args;
    const char* Says;
  } cases[] = {
      {"", "no command given"},
      {"paint in", "unknown command paint"},
      {"caption --caption caption.rtf in", "exactly one of --target DIR and --in-place"},
      {"caption --caption caption.rtf --in-place --target out in", "exactly one of"},
      {"caption --caption caption.rtf --place sideways --in-place in", "--place takes outside or inside"},
      {"caption --caption caption.rtf --side left --in-place in", "--side takes bottom or top"},
      {"caption --caption caption.rtf --height -5 --in-place in", "--height takes a whole number"},
      {"caption --caption caption.rtf --height 4x --in-place in", "--height takes a whole number"},
      {"caption --caption caption.rtf --jobs 0 --in-place in", "--jobs must be between 1 and 256"},
      {"caption --caption caption.rtf --scale-to-width 100001 --in-place in", "--scale-to-width must be between 0 and 100000"},
      {"caption --caption caption.rtf --scale-to-width -1 --in-place in", "--scale-to-width takes a whole number"},
      {"caption --caption caption.rtf --scale-to-width 1.5 --in-place in", "--scale-to-width takes a whole number"},
      {"caption --caption caption.rtf --scale-to-width= --in-place in", "--scale-to-width takes a whole number"},
      {"caption --caption caption.rtf --in-place in --scale-to-width", "--scale-to-width needs a value"},
      {"caption --caption caption.rtf --quality 0 --in-place in", "--quality takes a number from 1 to 100"},
      {"caption --caption caption.rtf --quality 101 --in-place in", "--quality takes a number from 1 to 100"},
      {"caption --caption caption.rtf --quality=best --in-place in", "source or default, not \"best\""},
      {"caption --caption caption.rtf --colour red --in-place in", "unknown option --colour"},
      {"caption --caption missing.rtf --in-place in", "cannot read the caption file"},
      {"caption --caption caption.rtf --in-place", "no pictures given"},
      {"caption --caption caption.rtf --in-place --no-clobber in", "--no-clobber cannot be used with --in-place"},
      {"caption --caption caption.rtf --target out --backup in", "--backup works only with --in-place"},
      {"caption --caption caption.rtf --target out --dry-run=yes in", "--dry-run takes no value"},
      {"caption --in-place --ignore-settings in", "--ignore-settings needs --caption FILE"},
      {"caption --caption caption.rtf --in-place --null in", "--null works only with --files-from"},
      {"caption --caption caption.rtf --in-place --shard 4/3 in", "--shard takes K/N with 1 <= K <= N, not \"4/3\""},
      {"caption --caption caption.rtf --in-place --today '2026-02-30 10:00:00' in", "--today takes a local time"},
      {"caption --caption caption.rtf --in-place --files-from missing.txt", "cannot read the list missing.txt"},
      {"caption --caption caption.rtf --target out --report no/r.jsonl in", "cannot write the report no/r.jsonl"},
      {"convert only-one", "convert takes an input and an output file"},
      {"info", "info takes one or more files"},
      {"caption --caption caption.rtf --timeout 86401 --in-place in", "--timeout must be between 0 and 86400"},
      {"caption --caption caption.rtf --timeout -1 --in-place in", "--timeout takes a whole number"},
      {"info --timeout", "--timeout needs a value"},
      {"convert in/a.jpg out.png --timeout 2m", "--timeout takes a whole number"},
  };
  // Taken before all the cases, so one check afterwards shows that none of them wrote to it.
  const std::string before = Bytes(FFolder + "/in/a.jpg");
  for (const auto& c : cases) {
    const TRun run = RunCli(FFolder, c.Args);
    // Status 2 marks a usage error, as opposed to 1 for pictures that failed.
    EXPECT_EQ(run.Status, 2) << c.Args;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Args << "\n" << run.Err;
    // Nothing goes to stdout on a usage error, not even part of a plan.
    EXPECT_TRUE(run.Out.empty()) << c.Args;
  }
  EXPECT_EQ(Bytes(FFolder + "/in/a.jpg"), before);
  // Not even the cases that name a target or a report create out.
  EXPECT_FALSE(fs::exists(FFolder + "/out"));
  // --help is not an error: it exits 0 and prints the usage on stdout.
  const TRun help = RunCli(FFolder, "--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("tavlume-cli caption"), std::string::npos);
}

TEST_F(Cli, CaptionsFoldersAndFilesReportsFailuresAndExitsOne) {
  // Text under a picture's name: the retries hand it to every decoder, whose libraries
  // must not print their own complaints between ours.
  std::ofstream(FFolder + "/notes.jpg") << "not a picture";
  // A zero-byte file, which fails with its own message rather than as unreadable.
  std::ofstream(FFolder + "/empty.jpg");
  // OUTSIDE and Top show that option values are matched without regard to case.
  const TRun run = RunCli(FFolder, "caption --caption caption.rtf --place OUTSIDE --side Top --target out/new "
                                "--quiet in missing.jpg notes.jpg empty.jpg in/c.png");
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_TRUE(run.Out.empty());
  // Failures appear in argument order, followed by the summary; 4 counts the three pictures found
  // in in plus c.png.
  EXPECT_EQ(run.Err,
            "missing.jpg: no such file\n"
            "notes.jpg: not a picture this program can read (tried its own and 13 other extensions)\n"
            "empty.jpg: The picture is empty (its file has no bytes): there is nothing to save\n"
            "4 captioned, 3 failed\n");
  for (const char* name : {"a.jpg", "b.JPG", "d.jpg", "c.png"}) EXPECT_TRUE(fs::exists(FFolder + "/out/new/" + name)) << name;
  // The metadata came along.
  TIptcData source, output;
  source.LoadFromGraphic(FFolder + "/in/a.jpg");
  output.LoadFromGraphic(FFolder + "/out/new/a.jpg");
  EXPECT_FALSE(output.IsEmpty());
  // The IPTC entries read back from the output must equal those of the source.
  EXPECT_EQ(output.Entries(), source.Entries());

  // in/sub/../a.jpg names the same file by another path; it maps to the same target, so it fails
  // while the first one is captioned.
  const TRun twice = RunCli(FFolder, "caption --caption caption.rtf --target out/dup -q in/a.jpg in/sub/../a.jpg");
  EXPECT_EQ(twice.Status, 1);
  EXPECT_EQ(twice.Err, "in/sub/../a.jpg: same target as in/a.jpg\n1 captioned, 1 failed\n");
}

// Whatever the number of workers, the outputs are the bytes the window's batch writes.
TEST_F(Cli, OutputsAreTheWindowBatchsBytesWhateverTheJobs) {
  ASSERT_EQ(RunCli(FFolder, "caption --caption caption.rtf --height 0 --place inside --side bottom --target one "
                         "--jobs 1 in").Status, 0);
  // The same options as the run above, but with three workers instead of one.
  ASSERT_EQ(RunCli(FFolder, "caption --caption caption.rtf --height 0 --place inside --side bottom --target three "
                         "--jobs 3 in").Status, 0);

  testing_support::SetUpPictureLibraries();
  TImageScrollBoxPicture working, pristine;
  testing_support::TScriptedPrompter prompter;
  // One scripted yes for the single question the batch may ask.
  prompter.Answers = {true};
  TCaptionWorkflow batch(working, pristine, prompter);
  batch.CaptionRtf = [] { return std::string(kCaption); };
  // The same height, place and side as both command-line runs, with window as the folder written
  // to.
  batch.Options = TCaptionOptions{"0", "InSide", "Bottom", true, FFolder + "/window"};
  fs::create_directories(FFolder + "/window");
  batch.Files = {FFolder + "/in/a.jpg", FFolder + "/in/b.JPG", FFolder + "/in/sub/d.jpg"};
  // BatchExecute is expected to return an empty result for this batch.
  ASSERT_TRUE(batch.BatchExecute().empty());

  for (const char* name : {"a.jpg", "b.JPG", "d.jpg"}) {
    const std::string window = Bytes(FFolder + "/window/" + name);
    ASSERT_FALSE(window.empty()) << name;
    // Byte equality with the window's output shows that neither the job count nor the front end
    // changes what is written.
    EXPECT_EQ(Bytes(FFolder + "/one/" + name), window) << name;
    EXPECT_EQ(Bytes(FFolder + "/three/" + name), window) << name;
  }
}

// The caption sized to the picture, from the option or else from the saved settings; the
// pictures are the window batch's.
TEST_F(Cli, ScaleToWidthFromTheOptionOrTheSavedSettings) {
  // A program folder of its own, so its saved settings are the test's.
  const std::string program = FFolder + "/program";
  fs::create_directories(program);
  // A copy of the program run from program reads the settings file written beside it, not the
  // user's.
  fs::copy_file(TAVLUME_CLI, program + "/tavlume-cli");
  // The font folder is linked beside the copy so that it can still find its fonts.
  fs::create_directory_symlink(fs::path(TAVLUME_CLI).parent_path() / "fonts", program + "/fonts");
  // Saved settings with scaling to the picture turned on and a design width of 320.
  std::ofstream(program + "/Tavlume.ini") << "[Form1]\ncbScaleToPicture_Checked=TRUE\nedtDesignWidth_Text=320\n";
  const auto run = [&](const std::string& Args) {
    return testing_support::RunCommand(FFolder, "'" + program + "/tavlume-cli' caption --caption caption.rtf -q " + Args);
  };
  ASSERT_EQ(run("--target saved in/a.jpg").Status, 0);
  ASSERT_EQ(run("--scale-to-width 320 --target given in/a.jpg").Status, 0);
  // --scale-to-width=0 turns scaling off even though the saved setting has it on.
  ASSERT_EQ(run("--scale-to-width=0 --target off in/a.jpg").Status, 0);
  ASSERT_EQ(run("--scale-to-width 320 --lossless --target lossless in/a.jpg").Status, 0);

  testing_support::SetUpPictureLibraries();
  TImageScrollBoxPicture working, pristine;
  testing_support::TScriptedPrompter prompter;
  TCaptionWorkflow window(working, pristine, prompter);
  window.CaptionRtf = [] { return std::string(kCaption); };
  std::map<std::string, int> band;
  for (const char* folder : {"saved", "given", "off", "lossless"}) {
    ASSERT_TRUE(window.LoadAnyPic(FFolder + "/" + folder + "/a.jpg", false)) << folder;
    // band holds each output's loaded height less 480, and the checks below compare these values
    // between folders.
    band[folder] = window.TheHeight - 480;
  }
  // The option given as 320 writes the same bytes as the saved setting of 320.
  EXPECT_EQ(Bytes(FFolder + "/saved/a.jpg"), Bytes(FFolder + "/given/a.jpg"));
  // Design width 320 makes the band about twice as tall as the unscaled one, within 2 rows for
  // rounding.
  EXPECT_NEAR(band["saved"], 2 * band["off"], 2) << "designed for half the photo's width";
  // The lossless path sizes the band the same way.
  EXPECT_EQ(band["lossless"], band["saved"]);

  // With design width 320 and the caption placed outside at the bottom, the window must save the
  // same bytes as the command line's saved-settings run.
  window.Options = TCaptionOptions{"0", "OutSide", "Bottom", false};
  window.Options.DesignWidth = 320;
  ASSERT_TRUE(window.LoadAnyPic(FFolder + "/in/a.jpg"));
  window.SavePictureTo(FFolder + "/window.jpg");
  EXPECT_EQ(Bytes(FFolder + "/window.jpg"), Bytes(FFolder + "/saved/a.jpg"));
}

// The settings a JPEG was saved with, as estimated from its header.
std::optional<TJpegSaveSettings> SavedSettings(const std::string& File) {
  // Reads the whole file and hands its bytes to the estimator; an empty optional means there is no
  // estimate.
  const std::string bytes = Bytes(File);
  return EstimateJpegSaveSettings(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// a.jpg is quality 50 with 4:2:2, b.JPG quality 75 with 4:2:0; c.png stays a PNG.
TEST_F(Cli, QualityChoosesHowJpegTargetsAreEncoded) {
  using enum TJpegSubsampling;
  struct Case {
    const char* Option;
    TJpegSaveSettings A, B;
  };
  // source keeps each JPEG's own quality and subsampling; DEFAULT, matched without regard to case,
  // gives 80 with 4:2:0; a number sets that quality with 4:2:0.
  for (const Case& c : {Case{"--quality source", {50, js422}, {75, js420}},
                        Case{"--quality=DEFAULT", {80, js420}, {80, js420}},
                        Case{"--quality 97", {97, js420}, {97, js420}}}) {
    const TRun run = RunCli(FFolder, "caption --caption caption.rtf -q --target out " + std::string(c.Option) +
                                         " in/a.jpg in/b.JPG in/c.png");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(SavedSettings(Path("out/a.jpg")), c.A) << c.Option;
    EXPECT_EQ(SavedSettings(Path("out/b.JPG")), c.B) << c.Option;
    // A PNG target is still written as a PNG, whatever the quality option says.
    EXPECT_TRUE(fs::exists(Path("out/c.png")));
  }
}

// Without --quality the window program's saved choice holds. The program reads its
// settings beside itself, so a copy of it runs from a folder of the test's own.
TEST_F(Cli, QualityComesFromTheSavedSettingsWhenNotGiven) {
  const std::string program = Path("program");
  fs::create_directories(program);
  fs::copy_file(TAVLUME_CLI, program + "/tavlume-cli");
  // The copy is made executable by its owner so that the shell can run it.
  fs::permissions(program + "/tavlume-cli", fs::perms::owner_all);
  fs::create_directory_symlink(fs::path(TAVLUME_CLI).parent_path() / "fonts", program + "/fonts");
  const std::string run = "'" + program + "/tavlume-cli' caption --caption caption.rtf -q --target out ";

  // Opening the ofstream truncates the file, so each write replaces the whole settings file; "Same
  // as photo" gives a.jpg its own 50 with 4:2:2, as --quality source does.
  std::ofstream(program + "/Tavlume.ini") << "[Form1]\ncmbJpegQuality_Text=Same as photo\n";
  TRun saved = testing_support::RunCommand(FFolder, run + "in/a.jpg");
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_EQ(SavedSettings(Path("out/a.jpg")), (TJpegSaveSettings{50, TJpegSubsampling::js422}));
  // An explicit option wins over the saved choice.
  saved = testing_support::RunCommand(FFolder, run + "--quality 70 in/a.jpg");
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_EQ(SavedSettings(Path("out/a.jpg")), (TJpegSaveSettings{70, TJpegSubsampling::js420}));

  std::ofstream(program + "/Tavlume.ini") << "[Form1]\ncmbJpegQuality_Text=best\n";
  const TRun bad = testing_support::RunCommand(FFolder, run + "in/a.jpg");
  // An unusable saved value is a usage error whose message quotes the value.
  EXPECT_EQ(bad.Status, 2);
  EXPECT_NE(bad.Err.find("saved JPEG quality \"best\""), std::string::npos) << bad.Err;
  // Given --quality, the bad saved value does not stop the run.
  EXPECT_EQ(testing_support::RunCommand(FFolder, run + "--quality 60 in/a.jpg").Status, 0);
}

TEST_F(Cli, InfoDescribesEachFileAsTheViewLoadsIt) {
  fs::copy_file(kData + "g4_orientation_6.tif", FFolder + "/in/g4.tif");
  std::ofstream(FFolder + "/in/text.jpg") << "text";
  const TRun run = RunCli(FFolder, "info in/b.JPG in/c.png in/g4.tif in/text.jpg");
  // text.jpg fails, so the exit status is 1 even though three files are described.
  EXPECT_EQ(run.Status, 1);
  const std::vector<std::string> lines = testing_support::Lines(run.Out);
  // One tab-separated line is printed per readable file; the failure goes only to stderr.
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  // rfind with position 0 tests whether the line starts with the prefix.
  EXPECT_EQ(lines[0].rfind("in/b.JPG\tTJpegGraphic\t1\t", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\tifTrueColor\t"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("in/c.png\tTPngGraphic\t1\t32\t32\tifBlackWhite\t", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find("\tTTiffGraphic\t"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("\tcompression=tcGroup4"), std::string::npos) << lines[2];
  EXPECT_EQ(run.Err.rfind("in/text.jpg: ", 0), 0u) << run.Err;
}

TEST_F(Cli, ConvertLoadsAsTheWindowDoesAndKeepsTheMetadata) {
  // A JPEG under a .png name: loading goes by the file's content, as in the window.
  fs::copy_file(kData + "iptc-exif.jpg", FFolder + "/in/photo.png");  // a JPEG under the wrong name
  TRun run = RunCli(FFolder, "convert in/photo.png out.tif");
  EXPECT_EQ(run.Status, 0) << run.Err;
  TIptcData source, output;
  source.LoadFromGraphic(FFolder + "/in/a.jpg");
  output.LoadFromGraphic(FFolder + "/out.tif");
  EXPECT_EQ(output.Entries(), source.Entries());
  run = RunCli(FFolder, "info out.tif");
  // The output loads back as a TIFF.
  EXPECT_NE(run.Out.find("\tTTiffGraphic\t1\t"), std::string::npos) << run.Out;

  // Asking b.JPG for frame 2 fails, and nothing is written.
  run = RunCli(FFolder, "convert in/b.JPG again.jpg --page 2");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "in/b.JPG: Frame 2 does not exist\n");
  EXPECT_FALSE(fs::exists(FFolder + "/again.jpg"));
  // An output extension with no writer fails without creating a file.
  run = RunCli(FFolder, "convert in/b.JPG out.xyz");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("not supported or not registered"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(FFolder + "/out.xyz"));
}

// A 12-bit JPEG says what it is in every command's line, also under another extension;
// the window keeps its "Tried loading" box.
TEST_F(Cli, TwelveBitJpegsAreNamedInEveryCommand) {
  const std::string says = "12-bit JPEG pictures are not supported";
  fs::copy_file(kData + "twelve-bit.jpg", FFolder + "/in/deep.jpg");
  // The same 12-bit JPEG under a PNG name must give the same message.
  fs::copy_file(kData + "twelve-bit.jpg", FFolder + "/in/deep.png");
  TRun run = RunCli(FFolder, "info in/deep.jpg in/b.JPG");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "in/deep.jpg: " + says + "\n");
  // info still describes b.JPG after the file that failed.
  EXPECT_EQ(testing_support::Lines(run.Out).size(), 1u) << run.Out;
  run = RunCli(FFolder, "convert in/deep.png out.png");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "in/deep.png: " + says + "\n");
  EXPECT_FALSE(fs::exists(FFolder + "/out.png"));
  run = RunCli(FFolder, "caption --caption caption.rtf --target out -q in/deep.jpg in/deep.png in/b.JPG");
  EXPECT_EQ(run.Status, 1);
  // Both copies fail for the same reason, and b.JPG is captioned.
  EXPECT_EQ(run.Err, "in/deep.jpg: " + says + "\nin/deep.png: " + says + "\n1 captioned, 2 failed\n");

  testing_support::SetUpPictureLibraries();
  TImageScrollBoxPicture working, pristine;
  testing_support::TScriptedPrompter prompter;
  TCaptionWorkflow window(working, pristine, prompter);
  // In the window the load fails, the reason is kept for UnsupportedReason, and the user is told
  // once through the prompter with a "Tried loading" message naming the file.
  EXPECT_FALSE(window.LoadAnyPic(FFolder + "/in/deep.jpg"));
  EXPECT_EQ(window.UnsupportedReason(), says);
  ASSERT_EQ(prompter.Informed.size(), 1u);
  EXPECT_EQ(prompter.Informed[0].rfind("Tried loading [" + FFolder + "/in/deep.jpg] --", 0), 0u) << prompter.Informed[0];
  EXPECT_TRUE(window.LoadAnyPic(FFolder + "/in/b.JPG"));
  // A successful load clears the reason left by the failed one.
  EXPECT_EQ(window.UnsupportedReason(), "");
}

TEST_F(Cli, AFullDiskKeepsTheOriginalsAndNamesTheCause) {
  // A real full file system: a small tmpfs, mounted in a user and mount namespace of the
  // test's own, filled up beside a copy of the photo.
  if (testing_support::RunCommand(FFolder, "unshare -rm true").Status != 0)
    GTEST_SKIP() << "no namespace to mount a file system in (unshare -rm)";
  fs::create_directories(FFolder + "/full");
  // && links the steps, so a failure before the run changes the output. dd stops with an error
  // once the disk is full, and true keeps the chain going. TAVLUME_CLI is pasted in as a string
  // literal. XDG_CONFIG_HOME points the program at a config folder under the test folder. The
  // script uses only double quotes because the whole of it is wrapped in single quotes below.
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs full && cp in/a.jpg in/b.JPG full/ &&"
      " { dd if=/dev/zero of=full/filler bs=4k 2>/dev/null; true; } &&"
      " XDG_CONFIG_HOME=\"$PWD/config\" \"" TAVLUME_CLI "\" caption --caption caption.rtf --in-place --quiet"
      " full/a.jpg full/b.JPG;"
      " echo status $?; cmp full/a.jpg in/a.jpg && cmp full/b.JPG in/b.JPG && echo unchanged; ls -A full";
  const TRun run = testing_support::RunCommand(FFolder, "unshare -rm sh -c '" + script + "'");
  // ls -A lists what is left, so a work file left behind by the failed writes would show up as an
  // extra name.
  EXPECT_EQ(run.Out, "status 1\nunchanged\na.jpg\nb.JPG\nfiller\n") << "no work file may be left behind";
  // Both pictures fail with the file system's cause, and the summary counts no successes.
  EXPECT_EQ(run.Err,
            "full/a.jpg: Stream write error: No space left on device\n"
            "full/b.JPG: Stream write error: No space left on device\n"
            "0 captioned, 2 failed\n");
}

// A JPEG cut short or with corrupt data fails in caption and convert, nothing written,
// unless --allow-damaged; --lossless follows the same rule; info says "damaged" last. A
// camera's padding bytes before a marker are no damage.
TEST_F(Cli, DamagedJpegsAreNamedInEveryCommand) {
  using namespace testing_support;
  // The damaged copies and the padded one are all derived from the same camera photo.
  const TJpegBytes photo = ReadBytes(kData + "NIKON-D100.JPG");
  WriteBytes(Path("in/cut.jpg"), CutShort(photo));
  WriteBytes(Path("in/padded.jpg"), WithExtraneousBytes(photo));
  WriteBytes(Path("in/padded-cut.jpg"), CutShort(WithExtraneousBytes(photo)));
  WriteBytes(Path("in/marker.jpg"), WithMarkerInScan(photo));
  const std::string cut = "in/cut.jpg: damaged (Premature end of JPEG file)";
  const std::string paddedCut = "in/padded-cut.jpg: damaged (Premature end of JPEG file)";
  const std::string marker = "in/marker.jpg: damaged (Corrupt JPEG data: premature end of data segment)";
  const std::string pictures = " in/cut.jpg in/padded.jpg in/padded-cut.jpg in/marker.jpg";

  // Each pass takes lossless by value, and its leading space separates it from the option before
  // it.
  for (const std::string lossless : {"", " --lossless"}) {
    // Labels any failure below with the pass it came from.
    SCOPED_TRACE(lossless);
    fs::remove_all(Path("out"));
    // With two workers the messages still appear in argument order.
    TRun run = Run("caption --caption caption.rtf --target out -q --jobs 2" + lossless + pictures);
    EXPECT_EQ(run.Status, 1);
    // padded.jpg counts as undamaged and is the one picture captioned.
    EXPECT_EQ(run.Err, cut + ": not captioned\n" + paddedCut + ": not captioned\n" + marker +
                           ": not captioned\n1 captioned, 3 failed\n");
    EXPECT_TRUE(fs::exists(Path("out/padded.jpg")));
    for (const char* name : {"cut.jpg", "padded-cut.jpg", "marker.jpg"})
      EXPECT_FALSE(fs::exists(Path("out/") + name)) << name;

    // out is not cleared, so padded.jpg is written again and the three damaged pictures join it.
    run = Run("caption --caption caption.rtf --target out -q --allow-damaged" + lossless + pictures);
    EXPECT_EQ(run.Status, 0);
    // Each damaged picture is reported as "captioned anyway" and none fails, so the status is 0.
    EXPECT_EQ(run.Err, cut + ": captioned anyway\n" + paddedCut + ": captioned anyway\n" + marker +
                           ": captioned anyway\n4 captioned, 0 failed\n");
    for (const char* name : {"cut.jpg", "padded.jpg", "padded-cut.jpg", "marker.jpg"})
      EXPECT_TRUE(fs::exists(Path("out/") + name)) << name;
  }

  TRun run = Run("info in/cut.jpg in/padded.jpg in/marker.jpg");
  // Damage is reported in the output rather than as a failure, so info exits 0.
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  // Takes the last tab-separated field of an info line.
  const auto last = [](const std::string& Line) { return Line.substr(Line.rfind('\t') + 1); };
  EXPECT_EQ(last(lines[0]), "damaged");
  EXPECT_NE(last(lines[1]), "damaged");
  EXPECT_EQ(last(lines[2]), "damaged");

  // convert follows the same rule: without --allow-damaged the damaged picture fails and nothing
  // is written.
  run = Run("convert in/cut.jpg cut.png");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, cut + ": not converted\n");
  EXPECT_FALSE(fs::exists(Path("cut.png")));
  run = Run("convert in/cut.jpg cut.png --allow-damaged");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, cut + ": converted anyway\n");
  EXPECT_TRUE(fs::exists(Path("cut.png")));
}

}  // namespace
}  // namespace tav
