#include "view/read_ahead_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "platform/paths.h"
#include "view/platform_picture_loader.h"

namespace tav {

TReadAheadReader::~TReadAheadReader() {
  // Each jthread asks its reader to stop and joins it; results are no longer delivered.
  {
    std::lock_guard lock(FLock);
    ++FGeneration;
  }
  FWorkers.clear();
}

void TReadAheadReader::Start(const std::string& FileName) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(FLock);
    generation = ++FGeneration;
    FFileName = FileName;
    FGraphic.reset();
    FFinished = false;
  }
  // Readers that have finished are joined at once; busy ones stay until they are done.
  std::erase_if(FWorkers, [](const TWorker& Worker) { return Worker.Done.load(); });
  if (FileName.empty()) return;
  TWorker& worker = FWorkers.emplace_back();
  worker.Thread = std::jthread([this, generation, FileName, &worker](std::stop_token Stop) {
    Read(generation, FileName, Stop);
    worker.Done = true;
  });
}

void TReadAheadReader::Read(std::uint64_t Generation, const std::string& FileName,
                            const std::stop_token& Stop) {
  // Reading ahead must not slow down what the user waits for.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  std::unique_ptr<TDibGraphic> graphic;
  try {
    if (!Stop.stop_requested() && FileExists(FileName)) {
      graphic = CreateGraphicForLoading(FileName);
      graphic->MultiLoad = true;
      graphic->LoadFromFile(FileName);
    }
  } catch (...) {
    graphic.reset();
  }
  if (!Stop.stop_requested()) Deliver(Generation, std::move(graphic));
}

void TReadAheadReader::Deliver(std::uint64_t Generation, std::unique_ptr<TDibGraphic> Graphic) {
  std::lock_guard lock(FLock);
  if (Generation != FGeneration) return;
  FGraphic = std::move(Graphic);
  FFinished = true;
}

bool TReadAheadReader::Finished() const {
  std::lock_guard lock(FLock);
  return FFinished;
}

std::unique_ptr<TDibGraphic> TReadAheadReader::Take(const std::string& FileName, int ImageNo) {
  std::lock_guard lock(FLock);
  if (!FGraphic || FileName != FFileName || (ImageNo != 0 && ImageNo != 1)) return nullptr;
  std::unique_ptr<TDibGraphic> graphic = std::move(FGraphic);
  FFileName.clear();
  ++FGeneration;
  if (ImageNo == 1) {
    // Image 1 alone, as a load of image 1 leaves it: the picture is frame 1 already.
    graphic->ClearFrames();
    graphic->MultiLoad = false;
  }
  return graphic;
}

std::string TReadAheadReader::FileName() const {
  std::lock_guard lock(FLock);
  return FFileName;
}

}  // namespace tav
