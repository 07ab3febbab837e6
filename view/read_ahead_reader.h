#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "imaging/dib_graphic.h"

namespace tav {

/// Decodes a picture file ahead of time on a thread of its own, so that a later load of
/// the same name can take the finished picture instead of decoding it again.
///
/// Hand-over rules: a picture is only ever handed over complete; starting another name
/// supersedes the earlier one, whose reader may still run but whose result is thrown
/// away; the destructor waits for every reader, so none outlives its owner. Failures of
/// the reader are silent: the name simply has no picture. Start, Take and FileName
/// belong to the owner's thread.
class TReadAheadReader {
 public:
  TReadAheadReader() = default;
  /// Waits for readers still decoding (a decode cannot be interrupted).
  ~TReadAheadReader();
  TReadAheadReader(const TReadAheadReader&) = delete;
  TReadAheadReader& operator=(const TReadAheadReader&) = delete;

  /// Starts decoding FileName, dropping any earlier name and its picture; an empty name
  /// only drops them. The file is decoded as LoadFromFile(FileName, 0) would: every image
  /// as a frame, the decoder chosen by the extension.
  void Start(const std::string& FileName);
  /// The picture decoded for FileName (the same name exactly) when it is ready, else
  /// null. ImageNo as for the view's LoadFromFile: 0 takes all frames, 1 the first image
  /// only; other numbers never take. Taking it forgets the name.
  std::unique_ptr<TDibGraphic> Take(const std::string& FileName, int ImageNo);
  /// The name being or having been decoded; empty when none.
  std::string FileName() const;
  /// True once the reader of the current name has finished (with or without a picture).
  bool Finished() const;

 private:
  struct TWorker {
    std::atomic<bool> Done{false};
    std::jthread Thread;
  };
  void Read(std::uint64_t Generation, const std::string& FileName, const std::stop_token& Stop);
  void Deliver(std::uint64_t Generation, std::unique_ptr<TDibGraphic> Graphic);

  mutable std::mutex FLock;
  std::uint64_t FGeneration = 0;
  std::string FFileName;
  std::unique_ptr<TDibGraphic> FGraphic;
  bool FFinished = false;
  std::list<TWorker> FWorkers;
};

}  // namespace tav
