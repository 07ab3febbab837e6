// One archive split over several processes, as a cluster would run it: lists of paths,
// shards of one plan, a fixed %today, no saved settings, and the reports that add up.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/tests/byte_files.h"
#include "cli/tests/cli_test_support.h"
#include "testing/damaged_jpeg.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Lines;
using testing_support::RunCommand;
using testing_support::TRun;

using CliArchive = testing_support::TCliFolderTest;

const std::string kCli = std::string("'") + TAVLUME_CLI + "'";
const char* const kToday = "--today '2026-12-12 14:03:05'";

struct TReported {
  std::string Target, Status, Message;
  int Count = 0;
};

// The lines of reports by source path (from its text or its base64 form).
std::map<std::string, TReported> Reported(const std::vector<std::string>& Reports) {
  std::map<std::string, TReported> reported;
  for (const std::string& report : Reports) {
    EXPECT_TRUE(report.empty() || report.back() == '\n');
    for (const std::string& line : Lines(report)) {
      if (line.empty()) continue;
      QJsonParseError error;
      const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
      const auto path = [&](const QString& Name) {
        return object.contains(Name) ? object[Name].toString().toStdString()
                                     : QByteArray::fromBase64(object[Name + "_base64"].toString().toLatin1()).toStdString();
      };
      EXPECT_GE(object["milliseconds"].toInt(-1), 0) << line;
      TReported& entry = reported[path("source")];
      entry.Target = path("target");
      entry.Status = object["status"].toString().toStdString();
      entry.Message = object["message"].toString().toStdString();
      ++entry.Count;
    }
  }
  return reported;
}

// Three shards run side by side by GNU parallel: together their reports are the plan,
// each picture once and in the shard its place gives it; a clash across shards fails
// where the whole plan says; the pictures equal one run's.
TEST_F(CliArchive, ShardsRunByGnuParallelAddUpToThePlan) {
  fs::create_directories(Path("in2"));
  fs::copy_file(Path("in/a.jpg"), Path("in2/a.jpg"));
  std::ofstream(Path("list.txt")) << "in\nin/c.png\nin/missing.jpg\n";
  std::ofstream(Path("today.rtf")) << "{\\rtf1\\ansi\\f0\\fs20 %name, %today\\par}";
  const std::string run = "caption --ignore-settings --caption today.rtf " + std::string(kToday) +
                          " -q --files-from list.txt in2 ";
  // The plan: in2 first, then the list's folder in name order, then its files; the i-th
  // picture is shard ((i - 1) mod 3) + 1's.
  struct TPlanned {
    std::string Target, Status, Message;
    int Shard;
  };
  const std::map<std::string, TPlanned> plan = {
      {"in2/a.jpg", {"out/a.jpg", "captioned", "", 1}},
      {"in/a.jpg", {"out/a.jpg", "failed", "same target as in2/a.jpg", 2}},
      {"in/b.JPG", {"out/b.JPG", "captioned", "", 3}},
      {"in/sub/d.jpg", {"out/d.jpg", "captioned", "", 1}},
      {"in/c.png", {"out/c.png", "captioned", "", 2}},
      {"in/missing.jpg", {"out/missing.jpg", "failed", "no such file", 3}},
  };

  const TRun parallel = RunCommand(FFolder, "parallel --will-cite -j 3 \"" + kCli + " " + run +
                                                "--target out --shard {}/3 --report report-{}.jsonl\" ::: 1 2 3");
  ASSERT_NE(parallel.Status, -1) << parallel.Err;
  EXPECT_EQ(parallel.Status, 2) << "shards 2 and 3 each have a failed picture\n" << parallel.Err;
  std::map<std::string, std::pair<TReported, int>> union_;  // with the shard that reported it
  for (int shard = 1; shard <= 3; ++shard)
    for (const auto& [source, line] : Reported({Bytes(Path("report-" + std::to_string(shard) + ".jsonl"))})) {
      EXPECT_EQ(line.Count, 1) << source;
      EXPECT_TRUE(union_.emplace(source, std::pair(line, shard)).second) << source << " in two shards";
    }
  ASSERT_EQ(union_.size(), plan.size());
  for (const auto& [source, expected] : plan) {
    const auto& [line, shard] = union_[source];
    EXPECT_EQ(line.Target, expected.Target) << source;
    EXPECT_EQ(line.Status, expected.Status) << source;
    EXPECT_EQ(line.Message, expected.Message) << source;
    EXPECT_EQ(shard, expected.Shard) << source;
  }

  // One run of the whole plan, its report on standard output.
  const TRun whole = RunCommand(FFolder, kCli + " " + run + "--target whole --report -");
  EXPECT_EQ(whole.Status, 1) << whole.Err;
  const std::map<std::string, TReported> reported = Reported({whole.Out});
  ASSERT_EQ(reported.size(), plan.size()) << whole.Out;
  for (const auto& [source, expected] : plan) {
    EXPECT_EQ(reported.at(source).Count, 1) << source;
    EXPECT_EQ(reported.at(source).Status, expected.Status) << source;
  }
  for (const char* name : {"a.jpg", "b.JPG", "d.jpg", "c.png"})
    EXPECT_EQ(Bytes(Path("out/") + name), Bytes(Path("whole/") + name)) << name;
}

// %today is the given local time wherever the machine is; every option comes from the
// arguments. Read back from the description that --describe writes.
TEST_F(CliArchive, TodayIsTheGivenTimeInEveryTimeZone) {
  std::ofstream(Path("today.txt")) << "%today";
  for (const char* zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
    const std::string out = std::string("out-") + zone[0];
    const TRun run = RunCommand(FFolder, std::string("LC_ALL=C TZ='") + zone + "' " + kCli +
                                             " caption --ignore-settings --caption today.txt --describe -q " + kToday +
                                             " --target " + out + " in/a.jpg");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(RunCommand(FFolder, "exiftool -b -XMP-dc:Description " + out + "/a.jpg").Out, "2026-12-12 14:03:05")
        << zone;
    EXPECT_EQ(Bytes(Path(out + "/a.jpg")), Bytes(Path("out-U/a.jpg"))) << zone;
  }
}

// A program folder of its own per case, so its saved settings are the test's.
std::string ProgramIn(const std::string& Folder) {
  fs::create_directories(Folder);
  fs::copy_file(TAVLUME_CLI, Folder + "/tavlume-cli");
  fs::create_directory_symlink(fs::path(TAVLUME_CLI).parent_path() / "fonts", Folder + "/fonts");
  return "'" + Folder + "/tavlume-cli' caption -q ";
}

TEST_F(CliArchive, IgnoreSettingsReadsNothingTheWindowSaved) {
  const std::string saved = ProgramIn(Path("saved"));
  std::ofstream(Path("saved/Tavlume.ini")) << "[Form1]\ncmbPlace_Text=InSide\nedtHeight_Text=50\n"
                                              "cmbJpegQuality_Text=best\n";
  std::ofstream(Path("saved/Tavlume.rtf")) << "{\\rtf1\\ansi saved caption\\par}";
  const std::string none = ProgramIn(Path("none"));

  const TRun refused = RunCommand(FFolder, saved + "--target x in/a.jpg");
  EXPECT_EQ(refused.Status, 2) << "the saved quality is read without the option";
  TRun run = RunCommand(FFolder, saved + "--ignore-settings --caption caption.rtf --target ignored in/a.jpg");
  ASSERT_EQ(run.Status, 0) << run.Err;
  run = RunCommand(FFolder, none + "--caption caption.rtf --target defaults in/a.jpg");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Bytes(Path("ignored/a.jpg")), Bytes(Path("defaults/a.jpg")));
  run = RunCommand(FFolder, saved + "--ignore-settings --target x in/a.jpg");
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("--ignore-settings needs --caption FILE"), std::string::npos) << run.Err;
}

// A NUL-separated list on standard input takes any file name; a name that is not UTF-8
// is reported in base64 and so survives.
TEST_F(CliArchive, NullSeparatedListsTakeAnyNameAndTheReportKeepsIt) {
  const std::vector<std::string> names = {"in/two\nlines.jpg", "in/Caf\xE9.jpg", "in/ \"quoted\" .jpg"};
  std::string list;
  for (const std::string& name : names) {
    fs::copy_file(Path("in/a.jpg"), Path(name));
    list += name + '\0';
  }
  std::ofstream(Path("list"), std::ios::binary) << list;
  const TRun run = RunCommand(FFolder, "cat list | " + kCli +
                                           " caption --ignore-settings --caption caption.rtf -q --target out"
                                           " --files-from - --null --report report.jsonl");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "3 captioned, 0 failed\n");
  const std::string report = Bytes(Path("report.jsonl"));
  EXPECT_NE(report.find("\"source_base64\":\"aW4vQ2Fm6S5qcGc=\""), std::string::npos) << report;
  const std::map<std::string, TReported> reported = Reported({report});
  ASSERT_EQ(reported.size(), names.size()) << report;
  for (const std::string& name : names) {
    const std::string target = "out/" + name.substr(3);
    EXPECT_EQ(reported.at(name).Target, target);
    EXPECT_EQ(reported.at(name).Status, "captioned");
    EXPECT_TRUE(fs::exists(Path(target))) << target;
  }
}

// A damaged JPEG is reported as it is said on standard error: failed without
// --allow-damaged, damaged-captioned with it, the normal and the lossless way alike.
TEST_F(CliArchive, TheReportTellsDamagedPictures) {
  using namespace testing_support;
  const TJpegBytes photo = ReadBytes(kPictures + "NIKON-D100.JPG");
  WriteBytes(Path("in/cut.jpg"), CutShort(photo));
  WriteBytes(Path("in/padded.jpg"), WithExtraneousBytes(photo));
  const std::string damaged = "damaged (Premature end of JPEG file)";
  for (const std::string lossless : {"", " --lossless"}) {
    for (const bool allowed : {false, true}) {
      SCOPED_TRACE(lossless + (allowed ? " allowed" : ""));
      fs::remove_all(Path("out"));
      const TRun run = RunCommand(FFolder, kCli + " caption --ignore-settings --caption caption.rtf -q --target out" +
                                               lossless + (allowed ? " --allow-damaged" : "") +
                                               " --report report.jsonl in/cut.jpg in/padded.jpg");
      EXPECT_EQ(run.Status, allowed ? 0 : 1) << run.Err;
      const std::map<std::string, TReported> reported = Reported({Bytes(Path("report.jsonl"))});
      ASSERT_EQ(reported.size(), 2u);
      EXPECT_EQ(reported.at("in/cut.jpg").Status, allowed ? "damaged-captioned" : "failed");
      EXPECT_EQ(reported.at("in/cut.jpg").Message, damaged + (allowed ? ": captioned anyway" : ": not captioned"));
      EXPECT_EQ(reported.at("in/padded.jpg").Status, "captioned");
      EXPECT_EQ(reported.at("in/padded.jpg").Message, "");
      EXPECT_EQ(fs::exists(Path("out/cut.jpg")), allowed);
    }
  }
}

}  // namespace
}  // namespace tav
