// The lines of a run's report, read back with Qt's JSON parser.
#include "cli/run_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/tests/cli_test_support.h"
#include "platform/temp_file.h"

namespace tav::cli {
namespace {

using testing_support::Bytes;
using testing_support::Lines;

// A parse error or a non-object counts as a failed expectation naming the line. The test then goes
// on with whatever object came back.
QJsonObject Parsed(const std::string& Line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(Line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << Line;
  EXPECT_TRUE(document.isObject()) << Line;
  return document.object();
}

// The path a line gives under Name, from its text or its base64 form.
std::string PathOf(const QJsonObject& Line, const QString& Name) {
  // A path that reads as text is stored under Name. Otherwise the line holds Name + "_base64",
  // which is decoded here back to the raw bytes.
  if (Line.contains(Name)) return Line[Name].toString().toStdString();
  return QByteArray::fromBase64(Line[Name + "_base64"].toString().toLatin1()).toStdString();
}

TEST(RunReport, EachLineIsOneJsonObjectThatKeepsAnyPath) {
  // Shows the exact layout: the fields in the order source, target, status, message, milliseconds,
  // then a newline.
  EXPECT_EQ(ReportLine("in/a.jpg", "out/a.jpg", TPictureStatus::Captioned, "", 42),
            "{\"source\":\"in/a.jpg\",\"target\":\"out/a.jpg\",\"status\":\"captioned\",\"message\":\"\","
            "\"milliseconds\":42}\n");
  // SourceText and TargetText say whether a path should appear as plain text. False means only the
  // _base64 field is expected, as for the paths holding a lone \xE9 or \xFF byte.
  const struct {
    std::string Source, Target;
    TPictureStatus Status;
    std::string Message, StatusText;
    bool SourceText, TargetText;
  } cases[] = {
      {"in/\"quoted\"\\ \xD7\xA9.jpg", "out/x.jpg", TPictureStatus::Failed, "no such file", "failed", true, true},
      {"in/Caf\xE9.jpg", "out/Caf\xE9.jpg", TPictureStatus::Skipped, "skipped: out/Caf\xE9.jpg exists", "skipped",
       false, false},
      {"in/two\nlines.jpg", "out/two\nlines.jpg", TPictureStatus::DamagedCaptioned, "damaged (Premature end of JPEG file)",
       "damaged-captioned", true, true},
      {"in/\xFF.jpg", "out/a.jpg", TPictureStatus::Captioned, "not captioned losslessly: CMYK", "captioned", false, true},
  };
  for (const auto& c : cases) {
    const std::string line = ReportLine(c.Source, c.Target, c.Status, c.Message, 7);
    // A newline inside a path must come out escaped, so the only newline is the one that ends the
    // line.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;  // one line, whatever the paths hold
    const QJsonObject object = Parsed(line);
    EXPECT_EQ(object.contains("source"), c.SourceText) << line;
    EXPECT_EQ(object.contains("target"), c.TargetText) << line;
    EXPECT_EQ(PathOf(object, "source"), c.Source);
    EXPECT_EQ(PathOf(object, "target"), c.Target);
    // The status is written in lower case with hyphens, so DamagedCaptioned becomes
    // "damaged-captioned".
    EXPECT_EQ(object["status"].toString().toStdString(), c.StatusText);
    EXPECT_EQ(object["milliseconds"].toInt(), 7);
    std::string message = c.Message;  // a broken byte in a message is shown as U+FFFD
    // Replaces only the first \xE9, which is enough because each message above holds at most one.
    if (const std::size_t at = message.find('\xE9'); at != std::string::npos) message.replace(at, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(object["message"].toString().toStdString(), message);
  }
}

// Gives each test a folder named by the process id and removes it afterwards.
class RunReportFile : public testing::Test {
 protected:
  void SetUp() override {
    FFolder = TempDirectory() + "/tavlume-run-report-" + std::to_string(::getpid());
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::string FFolder;
};

// Lines added at once from many threads stay whole, and an old report is replaced.
TEST_F(RunReportFile, LinesFromManyThreadsStayWhole) {
  const std::string file = FFolder + "/report.jsonl";
  // This earlier content must be gone: the count of exactly 1000 lines below shows the report
  // replaced the file rather than added to it.
  std::ofstream(file) << "an old report\n";
  {
    // The inner scope destroys the report before the file is read, so whatever its destructor does
    // has happened first.
    TRunReport report(file);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&report, t] {
        for (int i = 0; i < 250; ++i) {
          // 300 filler bytes make each line long, so interleaved writes would show as broken
          // lines. The "t-i" prefix makes every source unique.
          const std::string name = std::to_string(t) + "-" + std::to_string(i) + std::string(300, 'x') + ".jpg";
          report.Add("in/" + name, "out/" + name, TPictureStatus::Captioned, "", i);
        }
      });
    // Destroying the jthreads joins them, so all 1000 calls to Add are done before Error is
    // checked.
    threads.clear();
    EXPECT_EQ(report.Error(), "");
  }
  const std::string bytes = Bytes(file);
  ASSERT_EQ(bytes.back(), '\n');
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 1000u);
  std::set<std::string> sources;
  for (const std::string& line : lines) sources.insert(PathOf(Parsed(line), "source"));
  // 1000 distinct sources show that no line was lost, duplicated or merged with another.
  EXPECT_EQ(sources.size(), 1000u);
}

TEST_F(RunReportFile, FilesThatCannotBeWrittenAreSaid) {
  try {
    // A report that cannot be opened throws EUsageError at construction, giving the path and the
    // system's error text.
    TRunReport report(FFolder + "/no-such-folder/report.jsonl");
    ADD_FAILURE();
  } catch (const EUsageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write the report " + FFolder + "/no-such-folder/report.jsonl: No such file or directory");
  }
  // /dev/full opens, but every write fails for lack of space. Add does not throw; the failure is
  // kept and read through Error. The second Add shows the message stays as it was.
  TRunReport full("/dev/full");
  full.Add("in/a.jpg", "out/a.jpg", TPictureStatus::Captioned, "", 1);
  full.Add("in/b.jpg", "out/b.jpg", TPictureStatus::Captioned, "", 1);
  EXPECT_EQ(full.Error(), "cannot write the report /dev/full: No space left on device");
  // With no path, Add has no visible effect and Error stays empty.
  TRunReport none(std::nullopt);
  none.Add("in/a.jpg", "out/a.jpg", TPictureStatus::Captioned, "", 1);
  EXPECT_EQ(none.Error(), "");
}

}  // namespace
}  // namespace tav::cli
