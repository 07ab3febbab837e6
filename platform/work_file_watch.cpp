/*
 * Keeps the process's one work-file watch in an atomic pointer, null until set; nothing here owns
 * it.
 */
#include "platform/work_file_watch.h"

#include <atomic>

namespace tav {

namespace {
std::atomic<TWorkFileWatch*> gWatch{nullptr};
}  // namespace

void SetWorkFileWatch(TWorkFileWatch* Watch) {
  gWatch.store(Watch);
}

TWorkFileWatch* WorkFileWatch() {
  return gWatch.load();
}

}  // namespace tav
