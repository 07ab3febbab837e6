// Installs the build into a folder of its own and runs the installed programs as a user
// would; builds the Debian package and reads it back with dpkg-deb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/cli_test_support.h"
#include "platform/ini_file.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::RunCommand;
using testing_support::TRun;

const std::string kBuild = TAVLUME_BUILD_DIR;
// Hebrew needs the fallback font, Latin the caption font: both must be installed.
const char* const kCaption =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs28\\b %name\\b0\\par\\rtlpar \\u1513?\\u1500?\\u1493?\\u1501?\\par}";

// Every file of the fonts folder beside the built programs: what the programs load.
std::vector<std::string> BuiltFonts() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kBuild + "/bin/fonts")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Installed : public testing_support::TTempFolderTest {
 protected:
  Installed() : TTempFolderTest("install") {}

  void SetUp() override {
    TTempFolderTest::SetUp();
    const TRun install = RunCommand(FDir, "'" TAVLUME_CMAKE "' --install '" + kBuild + "' --prefix '" + FDir + "/prefix'");
    ASSERT_EQ(install.Status, 0) << install.Err;
    FPrefix = fs::canonical(FDir + "/prefix");
    fs::create_directories(Path("config/Tavlume"));
    WriteText(Path("caption.rtf"), kCaption);
    fs::copy_file(TAVLUME_PICTURES "iptc-exif.jpg", Path("photo.jpg"));
  }

  // Runs the installed tavlume-cli through its link in bin/, by default with the test's
  // settings folder; Environment is what env(1) takes before the program.
  TRun Cli(const std::string& Args, std::string Environment = "") const {
    if (Environment.empty()) Environment = "XDG_CONFIG_HOME='" + FDir + "/config'";
    return RunCommand(FDir, "env " + Environment + " '" + FPrefix + "/bin/tavlume-cli' " + Args);
  }

  std::string FPrefix;
};

TEST_F(Installed, HoldsBothProgramsEveryFontTheDesktopEntryAndTheManualPage) {
  for (const char* program : {"tavlume", "tavlume-cli"}) {
    EXPECT_EQ(fs::read_symlink(FPrefix + "/bin/" + program), std::string("../lib/tavlume/") + program);
    EXPECT_EQ(::access((FPrefix + "/lib/tavlume/" + program).c_str(), X_OK), 0) << program;
  }
  std::vector<std::string> fonts;
  for (const auto& entry : fs::directory_iterator(FPrefix + "/lib/tavlume/fonts")) fonts.push_back(entry.path().filename());
  std::sort(fonts.begin(), fonts.end());
  EXPECT_EQ(fonts, BuiltFonts());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVuSans.ttf"), fonts.end());
  for (const char* file : {"share/applications/tavlume.desktop", "share/icons/hicolor/scalable/apps/tavlume.svg",
                           "share/man/man1/tavlume-cli.1.gz", "share/doc/tavlume/copyright"})
    EXPECT_TRUE(fs::is_regular_file(FPrefix + "/" + file)) << file;
  const TRun version = Cli("--version");
  EXPECT_EQ(version.Out, "tavlume-cli 2.0.0.2\n");
}

TEST_F(Installed, CliCaptionsAsTheBuiltOneDoes) {
  const TRun installed = Cli("caption --caption caption.rtf --place inside --side top --height 0 --target installed photo.jpg");
  ASSERT_EQ(installed.Status, 0) << installed.Err;
  const TRun built = testing_support::RunCli(FDir, "caption --caption caption.rtf --place inside --side top --height 0 --target built photo.jpg");
  ASSERT_EQ(built.Status, 0) << built.Err;
  EXPECT_EQ(ReadText(Path("installed/photo.jpg")), ReadText(Path("built/photo.jpg"))) << "the same fonts drew both";
}

TEST_F(Installed, SettingsComeFromTheConfigFolderUnlessAPortableFileStandsBesideThePrograms) {
  // The window's saved caption and options in $XDG_CONFIG_HOME/Tavlume.
  WriteText(Path("config/Tavlume/Tavlume.rtf"), kCaption);
  WriteText(Path("config/Tavlume/Tavlume.ini"),
            "[Form1]\nedtHeight_Text=0\ncmbPlace_Text=InSide\ncmbVPlace_Text=Top\n");
  const TRun saved = Cli("caption --target saved photo.jpg");
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  ASSERT_EQ(testing_support::RunCli(FDir, "caption --caption caption.rtf --place inside --side top --height 0 --target given photo.jpg").Status, 0);
  EXPECT_EQ(ReadText(Path("saved/photo.jpg")), ReadText(Path("given/photo.jpg")));

  // Without $XDG_CONFIG_HOME: ~/.config/Tavlume.
  TRun run = Cli("caption --target out photo.jpg", "-u XDG_CONFIG_HOME HOME='" + FDir + "/home'");
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("saved none in " + FDir + "/home/.config/Tavlume)"), std::string::npos) << run.Err;

  // A Tavlume.ini in the programs' own folder (not the folder of the link) makes a portable copy.
  WriteText(FPrefix + "/lib/tavlume/Tavlume.ini", "[Form1]\n");
  run = Cli("caption --target out photo.jpg");
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("saved none in " + FPrefix + "/lib/tavlume)"), std::string::npos) << run.Err;
}

// Waits up to Seconds for Done; answers whether it came.
template <class TDone>
bool WaitFor(int Seconds, TDone&& Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (Done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Done();
}

// Whether the process has its own handler for Signal (the SigCgt mask of /proc/PID/status).
bool Catches(pid_t Pid, int Signal) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (Signal - 1)) & 1;
  return false;
}

TEST_F(Installed, WindowStartsOffscreenDrawsThePictureAndKeepsItsSettingsInTheConfigFolder) {
  const std::string log = Path("window.log");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (FDir + "/config").c_str(), 1);
    if (std::FILE* out = std::freopen(log.c_str(), "w", stdout)) ::dup2(::fileno(out), 2);
    const std::string program = FPrefix + "/bin/tavlume";
    const std::string photo = Path("photo.jpg");
    ::execl(program.c_str(), "tavlume", photo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  bool ended = false;
  const auto exited = [&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; };
  // The window closes on SIGTERM once its handler is there; a box left open (missing fonts,
  // a caption that cannot be drawn) would keep the program from getting that far or from
  // ending.
  const bool ready = WaitFor(120, [&] { return exited() || Catches(pid, SIGTERM); });
  ASSERT_FALSE(ended) << "ended early:\n" << ReadText(log);
  if (ready) ::kill(pid, SIGTERM);
  if (!ready || !WaitFor(120, exited)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the window program did not start or did not close:\n" << ReadText(log);
  }
  ASSERT_TRUE(WIFEXITED(status)) << ReadText(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(log);

  const TIniFile ini(Path("config/Tavlume/Tavlume.ini"));
  EXPECT_EQ(ini.ReadString("Form1\\lbFiles_Items", "Item0", ""), Path("photo.jpg"));
  EXPECT_TRUE(fs::exists(Path("config/Tavlume/Tavlume.rtf")));
  EXPECT_FALSE(fs::exists(FPrefix + "/lib/tavlume/Tavlume.ini")) << "never created beside the program";
  EXPECT_FALSE(fs::exists(FPrefix + "/lib/tavlume/Tavlume.rtf"));
}

// --- the Debian package ------------------------------------------------------------------

class Package : public testing_support::TTempFolderTest {
 protected:
  Package() : TTempFolderTest("package") {}
};

// The fields dpkg-deb prints as "Name: value" lines.
std::string Field(const std::string& Fields, const std::string& Name) {
  for (const std::string& line : Lines(Fields))
    if (line.rfind(Name + ": ", 0) == 0) return line.substr(Name.size() + 2);
  return {};
}

TEST_F(Package, HoldsTheProgramsEveryFontTheirDesktopFilesAndWhatTheyNeed) {
  const std::string architecture = Lines(RunCommand(FDir, "dpkg --print-architecture").Out).at(0);
  const TRun cpack = RunCommand(FDir, "'" TAVLUME_CPACK "' -G DEB --config '" + kBuild + "/CPackConfig.cmake' -B '" + FDir + "'");
  ASSERT_EQ(cpack.Status, 0) << cpack.Out << cpack.Err;
  const std::string deb = Path("tavlume_2.0.0.2_" + architecture + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << cpack.Out;

  // Files and links, no folders ("./usr/bin/tavlume -> ../lib/tavlume/tavlume").
  std::set<std::string> files;
  for (const std::string& line : Lines(RunCommand(FDir, "dpkg-deb --contents '" + deb + "'").Out))
    if (!line.empty() && line[0] != 'd') files.insert(line.substr(line.find(" ./") + 1));
  std::set<std::string> expected = {
      "./usr/bin/tavlume -> ../lib/tavlume/tavlume",
      "./usr/bin/tavlume-cli -> ../lib/tavlume/tavlume-cli",
      "./usr/lib/tavlume/tavlume",
      "./usr/lib/tavlume/tavlume-cli",
      "./usr/share/applications/tavlume.desktop",
      "./usr/share/icons/hicolor/scalable/apps/tavlume.svg",
      "./usr/share/man/man1/tavlume-cli.1.gz",
      "./usr/share/doc/tavlume/copyright",
  };
  for (const std::string& font : BuiltFonts()) expected.insert("./usr/lib/tavlume/fonts/" + font);
  EXPECT_EQ(files, expected);

  const std::string fields = RunCommand(FDir, "dpkg-deb --field '" + deb + "'").Out;
  EXPECT_EQ(Field(fields, "Package"), "tavlume");
  EXPECT_EQ(Field(fields, "Version"), "2.0.0.2");
  EXPECT_EQ(Field(fields, "Architecture"), architecture);
  // Depends: "libc6 (>= 2.34), libexiv2-27 (>= 0.27.5), ...": FreeImage, libheif and libjxl
  // (opened at run time) named by hand, the rest found by dpkg-shlibdeps in the programs.
  std::set<std::string> depends;
  const std::string list = Field(fields, "Depends");
  for (std::size_t start = 0, end; start < list.size(); start = end + 2) {
    end = std::min(list.find(", ", start), list.size());
    const std::string entry = list.substr(start, end - start);
    depends.insert(entry.substr(0, entry.find(' ')));
  }
  for (const char* package : {"libfreeimage3", "libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                              "libheif1", "libwebp7", "libjxl0.7", "libraw20", "liblcms2-2"})
    EXPECT_EQ(depends.count(package), 1u) << package << " missing from " << list;
  EXPECT_TRUE(std::any_of(depends.begin(), depends.end(), [](const std::string& p) { return p.rfind("libexiv2-", 0) == 0; }))
      << list;

  const TRun page = RunCommand(FDir, "dpkg-deb --fsys-tarfile '" + deb + "' | tar -xO ./usr/share/man/man1/tavlume-cli.1.gz | gzip -dc");
  EXPECT_EQ(Lines(page.Out).at(0), ".TH TAVLUME-CLI 1 \"\" \"Tavlume 2.0.0.2\" \"User Commands\"");
}

}  // namespace
}  // namespace tav
