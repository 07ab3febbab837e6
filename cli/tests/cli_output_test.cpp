// The caption command's output choices, seen from outside: what is written, skipped,
// kept and described, read back with exiftool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/tests/cli_test_support.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Lines;
using testing_support::RunCommand;
using testing_support::TRun;

using CliOutput = testing_support::TCliFolderTest;

// Lists every path below Folder, files and folders alike, sorted so that two listings compare
// equal whatever order the directory iterator yields them in.
std::vector<std::string> FolderTree(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(Folder)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A failed stat is recorded as a test failure naming the file, yet the zero-filled struct is still
// returned, so the caller's own comparison fails too instead of reading uninitialised fields.
struct stat Stat(const std::string& File) {
  struct stat info {};
  EXPECT_EQ(::stat(File.c_str(), &info), 0) << File;
  return info;
}

TEST_F(CliOutput, DryRunPrintsThePlanAndWritesNothing) {
  // Taken before both dry runs, so the single check further down covers them together.
  const std::vector<std::string> before = FolderTree(FFolder);
  const std::string original = Bytes(Path("in/a.jpg"));
  TRun run = Run("caption --caption caption.rtf --target out/new --dry-run in in/c.png");
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The folder search of in gives a.jpg, b.JPG and sub/d.jpg, with d.jpg written flat into the
  // target rather than under a sub folder; c.png follows from its own argument.
  EXPECT_EQ(run.Out,
            "in/a.jpg -> out/new/a.jpg\n"
            "in/b.JPG -> out/new/b.JPG\n"
            "in/sub/d.jpg -> out/new/d.jpg\n"
            "in/c.png -> out/new/c.png\n");
  run = Run("caption --caption caption.rtf --in-place --backup --dry-run in/a.jpg");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "in/a.jpg -> in/a.jpg\n");
  // The sorted listing is unchanged, so neither out/new nor an a.jpg.orig backup was created.
  EXPECT_EQ(FolderTree(FFolder), before);  // not even the target folder
  EXPECT_EQ(Bytes(Path("in/a.jpg")), original);
  // A usage error stays one.
  EXPECT_EQ(Run("caption --caption caption.rtf --dry-run in").Status, 2);
}

TEST_F(CliOutput, NoClobberKeepsExistingTargetsAndCountsThemAsSkipped) {
  fs::create_directories(Path("out"));
  std::ofstream(Path("out/a.jpg")) << "mine";
  // Each pass runs once on the normal path and once with --lossless; the empty string appends
  // nothing.
  for (const char* lossless : {"", " --lossless"}) {
    const TRun run = Run(std::string("caption --caption caption.rtf --target out --no-clobber -q") + lossless + " in");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Bytes(Path("out/a.jpg")), "mine");
    EXPECT_NE(run.Err.find("in/a.jpg: skipped: out/a.jpg exists\n"), std::string::npos) << run.Err;
    // *lossless tests the first character, so only the second pass expects the lossless summary.
    // First pass: a.jpg is skipped and b.JPG and d.jpg are written, giving 2 and 1; second pass:
    // those two outputs now exist as well, so all 3 are skipped.
    const std::string summary = *lossless ? "0 captioned, 3 skipped, 0 failed\n" : "2 captioned, 1 skipped, 0 failed\n";
    // The summary is the last line of stderr, so only its tail is compared.
    EXPECT_EQ(run.Err.substr(run.Err.size() - summary.size()), summary) << run.Err;
  }
  // Written by the first pass and then kept by the second.
  EXPECT_FALSE(Bytes(Path("out/b.JPG")).empty());
  // The plan says what would be skipped.
  const TRun plan = Run("caption --caption caption.rtf --target out --no-clobber --dry-run in/a.jpg in/c.png");
  // A skipped picture is left out of the plan on stdout and named on stderr instead.
  EXPECT_EQ(plan.Out, "in/c.png -> out/c.png\n");
  EXPECT_NE(plan.Err.find("in/a.jpg: skipped: out/a.jpg exists"), std::string::npos) << plan.Err;
}

TEST_F(CliOutput, BackupKeepsTheOriginalAsAHardLinkAndNeverReplacesIt) {
  const std::string original = Bytes(Path("in/a.jpg"));
  // The inode shows below whether the backup is the very same file rather than a copy of it.
  const ino_t inode = Stat(Path("in/a.jpg")).st_ino;
  TRun run = Run("caption --caption caption.rtf --in-place --backup -q in/a.jpg");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Bytes(Path("in/a.jpg.orig")), original);
  EXPECT_EQ(Stat(Path("in/a.jpg.orig")).st_ino, inode);  // the very file, not a copy
  const std::string captioned = Bytes(Path("in/a.jpg"));
  EXPECT_NE(captioned, original);

  // Again: the backup would be lost, so the picture fails and nothing changes.
  run = Run("caption --caption caption.rtf --in-place --backup -q in/a.jpg in/b.JPG");
  // Exit status 1 means at least one picture failed; usage errors give 2.
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("in/a.jpg: Cannot keep \"in/a.jpg\" as \"in/a.jpg.orig\": that file exists\n"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(Bytes(Path("in/a.jpg")), captioned);
  EXPECT_EQ(Bytes(Path("in/a.jpg.orig")), original);
  EXPECT_TRUE(fs::exists(Path("in/b.JPG.orig")));
  // Backups are never taken for pictures by a folder search.
  EXPECT_EQ(Lines(Run("caption --caption caption.rtf --target x --dry-run in").Out).size(), 3u);
}

TEST_F(CliOutput, KeepTimeGivesEachOutputItsSourcesTime) {
  // utimbuf holds the access and modification times in seconds since the epoch; both get the same
  // fixed value.
  const utimbuf taken{1117443600, 1117443600};
  ASSERT_EQ(::utime(Path("in/a.jpg").c_str(), &taken), 0);
  ASSERT_EQ(::utime(Path("in/c.png").c_str(), &taken), 0);
  ASSERT_EQ(Run("caption --caption caption.rtf --target out --keep-time -q in/a.jpg in/c.png").Status, 0);
  EXPECT_EQ(Stat(Path("out/a.jpg")).st_mtime, 1117443600);
  EXPECT_EQ(Stat(Path("out/c.png")).st_mtime, 1117443600);
  ASSERT_EQ(Run("caption --caption caption.rtf --target plain -q in/a.jpg").Status, 0);
  // Without --keep-time the output gets the time it was written, later than the fixed one.
  EXPECT_GT(Stat(Path("plain/a.jpg")).st_mtime, 1117443600);
}

// exiftool's reading of File: "[Group] Tag : value" lines of the groups asked for.
std::vector<std::string> ExifTool(const std::string& Folder, const std::string& Options, const std::string& File) {
  // -s prints tag names, -G1 the specific group in brackets, -a keeps duplicate tags and -n
  // numeric values; the file name is single-quoted for the shell. The lines are sorted so
  // comparisons ignore exiftool's output order.
  const TRun run = RunCommand(Folder, "exiftool -s -G1 -a -n " + Options + " '" + File + "'");
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> lines = Lines(run.Out);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Lines of Lines whose tag and "[group]" are none of Names.
std::vector<std::string> Without(std::vector<std::string> Lines, const std::set<std::string>& Names) {
  Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                             [&](const std::string& Line) {
                               // Index just past the closing bracket; a line with no ']' gets npos
                               // + 1, which wraps to 0, so its group is empty and its first word
                               // is taken as the tag.
                               const std::size_t groupEnd = Line.find(']') + 1;
                               const std::size_t tag = Line.find_first_not_of(' ', groupEnd);
                               // A line is dropped if either its "[group]" or its tag is named.
                               // For example, "[IFD1] ThumbnailLength : 5" goes because of its
                               // group, and "[ExifIFD] ExifImageWidth : 640" because of its tag.
                               return Names.count(Line.substr(0, groupEnd)) > 0 ||
                                      Names.count(Line.substr(tag, Line.find(' ', tag) - tag)) > 0;
                             }),
              Lines.end());
  return Lines;
}

TEST_F(CliOutput, EveryMetadataBlockIsCarriedOver) {
  // A photo with Exif, IPTC, XMP and an ICC profile, given ratings and keywords.
  fs::copy_file(testing_support::kPictures + "NIKON-D100.JPG", Path("in/n.jpg"));
  // Adds an XMP rating, two XMP subjects and an IPTC keyword, so that these blocks hold values to
  // carry over.
  ASSERT_EQ(RunCommand(FFolder, "exiftool -q -overwrite_original -XMP-xmp:Rating=4 -XMP-dc:Subject=harbour "
                                "-XMP-dc:Subject=boats -IPTC:Keywords=harbour in/n.jpg").Status, 0);
  // What captioning changes: sizes, the Exif preview (IFD1), and the XMP writer's name.
  const std::set<std::string> changed = {"ExifImageWidth", "ExifImageHeight", "[IFD1]", "XMPToolkit"};
  const std::string blocks = "-XMP:all -IPTC:all -EXIF:all -ICC_Profile:all";
  const std::vector<std::string> source = Without(ExifTool(FFolder, blocks, "in/n.jpg"), changed);
  // Keeps an empty or failed reading from passing the comparison trivially.
  ASSERT_GT(source.size(), 100u);
  for (const char* lossless : {"", "--lossless"}) {
    const TRun run = Run(std::string("caption --caption caption.rtf --target out -q ") + lossless + " in/n.jpg");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Without(ExifTool(FFolder, blocks, "out/n.jpg"), changed), source) << lossless;
    // The ICC profile is also compared as raw bytes, not only through its decoded tags.
    EXPECT_EQ(Lines(RunCommand(FFolder, "exiftool -b -ICC_Profile out/n.jpg").Out),
              Lines(RunCommand(FFolder, "exiftool -b -ICC_Profile in/n.jpg").Out));
    // The sizes are the captioned picture's, in Exif and XMP alike.
    const std::vector<std::string> sizes = ExifTool(FFolder, "-ExifImageWidth -ExifImageHeight -ImageHeight", "out/n.jpg");
    // Sorted, the two Exif lines come before the [File] line and the two XMP lines after it, so
    // five lines are expected and index 2 holds the file's own height.
    ASSERT_EQ(sizes.size(), 5u) << ::testing::PrintToString(sizes);
    const std::string height = sizes[2].substr(sizes[2].rfind(' ') + 1);  // [File] ImageHeight
    // The captioned height must differ from 266, so the band changed the picture's size.
    EXPECT_NE(height, "266");
    for (const std::string& line : sizes)
      EXPECT_TRUE(line.find("Height") == std::string::npos || line.substr(line.rfind(' ') + 1) == height) << line;
  }
}

TEST_F(CliOutput, ATurnedPhotosXmpSaysItIsUpright) {
  // The # asks exiftool to write the numeric value 6 rather than a name.
  ASSERT_EQ(RunCommand(FFolder, "exiftool -q -overwrite_original -XMP-tiff:Orientation#=6 in/sub/d.jpg").Status, 0);
  ASSERT_EQ(Run("caption --caption caption.rtf --target out -q in/sub/d.jpg").Status, 0);
  const std::vector<std::string> orientation = ExifTool(FFolder, "-Orientation", "out/d.jpg");
  // Two Orientation tags are read, and with -n each must end in 1, the upright value, so the
  // output no longer asks a viewer to turn it.
  ASSERT_EQ(orientation.size(), 2u) << ::testing::PrintToString(orientation);
  for (const std::string& line : orientation) EXPECT_EQ(line.back(), '1') << line;
}

TEST_F(CliOutput, DescribeWritesTheCaptionIntoEveryDescriptionAlike) {
  const struct {
    const char* Caption;
    const char* Text;
    bool Ascii;
  } cases[] = {
      {"{\\rtf1\\ansi %name\\par taken %taken\\par}", "a\ntaken 2006-07-08 21:14:45", true},
      {"{\\rtf1\\ansi\\rtlpar \\u1513?\\u1500?\\u1493?\\u1501? %name\\par}", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D a", false},
  };
  for (const auto& c : cases) {
    std::ofstream(Path("described.rtf")) << c.Caption;
    // Each caption is tried on a JPEG and on a TIFF, both made from a.jpg by convert.
    for (const char* target : {"out/a.jpg", "out/a.tif"}) {
      // The folder is emptied so that convert writes a fresh target for every case.
      fs::remove_all(Path("out"));
      fs::create_directories(Path("out"));
      ASSERT_EQ(RunCommand(FFolder, std::string("'") + TAVLUME_CLI + "' convert in/a.jpg " + target).Status, 0);
      const TRun run = Run(std::string("caption --caption described.rtf --describe --in-place -q ") + target);
      ASSERT_EQ(run.Status, 0) << run.Err;
      const auto read = [&](const char* Tag) {
        return RunCommand(FFolder, std::string("exiftool -b -") + Tag + " " + target).Out;
      };
      EXPECT_EQ(read("XMP-dc:Description"), c.Text) << target;
      EXPECT_EQ(read("IPTC:Caption-Abstract"), c.Text) << target;
      // ESC % G is the IPTC record's declaration that its text is UTF-8.
      EXPECT_EQ(read("IPTC:CodedCharacterSet"), "\x1b%G") << target;
      // Exif's ImageDescription gets the caption only when it is ASCII; otherwise it stays empty
      // while XMP and IPTC still get the text.
      EXPECT_EQ(read("EXIF:ImageDescription"), c.Ascii ? c.Text : "") << target;
    }
  }
}

TEST_F(CliOutput, MetadataPlaceholdersAreFilledAlikeOnBothPaths) {
  // A plain-text caption, as a user writes one in an editor.
  std::ofstream(Path("shot.txt")) << "%Camera, %lens|%gps|%[Exif.No.Such]\n%exposure\n"
                                     "%[Iptc.Application2.City]: %[iptc.application2.keywords]\n";
  // The empty string and "--lossless " choose the two paths; the trailing space keeps the next
  // argument apart.
  for (const char* path : {"", "--lossless "}) {
    fs::remove_all(Path("out"));
    const TRun run = Run(std::string("caption --caption shot.txt --describe --target out -q ") + path + "in/a.jpg");
    ASSERT_EQ(run.Status, 0) << run.Err;
    // stderr holds only the summary, with no notice that the picture took a different path.
    EXPECT_EQ(run.Err, "1 captioned, 0 failed\n") << path;  // no notice: the lossless path took it
    // Placeholders with no value in the photo, such as %lens, %gps and an unknown Exif key, become
    // empty text while their separators stay; IPTC keywords are joined with ", ".
    EXPECT_EQ(RunCommand(FFolder, "exiftool -b -XMP-dc:Description out/a.jpg").Out,
              "Nokia N70-1, ||\n1/135 s  f/3.2  ISO 125  4.5 mm\n"
              "Budapest: HvK, 2006, summer, July, holiday, Hungary, Budapest")
        << path;
  }
}

}  // namespace
}  // namespace tav
