#pragma once

#include <string>

namespace tav {

/// Told of every work file a TSafeFileWriter makes: a process that may be killed while it
/// writes (a worker of tavlume-cli) passes the names to the process that kills it, which
/// then removes exactly those files.
class TWorkFileWatch {
 public:
  virtual ~TWorkFileWatch() = default;
  /// The file has just been created (empty, by this process) and is about to be written.
  virtual void Created(const std::string& FileName) = 0;
  /// The file is gone: renamed into place or deleted.
  virtual void Gone(const std::string& FileName) = 0;
};

/// The process's watch, or nullptr (the default) for none. Not owned.
void SetWorkFileWatch(TWorkFileWatch* Watch);
TWorkFileWatch* WorkFileWatch();

}  // namespace tav
