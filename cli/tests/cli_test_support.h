#pragma once

// Runs programs as a user would, for the command line's tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/temp_file.h"

namespace tav::testing_support {

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs a shell command in Folder, capturing both streams.
inline TRun RunCommand(const std::string& Folder, const std::string& Command) {
  const std::string err = Folder + "/stderr.txt";
  const std::string command = "cd '" + Folder + "' && " + Command + " 2>'" + err + "'";
  TRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.Out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  run.Err.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(err);
  return run;
}

// Runs tavlume-cli with Args in Folder; its settings are those in Folder/config, not the
// user's.
inline TRun RunCli(const std::string& Folder, const std::string& Args) {
  return RunCommand(Folder, "XDG_CONFIG_HOME='" + Folder + "/config' '" + std::string(TAVLUME_CLI) + "' " + Args);
}

inline std::string Bytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The lines of Text, without their line ends.
inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < Text.size(); start = end + 1) {
    end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
  }
  return lines;
}

// The pictures come from the workflow's test data.
inline const std::string kPictures = TAVLUME_PICTURES;
inline const char* const kCliCaption =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\qc\\f0\\fs28\\b %name\\b0\\par\\fs20 Harbour\\par}";

// A folder of its own per test with caption.rtf and pictures: in/a.jpg (Exif and IPTC),
// in/b.JPG, in/c.png and in/sub/d.jpg (turned by its Exif orientation).
class TCliFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    FFolder = TempDirectory() + "/tavlume-cli-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(FFolder);
    fs::create_directories(FFolder + "/in/sub");
    std::ofstream(FFolder + "/caption.rtf") << kCliCaption;
    fs::copy_file(kPictures + "iptc-exif.jpg", FFolder + "/in/a.jpg");
    fs::copy_file(kPictures + "testimgari.jpg", FFolder + "/in/b.JPG");
    fs::copy_file(kPictures + "basn0g01.png", FFolder + "/in/c.png");
    fs::copy_file(kPictures + "exif-orientation-6.jpg", FFolder + "/in/sub/d.jpg");
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::string Path(const std::string& Name) const { return FFolder + "/" + Name; }
  TRun Run(const std::string& Args) const { return RunCli(FFolder, Args); }

  std::string FFolder;
};

}  // namespace tav::testing_support
