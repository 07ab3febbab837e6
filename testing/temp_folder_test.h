#pragma once

// A test fixture with a fresh folder of its own under /tmp, removed with everything in it
// after the test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tav::testing_support {

class TTempFolderTest : public testing::Test {
 protected:
  /// Prefix names the folder (/tmp/tavlume-<Prefix>-XXXXXX) so leftovers are traceable.
  explicit TTempFolderTest(std::string Prefix) : FPrefix(std::move(Prefix)) {}

  void SetUp() override {
    std::string pattern = "/tmp/tavlume-" + FPrefix + "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    ::chmod(FDir.c_str(), 0700);  // a test may have made it read-only
    std::error_code error;
    std::filesystem::remove_all(FDir, error);
    EXPECT_FALSE(error) << error.message();
  }

  std::string Path(const std::string& Name) const { return FDir + "/" + Name; }
  /// The names in the folder, sorted, without "." and "..".
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string ReadText(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteText(const std::string& File, const std::string& Text) {
    std::ofstream(File, std::ios::binary) << Text;
  }

  std::string FDir;

 private:
  std::string FPrefix;
};

}  // namespace tav::testing_support
