/*
 * Tests CreateTempFile with $TMPDIR pointed at a fresh folder. It checks which numbered name is
 * picked, that an existing file is never overwritten, and that an unusable folder fails instead of
 * searching on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

// Points $TMPDIR at a fresh folder for one test and puts the old value back.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // An unset TMPDIR is told apart from an empty one, so TearDown can unset it again rather than
    // leave it empty.
    FOld = old ? old : "";
    FHadOld = old != nullptr;
    char pattern[] = "/tmp/tavlume-tmpdir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FDir = pattern;
    ::setenv("TMPDIR", FDir.c_str(), 1);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + FDir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    if (FHadOld)
      ::setenv("TMPDIR", FOld.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string FDir;

 private:
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(TempDirTest, TakesTheSmallestFreeNumberAndAddsTheDot) {
  EXPECT_EQ(CreateTempFile("qr", "tmp"), FDir + "/qr0.tmp");
  EXPECT_EQ(CreateTempFile("qr", ".tmp"), FDir + "/qr1.tmp");
  // Prefixes are matched case-sensitively, so "Qr" starts again at 0, and an empty extension adds
  // no dot.
  EXPECT_EQ(CreateTempFile("Qr", ""), FDir + "/Qr0");
  std::remove((FDir + "/qr0.tmp").c_str());
  // The search starts from 0 each call, so a freed number is reused even though qr1.tmp exists;
  // the new file is created empty.
  EXPECT_EQ(CreateTempFile("qr", "tmp"), FDir + "/qr0.tmp");
  EXPECT_EQ(FileSizeOf(FDir + "/qr0.tmp"), 0);
}

TEST_F(TempDirTest, NeverTruncatesAnExistingFile) {
  {
    std::ofstream existing(FDir + "/qr0.tmp");
    existing << "someone else's data";
  }
  // qr0.tmp already exists, so the next free number, 1, is taken and the 19 bytes in qr0.tmp stay.
  EXPECT_EQ(CreateTempFile("qr", "tmp"), FDir + "/qr1.tmp");
  EXPECT_EQ(FileSizeOf(FDir + "/qr0.tmp"), 19);
}

TEST_F(TempDirTest, UnusableFolderFailsInsteadOfSearchingForever) {
  ::setenv("TMPDIR", (FDir + "/missing").c_str(), 1);
  try {
    CreateTempFile("qr", "tmp");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "QrMisc.CreateTempFile.GetTempPath failed");
  }
  // The root check comes after the missing-folder case, so that case runs for every user.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  ::setenv("TMPDIR", FDir.c_str(), 1);
  ASSERT_EQ(::chmod(FDir.c_str(), 0500), 0);
  EXPECT_THROW(CreateTempFile("qr", "tmp"), Exception);
  ::chmod(FDir.c_str(), 0700);
}

}  // namespace
}  // namespace tav
