#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace tav {

/// Raised by a writer told not to replace files when its target exists.
class EFileExists : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};

/// How a TSafeFileWriter puts the new file in place.
struct TSafeWriteRules {
  /// An existing target is kept: the writer raises EFileExists, also when the target
  /// appears while the file is written (the final rename refuses to replace it).
  bool NoReplace = false;
  /// The replaced file is kept as TargetName() + ".orig", a hard link made just before
  /// the new file is renamed over it. An existing backup is never replaced: Commit then
  /// raises and the target stays as it was.
  bool KeepBackup = false;
  /// The new file's modification time (else the time it was written).
  std::optional<timespec> ModificationTime;
};

/// Writes a file so that the file it replaces is never lost: the bytes go into a work
/// file in the target's own folder, which is flushed to disk and renamed over the target
/// only by Commit. Dropping the writer without Commit deletes the work file and leaves
/// the target as it was.
///
/// A symbolic link is written through: the file it names is replaced and the link stays.
/// The new file gets the replaced file's permission bits (a new file: 0666 less the
/// umask); its owner, hard links and extended attributes (ACLs) are not carried over.
/// The work file is hidden and ends in ".tmp", so folder searches by extension never
/// pick it up. Every error names the target, never the work file.
class TSafeFileWriter {
 public:
  /// Resolves links, checks that an existing target may be written and creates the work
  /// file. Raises EFCreateError "Cannot create file "<FileName>". <reason>" when the
  /// target is read-only or a folder, or the folder is missing or not writable.
  explicit TSafeFileWriter(const std::string& FileName, TSafeWriteRules Rules = {});
  /// Deletes the work file unless Commit succeeded.
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  /// The work file, positioned at 0; valid until Commit.
  TStream& Stream() { return *FStream; }
  /// Flushes the work file, gives it the target's permissions and renames it over the
  /// target. Raises EFCreateError naming the target when any step fails; the target then
  /// keeps its former content.
  void Commit();

  /// The file that is replaced: FileName with symbolic links followed.
  const std::string& TargetName() const { return FTarget; }
  /// Where KeepBackup keeps the replaced file.
  std::string BackupName() const { return FTarget + ".orig"; }

 private:
  void PutInPlace();

  TSafeWriteRules FRules;
  std::string FFileName;
  std::string FTarget;
  std::string FWorkName;
  unsigned FTargetMode = 0;
  bool FKeepMode = false;
  bool FCommitted = false;
  std::unique_ptr<TFileStream> FStream;
};

}  // namespace tav
