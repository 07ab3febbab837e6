// The workers of tavlume-cli: a picture whose worker crashes, hangs or is killed fails
// alone, its unfinished file is removed, and a stopped run says what it did not start.
// The tests' copy of the program (TAVLUME_CLI_TEST) crashes or hangs on a named picture.
// Timeouts leave room for a sanitizer build on a busy machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/cli_test_support.h"
#include "cli/worker_protocol.h"

// The environment of this process, handed to posix_spawn so the background run sees the same
// variables.
extern char** environ;

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Lines;
using testing_support::RunCommand;
using testing_support::TRun;

// The path of the tests' copy of the program, fixed when the tests are built.
const std::string kTestCli = TAVLUME_CLI_TEST;

// in/a.jpg, in/b.JPG, in/c.png and in/sub/d.jpg, captioned in this order.
class Workers : public testing_support::TCliFolderTest {
 protected:
  // Runs the tests' copy with TAVLUME_TEST_WORKER=Hook and the settings in FFolder/config,
  // as RunCli runs the program.
  TRun RunWithHook(const std::string& Hook, const std::string& Args) const {
    // Each value is wrapped in single quotes for the shell, so a folder path with spaces stays one
    // word.
    return RunCommand(FFolder, "XDG_CONFIG_HOME='" + FFolder + "/config' TAVLUME_TEST_WORKER='" + Hook + "' '" +
                                   kTestCli + "' " + Args);
  }
  // Hidden work files ("*.tmp") left anywhere in the folder.
  std::vector<std::string> WorkFiles() const {
    // Collects every file with the .tmp extension under the folder, including files this run did
    // not make.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(FFolder))
      if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
  }
};

// Starts the tests' copy in the background; Wait gives its exit status and standard error.
class TBackgroundRun {
 public:
  // sh changes to Folder and sets the config folder, the hook, and TAVLUME_TEST_MARK, whose file
  // WaitForHang watches for. exec replaces the shell, so FPid is the program itself; kill and the
  // parent match in Workers depend on that. Standard error goes to stderr.txt for Wait.
  TBackgroundRun(const std::string& Folder, const std::string& Hook, const std::string& Args)
      : FFolder(Folder) {
    const std::string command = "cd '" + Folder + "' && XDG_CONFIG_HOME='" + Folder +
                                "/config' TAVLUME_TEST_WORKER='" + Hook +
                                "' TAVLUME_TEST_MARK='" + Folder + "/hanging' exec '" + kTestCli + "' " +
                                Args + " 2>'" + Folder + "/stderr.txt' >/dev/null";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    // posix_spawn returns its error number instead of setting errno, so 0 means the shell started.
    EXPECT_EQ(::posix_spawn(&FPid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  // A run never waited for is killed and reaped, so it does not outlive the test. Wait sets FPid
  // to -1, which skips this.
  ~TBackgroundRun() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  pid_t Pid() const { return FPid; }
  // True once a worker has said it hangs (within 30 s).
  bool WaitForHang() const {
    // 3000 checks 10 ms apart give the 30 s limit.
    for (int i = 0; i < 3000; ++i) {
      if (fs::exists(FFolder + "/hanging")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The program's worker processes.
  std::vector<pid_t> Workers() const {
    std::vector<pid_t> workers;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      // Only the entries of /proc whose names are all digits are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // pid (comm) state ppid ...: the name may hold spaces, the last ')' ends it.
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      // Only direct children of the program count.
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == FPid)
        workers.push_back(std::stoi(name));
    }
    return workers;
  }
  TRun Wait() {
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    TRun run;
    // A run ended by a signal gives -1, so comparisons with 1, 130 or 143 fail in that case.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = Bytes(FFolder + "/stderr.txt");
    return run;
  }

 private:
  std::string FFolder;
  pid_t FPid = -1;
};

// Every case expects exit status 1, exactly two lines of standard error, a report with four
// entries, and the three other outputs present.
TEST_F(Workers, APictureWhoseWorkerCrashesOrHangsFailsAloneAndTheRestIsCaptioned) {
  const struct {
    const char* Hook;
    const char* Options;
    const char* Says;
  } cases[] = {
      {"crash:b.JPG", "--jobs 1",
       "in/b.JPG: the worker ended by signal 11 while reading this picture; nothing was written"},
      {"crash:b.JPG", "--jobs 2",
       "in/b.JPG: the worker ended by signal 11 while reading this picture; nothing was written"},
      {"hang:b.JPG", "--jobs 1 --timeout 4", "in/b.JPG: gave up after 4 s; nothing was written"},
      {"hang:b.JPG", "--jobs 3 --timeout 4", "in/b.JPG: gave up after 4 s; nothing was written"},
      // Killed while its work file exists: exactly that file is removed.
      {"hang-writing:b.JPG", "--jobs 2 --timeout 4", "in/b.JPG: gave up after 4 s; nothing was written"},
  };
  // Another program's work file beside the targets is never touched.
  fs::create_directories(Path("out"));
  // A .tmp file the program did not make, created once before all the cases. After each case
  // WorkFiles must return exactly this one.
  const std::string foreign = Path("out/.b.JPG.0123456789abcdef.tmp");
  std::ofstream(foreign) << "not ours";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Hook) + " " + c.Options);
    // Removes the previous case's outputs so each case starts without them. b.JPG must never
    // appear.
    for (const char* name : {"a.jpg", "b.JPG", "c.png", "d.jpg"})
      fs::remove(Path(std::string("out/") + name));
    const TRun run = RunWithHook(c.Hook, std::string("caption --quiet --caption caption.rtf --target out ") +
                                             c.Options + " --report report.jsonl in/a.jpg in/b.JPG in/c.png in/sub/d.jpg");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Lines(run.Err), (std::vector<std::string>{c.Says, "3 captioned, 1 failed"}));
    // The program writes the lost picture's report line too, timed from when it was handed out.
    std::map<std::string, QJsonObject> report;
    for (const std::string& line : Lines(Bytes(Path("report.jsonl")))) {
      const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      report[object["source"].toString().toStdString()] = object;
    }
    ASSERT_EQ(report.size(), 4u);
    for (const char* name : {"in/a.jpg", "in/c.png", "in/sub/d.jpg"})
      EXPECT_EQ(report[name]["status"].toString(), "captioned") << name;
    EXPECT_EQ(report["in/b.JPG"]["status"].toString(), "failed");
    // The report's message is the standard error line without its "in/b.JPG: " prefix, which is 10
    // characters long.
    EXPECT_EQ(report["in/b.JPG"]["message"].toString().toStdString(), std::string(c.Says).substr(10));
    // For the hang cases the time runs from when the job was handed out, so it is at least the 4 s
    // timeout.
    if (std::string(c.Hook).rfind("hang", 0) == 0) EXPECT_GE(report["in/b.JPG"]["milliseconds"].toInt(), 4000);
    for (const char* name : {"a.jpg", "c.png", "d.jpg"})
      EXPECT_TRUE(fs::exists(Path(std::string("out/") + name))) << name;
    EXPECT_FALSE(fs::exists(Path("out/b.JPG")));
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{foreign});
  }
}

// The plain run takes the whole folder. The hung run names the same four pictures and uses two
// workers, so the other worker keeps working while c.png hangs.
TEST_F(Workers, TheOutputsOfARunWithAHungPictureAreThoseOfAPlainRun) {
  const TRun plain = RunWithHook("", "caption --quiet --caption caption.rtf --target plain in");
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  const TRun hung = RunWithHook("hang:c.png",
                                "caption --quiet --caption caption.rtf --target hung --timeout 4 --jobs 2 "
                                "in/a.jpg in/b.JPG in/c.png in/sub/d.jpg");
  // Even though the run failed, each of the other three outputs must match the plain run's bytes.
  ASSERT_EQ(hung.Status, 1) << hung.Err;
  for (const char* name : {"a.jpg", "b.JPG", "d.jpg"})
    EXPECT_EQ(Bytes(Path(std::string("hung/") + name)), Bytes(Path(std::string("plain/") + name))) << name;
}

// Here the test kills the worker with SIGSEGV, not the timeout. The program must report it just as
// it reports a crash: signal 11.
TEST_F(Workers, AWorkerKilledFromOutsideCostsOnlyItsPicture) {
  TBackgroundRun run(
      FFolder, "hang:b.JPG",
      "caption --quiet --caption caption.rtf --target out --jobs 1 in/a.jpg in/b.JPG in/c.png in/sub/d.jpg");
  // An ASSERT, so a worker that never reports hanging stops the test here, before any process is
  // killed.
  ASSERT_TRUE(run.WaitForHang());
  const std::vector<pid_t> workers = run.Workers();
  // With --jobs 1, exactly one worker must be a child of the program while b.JPG hangs.
  ASSERT_EQ(workers.size(), 1u);
  ::kill(workers[0], SIGSEGV);
  const TRun result = run.Wait();
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(Lines(result.Err),
            (std::vector<std::string>{
                "in/b.JPG: the worker ended by signal 11 while reading this picture; nothing was written",
                "3 captioned, 1 failed"}));
  for (const char* name : {"a.jpg", "c.png", "d.jpg"})
    EXPECT_TRUE(fs::exists(Path(std::string("out/") + name))) << name;
}

// A file that makes the imaging library itself read far past its Exif segment (kept beside
// its tests, never replayed by a fuzzer): whether the worker survives it (heap layout) or
// ends by a signal (a sanitizer build), that picture alone is at stake and the batch goes on.
TEST_F(Workers, AFileThatCrashesTheImagingLibraryCostsAtMostItsPicture) {
  // TAVLUME_CRASHERS is a folder prefix fixed when the tests are built. The file is copied among
  // the pictures in "in".
  fs::copy_file(TAVLUME_CRASHERS "jpeg-exif-ifd-past-segment.jpg", Path("in/exif.jpg"));
  const TRun run = testing_support::RunCli(
      FFolder, "caption --quiet --caption caption.rtf --target out --jobs 1 in/exif.jpg in/a.jpg in/sub/d.jpg");
  const std::vector<std::string> lines = Lines(run.Err);
  ASSERT_FALSE(lines.empty()) << run.Err;
  // Two outcomes are accepted: all three pictures captioned, or exif.jpg alone failing by any
  // signal, with the other two still captioned.
  if (run.Status == 0) {
    EXPECT_EQ(lines, std::vector<std::string>{"3 captioned, 0 failed"});
  } else {
    EXPECT_EQ(run.Status, 1) << run.Err;
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    EXPECT_EQ(lines[0].rfind("in/exif.jpg: the worker ended by signal ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "2 captioned, 1 failed");
  }
  for (const char* name : {"a.jpg", "d.jpg"}) EXPECT_TRUE(fs::exists(Path(std::string("out/") + name))) << name;
  // In either outcome, no .tmp file may be left behind.
  EXPECT_TRUE(WorkFiles().empty());
}

// A run stopped by SIGINT or SIGTERM must exit with 128 plus the signal number, that is 130 or
// 143.
TEST_F(Workers, AStoppedRunEndsItsWorkersRemovesTheirFilesAndCountsWhatItDidNotStart) {
  const struct {
    int Signal;
    int Status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signal);
    // Clears the previous case's outputs and hang marker, so WaitForHang waits for this run's own
    // worker.
    fs::remove_all(Path("out"));
    fs::remove(Path("hanging"));
    TBackgroundRun run(FFolder, "hang-writing:b.JPG",
                       "caption --quiet --caption caption.rtf --target out --jobs 1 in/a.jpg in/b.JPG "
                       "in/c.png in/sub/d.jpg");
    ASSERT_TRUE(run.WaitForHang());
    const std::vector<pid_t> workers = run.Workers();
    ASSERT_EQ(workers.size(), 1u);
    // "hang-writing" hangs after b.JPG's work file exists, so exactly one .tmp file is there
    // before the signal.
    ASSERT_EQ(WorkFiles().size(), 1u);
    ::kill(run.Pid(), c.Signal);
    const TRun result = run.Wait();
    EXPECT_EQ(result.Status, c.Status);
    // a.jpg was finished before the hang. b.JPG, still in progress, counts as not started along
    // with c.png and d.jpg, and none of them counts as failed.
    EXPECT_EQ(Lines(result.Err), (std::vector<std::string>{"1 captioned, 0 failed, 3 not started"}));
    EXPECT_TRUE(fs::exists(Path("out/a.jpg")));
    EXPECT_FALSE(fs::exists(Path("out/b.JPG")));
    EXPECT_TRUE(WorkFiles().empty());
    // kill with signal 0 only tests whether the process exists. A nonzero result means the
    // worker's pid is gone.
    EXPECT_NE(::kill(workers[0], 0), 0) << "the worker still runs";
  }
}

TEST_F(Workers, InfoAndConvertReadInAWorkerToo) {
  // info writes one tab-separated line per picture to standard output. The crashed b.JPG gives
  // only a line on standard error, and the exit status becomes 1.
  const TRun info = RunWithHook("crash:b.JPG", "info in/a.jpg in/b.JPG in/c.png");
  EXPECT_EQ(info.Status, 1);
  const std::vector<std::string> lines = Lines(info.Out);
  ASSERT_EQ(lines.size(), 2u) << info.Out;
  EXPECT_EQ(lines[0].rfind("in/a.jpg\tTJpegGraphic\t", 0), 0u);
  EXPECT_EQ(lines[1].rfind("in/c.png\t", 0), 0u);
  EXPECT_EQ(info.Err,
            "in/b.JPG: the worker ended by signal 11 while reading this picture; nothing was written\n");

  // convert on a picture that hangs must time out and leave no output file.
  const TRun convert = RunWithHook("hang:a.jpg", "convert in/a.jpg out.png --timeout 4");
  EXPECT_EQ(convert.Status, 1);
  EXPECT_EQ(convert.Err, "in/a.jpg: gave up after 4 s; nothing was written\n");
  EXPECT_FALSE(fs::exists(Path("out.png")));
  // The hook names a picture absent from the command, so it never fires and convert must succeed.
  const TRun converted = RunWithHook("hang:other.jpg", "convert in/a.jpg out.png --timeout 4");
  EXPECT_EQ(converted.Status, 0) << converted.Err;
  EXPECT_TRUE(fs::exists(Path("out.png")));
}

// The two encoded messages are fed one byte at a time, and Next is drained after each byte. Each
// message must come out once, whole and in order, and the NUL inside a field of the first must
// survive.
TEST(WorkerProtocol, FramesSurviveAnySplitAndNonsenseIsRefused) {
  const cli::TMessage first{"result", "failed", std::string("a\0b", 3), "", "notice"};
  const cli::TMessage second{"ready"};
  const std::string bytes = cli::EncodeMessage(first) + cli::EncodeMessage(second);
  cli::TFrameReader reader;
  std::vector<cli::TMessage> read;
  for (char byte : bytes) {
    reader.Append(&byte, 1);
    while (auto message = reader.Next()) read.push_back(*message);
  }
  EXPECT_EQ(read, (std::vector<cli::TMessage>{first, second}));
  const cli::TJobResult result =
      cli::ParseResult(cli::ResultMessage({"skipped", "why", {"n1", "n2"}, "out", "Premature end of JPEG file", 1234}));
  EXPECT_EQ(result.Status, "skipped");
  EXPECT_EQ(result.Notices, (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(result.Output, "out");
  EXPECT_EQ(result.Damage, "Premature end of JPEG file");
  EXPECT_EQ(result.Milliseconds, 1234);
  // The milliseconds field "12x" is not a whole number, so ParseResult must refuse the message.
  EXPECT_THROW(cli::ParseResult({"result", "done", "", "", "", "12x"}), cli::EBadFrame);

  cli::TFrameReader huge;
  // Four 0xFF bytes, read as a length, give a frame larger than the reader accepts.
  const char tooLarge[] = {'\xff', '\xff', '\xff', '\xff'};
  huge.Append(tooLarge, sizeof tooLarge);
  EXPECT_THROW(huge.Next(), cli::EBadFrame);
  cli::TFrameReader overrun;
  // The outer length of 8 covers exactly the next 8 bytes. Inside them, a length of 9 is followed
  // by only 4 bytes, so reading runs past the frame and must be refused.
  const std::string lying = std::string("\x08\0\0\0", 4) + std::string("\x09\0\0\0", 4) + "abcd";
  overrun.Append(lying.data(), lying.size());
  EXPECT_THROW(overrun.Next(), cli::EBadFrame);
}

}  // namespace
}  // namespace tav
