#include "platform/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/work_file_watch.h"

namespace tav {

namespace {

// As many links as the kernel follows before it gives ELOOP.
constexpr int kMaxLinks = 40;
constexpr int kMaxWorkNameTries = 100;
// Keeps the work file's name within NAME_MAX however long the target's name is.
constexpr std::size_t kMaxNameStem = 100;

[[noreturn]] void RaiseCreateError(const std::string& FileName, int ErrorCode) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName, SysErrorMessage(ErrorCode)));
}

[[noreturn]] void RaiseExists(const std::string& FileName) {
  throw EFileExists(Format("Cannot create file \"%s\". %s", FileName, SysErrorMessage(EEXIST)));
}

// Renames From to To unless To exists, in one step where the file system can; else by a
// hard link, which refuses an existing name just as well.
int RenameNoReplace(const char* From, const char* To) {
  if (::renameat2(AT_FDCWD, From, AT_FDCWD, To, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(From, To) != 0) return errno;
  ::unlink(From);
  return 0;
}

// The file a chain of symbolic links ends at, also when that file does not exist yet
// (a dangling link then creates it, as opening the link for writing would).
std::string FollowLinks(const std::string& FileName) {
  std::string name = FileName;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = ::readlink(name.c_str(), buffer.data(), buffer.size());
    if (n < 0) RaiseCreateError(FileName, errno);
    if (static_cast<std::size_t>(n) >= buffer.size()) RaiseCreateError(FileName, ENAMETOOLONG);
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    name = link.front() == kPathDelim ? link : ExtractFilePath(name) + link;
  }
  RaiseCreateError(FileName, ELOOP);
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

}  // namespace

TSafeFileWriter::TSafeFileWriter(const std::string& FileName, TSafeWriteRules Rules)
    : FRules(std::move(Rules)), FFileName(FileName), FTarget(FollowLinks(FileName)) {
  struct stat st {};
  if (::stat(FTarget.c_str(), &st) == 0) {
    if (FRules.NoReplace) RaiseExists(FFileName);
    if (S_ISDIR(st.st_mode)) RaiseCreateError(FFileName, EISDIR);
    // Renaming over a file needs only the folder's permission; a read-only file must stay
    // as protected as it was when it was opened for writing.
    if (::access(FTarget.c_str(), W_OK) != 0) RaiseCreateError(FFileName, errno);
    FKeepMode = true;
    FTargetMode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    RaiseCreateError(FFileName, errno);
  }

  // Hidden, and ending in ".tmp": a folder search for "*.JPG" never lists it.
  const std::string folder = ExtractFilePath(FTarget);
  const std::string stem = "." + ExtractFileName(FTarget).substr(0, kMaxNameStem) + ".";
  // Private while it is written when it will take over an existing file's permissions.
  const mode_t createMode = FKeepMode ? 0600 : 0666;
  int fd = -1;
  for (int i = 0; i < kMaxWorkNameTries && fd < 0; ++i) {
    FWorkName = folder + stem + RandomSuffix() + ".tmp";
    fd = ::open(FWorkName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) RaiseCreateError(FFileName, errno);
  }
  if (fd < 0) RaiseCreateError(FFileName, EEXIST);
  ::close(fd);
  // Told only once the file is ours (O_EXCL): whoever removes it after a kill never
  // removes another program's file.
  if (TWorkFileWatch* watch = WorkFileWatch()) watch->Created(FWorkName);
  try {
    FStream = std::make_unique<TFileStream>(FWorkName, TFileMode::fmOpenReadWrite);
  } catch (const Exception&) {
    const int err = errno;
    ::unlink(FWorkName.c_str());
    if (TWorkFileWatch* watch = WorkFileWatch()) watch->Gone(FWorkName);
    RaiseCreateError(FFileName, err);
  }
}

TSafeFileWriter::~TSafeFileWriter() {
  if (FCommitted) return;
  FStream.reset();
  ::unlink(FWorkName.c_str());
  if (TWorkFileWatch* watch = WorkFileWatch()) watch->Gone(FWorkName);
}

void TSafeFileWriter::Commit() {
  if (FCommitted) return;
  FStream.reset();
  const int fd = ::open(FWorkName.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseCreateError(FFileName, errno);
  int err = 0;
  if (FKeepMode && ::fchmod(fd, FTargetMode) != 0) err = errno;
  if (err == 0 && FRules.ModificationTime) {
    const timespec times[2] = {{0, UTIME_OMIT}, *FRules.ModificationTime};
    if (::futimens(fd, times) != 0) err = errno;
  }
  // The data must be on disk before the rename makes it the file: otherwise a crash
  // can leave an empty file where the old one was.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) RaiseCreateError(FFileName, err);
  PutInPlace();
  FCommitted = true;
  if (TWorkFileWatch* watch = WorkFileWatch()) watch->Gone(FWorkName);
  // The rename itself lasts only once the folder is flushed; the file is complete either way.
  const std::string folder = ExtractFileDir(FTarget);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void TSafeFileWriter::PutInPlace() {
  if (FRules.NoReplace) {
    const int err = RenameNoReplace(FWorkName.c_str(), FTarget.c_str());
    if (err == EEXIST) RaiseExists(FFileName);
    if (err != 0) RaiseCreateError(FFileName, err);
    return;
  }
  bool backedUp = false;
  if (FRules.KeepBackup) {
    const std::string backup = BackupName();
    if (::link(FTarget.c_str(), backup.c_str()) == 0) {
      backedUp = true;
    } else if (errno == EEXIST) {
      throw EFileExists(Format("Cannot keep \"%s\" as \"%s\": that file exists", FFileName, backup));
    } else if (errno != ENOENT) {  // no file to keep
      throw EFCreateError(Format("Cannot keep \"%s\" as \"%s\". %s", FFileName, backup, SysErrorMessage(errno)));
    }
  }
  if (::rename(FWorkName.c_str(), FTarget.c_str()) != 0) {
    const int err = errno;
    if (backedUp) ::unlink(BackupName().c_str());
    RaiseCreateError(FFileName, err);
  }
}

}  // namespace tav
