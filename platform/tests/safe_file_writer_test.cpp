/*
 * Tests TSafeFileWriter, which writes into a hidden work file beside the target and puts it in
 * place only on Commit. Each test gets a fresh folder from TTempFolderTest and checks through
 * Entries that no work file remains, whether the write is committed, dropped or fails.
 */
#include "platform/safe_file_writer.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_folder_test.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/work_file_watch.h"

namespace tav {
namespace {

class SafeFileWriterTest : public testing_support::TTempFolderTest {
 protected:
  SafeFileWriterTest() : TTempFolderTest("safe") {}

  // Writes through the writer's stream; WriteBuffer takes a signed 64-bit size, hence the cast.
  static void Write(TSafeFileWriter& Writer, const std::string& Text) {
    Writer.Stream().WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  }
};

TEST_F(SafeFileWriterTest, CommitReplacesTheFileAndKeepsItsPermissions) {
  const std::string file = Path("photo.JPG");
  WriteText(file, "old content that is longer");
  // The mode set here is checked again after Commit, which shows that the replacement takes the
  // old file's permissions.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  {
    TSafeFileWriter writer(file);
    Write(writer, "new");
    // While it is written the work file lies beside the target, hidden and not a ".JPG".
    const std::vector<std::string> names = Entries();
    ASSERT_EQ(names.size(), 2u);
    // The target and the work file are the only two entries, so whichever is not the target is the
    // work file.
    const std::string work = names[0] == "photo.JPG" ? names[1] : names[0];
    EXPECT_EQ(work.front(), '.');
    EXPECT_EQ(UpperCase(ExtractFileExt(work)), ".TMP");
    // Before Commit the target still holds its old, longer content, so nothing has been written
    // into it yet.
    EXPECT_EQ(ReadText(file), "old content that is longer");
    writer.Commit();
  }
  EXPECT_EQ(ReadText(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared; the file-type bits of st_mode are masked off.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"photo.JPG"});
}

TEST_F(SafeFileWriterTest, WithoutCommitTheTargetStaysAndNothingIsLeftBehind) {
  const std::string existing = Path("keep.tif");
  WriteText(existing, "original");
  {
    // Neither writer is committed: each destructor must delete its work file, leave the existing
    // file as it was and never create new.tif.
    TSafeFileWriter writer(existing);
    Write(writer, "half a pic");
  }
  {
    TSafeFileWriter writer(Path("new.tif"));
    Write(writer, "half a pic");
  }
  EXPECT_EQ(ReadText(existing), "original");
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.tif"});
}

TEST_F(SafeFileWriterTest, SymbolicLinksAreWrittenThrough) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
  WriteText(Path("real/a.jpg"), "old");
  // One link points at an existing file and one at a file that does not exist yet; both are
  // written through, so the second commit creates the missing file.
  ASSERT_EQ(::symlink("real/a.jpg", Path("link.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("real/missing.jpg", Path("dangling.jpg").c_str()), 0);
  for (const char* name : {"link.jpg", "dangling.jpg"}) {
    TSafeFileWriter writer(Path(name));
    Write(writer, "new");
    writer.Commit();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(Path("link.jpg").c_str(), &st), 0);
  // lstat does not follow the link, so this shows that the link itself was not replaced by a plain
  // file.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadText(Path("real/a.jpg")), "new");
  EXPECT_EQ(ReadText(Path("real/missing.jpg")), "new");
}

TEST_F(SafeFileWriterTest, ErrorsNameTheTarget) {
  ASSERT_EQ(::mkdir(Path("folder.jpg").c_str(), 0755), 0);
  // The reason is the system's error text, appended after the quoted name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Path("no/such/folder/x.jpg"), "No such file or directory"},
      {Path("folder.jpg"), "Is a directory"},
  };
  for (const auto& [name, reason] : cases) {
    try {
      TSafeFileWriter writer(name);
      ADD_FAILURE() << name;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". " + reason);
    }
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"folder.jpg"});
}

// Run as an ordinary user: the superuser may write any file.
void CreateAsNobody(const std::string& File) {
  // When run as root it changes group and then user to an ordinary id, exiting with 3 if either
  // fails. The group goes first because a process that has given up root can no longer change it.
  if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::exit(3);
  try {
    TSafeFileWriter writer(File);
  } catch (const EFCreateError& e) {
    // The exit code tells the parent what happened: 0 for the expected refusal, 2 for another
    // message, 1 when the writer was created.
    std::exit(e.Message() == "Cannot create file \"" + File + "\". Permission denied" ? 0 : 2);
  }
  std::exit(1);
}

TEST_F(SafeFileWriterTest, AReadOnlyFileIsNotReplaced) {
  // The folder is writable, so only the check protects the file from a rename.
  ASSERT_EQ(::chmod(FDir.c_str(), 0777), 0);
  const std::string file = Path("read-only.jpg");
  WriteText(file, "protected");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // EXPECT_EXIT runs CreateAsNobody in a child process, so the change of user does not touch this
  // test process.
  EXPECT_EXIT(CreateAsNobody(file), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadText(file), "protected");
  EXPECT_EQ(Entries(), std::vector<std::string>{"read-only.jpg"});
}

TEST_F(SafeFileWriterTest, NoReplaceKeepsAnExistingFileAlsoWhenItAppearsDuringTheWrite) {
  const std::string file = Path("photo.jpg");
  WriteText(file, "mine");
  TSafeWriteRules rules;
  rules.NoReplace = true;
  EXPECT_THROW(TSafeFileWriter(file, rules), EFileExists);
  {
    const std::string late = Path("late.jpg");
    TSafeFileWriter writer(late, rules);
    Write(writer, "new");
    WriteText(late, "someone else's");  // appears between the start and the rename
    // NoReplace is checked again at Commit, so a file that appeared meanwhile is kept and the work
    // file is dropped.
    EXPECT_THROW(writer.Commit(), EFileExists);
  }
  EXPECT_EQ(ReadText(file), "mine");
  EXPECT_EQ(ReadText(Path("late.jpg")), "someone else's");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"late.jpg", "photo.jpg"}));
  // A new name is written as usual.
  TSafeFileWriter writer(Path("new.jpg"), rules);
  Write(writer, "new");
  writer.Commit();
  EXPECT_EQ(ReadText(Path("new.jpg")), "new");
}

TEST_F(SafeFileWriterTest, KeepBackupLinksTheOriginalAndNeverReplacesABackup) {
  const std::string file = Path("photo.jpg");
  WriteText(file, "original");
  TSafeWriteRules rules;
  rules.KeepBackup = true;
  {
    TSafeFileWriter writer(file, rules);
    Write(writer, "captioned");
    writer.Commit();
  }
  EXPECT_EQ(ReadText(file), "captioned");
  // The backup is the target's name with ".orig" appended and holds the content from before the
  // first commit.
  EXPECT_EQ(ReadText(Path("photo.jpg.orig")), "original");
  {
    // A second run would lose the original: it fails and changes nothing.
    TSafeFileWriter writer(file, rules);
    Write(writer, "captioned twice");
    EXPECT_THROW(writer.Commit(), EFileExists);
  }
  EXPECT_EQ(ReadText(file), "captioned");
  EXPECT_EQ(ReadText(Path("photo.jpg.orig")), "original");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"photo.jpg", "photo.jpg.orig"}));
}

TEST_F(SafeFileWriterTest, TheModificationTimeCanBeGiven) {
  TSafeWriteRules rules;
  rules.ModificationTime = timespec{1117443600, 123456789};
  TSafeFileWriter writer(Path("dated.jpg"), rules);
  Write(writer, "x");
  writer.Commit();
  struct stat st {};
  ASSERT_EQ(::stat(Path("dated.jpg").c_str(), &st), 0);
  // Both the seconds and the nanoseconds are checked, so the time must be set at full precision.
  EXPECT_EQ(st.st_mtim.tv_sec, 1117443600);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

// The watch hears of the work file while it exists and is still empty, and hears that it
// is gone once it is renamed into place or deleted.
TEST_F(SafeFileWriterTest, TheWorkFileWatchHearsOfEachWorkFileBeforeItIsWritten) {
  struct TRecorder : TWorkFileWatch {
    std::vector<std::string> Events;
    void Created(const std::string& FileName) override {
      struct stat st {};
      const bool emptyFile = ::stat(FileName.c_str(), &st) == 0 && st.st_size == 0;
      Events.push_back(std::string(emptyFile ? "created " : "created?? ") + FileName);
    }
    void Gone(const std::string& FileName) override {
      Events.push_back((FileExists(FileName) ? "gone?? " : "gone ") + FileName);
    }
  } recorder;
  SetWorkFileWatch(&recorder);
  std::string committed, dropped;
  {
    TSafeFileWriter writer(Path("a.jpg"));
    ASSERT_EQ(recorder.Events.size(), 1u);
    // substr(8) strips the 8-character "created " prefix, leaving the work file's name.
    committed = recorder.Events[0].substr(8);
    Write(writer, "a");
    writer.Commit();
  }
  {
    TSafeFileWriter writer(Path("b.jpg"));
    dropped = recorder.Events.back().substr(8);
    Write(writer, "b");
  }
  SetWorkFileWatch(nullptr);
  // Path("") is the folder with a trailing slash, so this shows the work file lies in the target's
  // folder.
  EXPECT_EQ(ExtractFilePath(committed), Path(""));
  EXPECT_EQ(recorder.Events, (std::vector<std::string>{"created " + committed, "gone " + committed,
                                                       "created " + dropped, "gone " + dropped}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.jpg"});
}

}  // namespace
}  // namespace tav
