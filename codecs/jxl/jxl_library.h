#pragma once

// libjxl and its thread runners, opened on the first JPEG XL picture read or written
// rather than at start-up, which they would slow down for every process.

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/resizable_parallel_runner.h>
#include <jxl/thread_parallel_runner.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tav::jxl {

// Every function the codec calls from libjxl, bound by name.
// clang-format off
#define TAV_JXL_FUNCTIONS(X)                   \
  X(JxlColorEncodingSetToSRGB)                 \
  X(JxlDecoderCreate)                          \
  X(JxlDecoderDestroy)                         \
  X(JxlDecoderCloseInput)                      \
  X(JxlDecoderGetBasicInfo)                    \
  X(JxlDecoderGetBoxType)                      \
  X(JxlDecoderGetColorAsEncodedProfile)        \
  X(JxlDecoderGetColorAsICCProfile)            \
  X(JxlDecoderGetICCProfileSize)               \
  X(JxlDecoderProcessInput)                    \
  X(JxlDecoderReleaseBoxBuffer)                \
  X(JxlDecoderSetBoxBuffer)                    \
  X(JxlDecoderSetDecompressBoxes)              \
  X(JxlDecoderSetImageOutCallback)             \
  X(JxlDecoderSetInput)                        \
  X(JxlDecoderSetKeepOrientation)              \
  X(JxlDecoderSetParallelRunner)               \
  X(JxlDecoderSetUnpremultiplyAlpha)           \
  X(JxlDecoderSubscribeEvents)                 \
  X(JxlEncoderCreate)                          \
  X(JxlEncoderDestroy)                         \
  X(JxlEncoderAddBox)                          \
  X(JxlEncoderAddImageFrame)                   \
  X(JxlEncoderCloseInput)                      \
  X(JxlEncoderFrameSettingsCreate)             \
  X(JxlEncoderFrameSettingsSetOption)          \
  X(JxlEncoderInitBasicInfo)                   \
  X(JxlEncoderProcessOutput)                   \
  X(JxlEncoderSetBasicInfo)                    \
  X(JxlEncoderSetColorEncoding)                \
  X(JxlEncoderSetFrameDistance)                \
  X(JxlEncoderSetFrameLossless)                \
  X(JxlEncoderSetICCProfile)                   \
  X(JxlEncoderSetParallelRunner)               \
  X(JxlEncoderUseBoxes)
// clang-format on

// And from libjxl_threads.
// clang-format off
#define TAV_JXL_THREADS_FUNCTIONS(X)                 \
  X(JxlResizableParallelRunner)                      \
  X(JxlResizableParallelRunnerCreate)                \
  X(JxlResizableParallelRunnerDestroy)               \
  X(JxlResizableParallelRunnerSetThreads)            \
  X(JxlResizableParallelRunnerSuggestThreads)        \
  X(JxlThreadParallelRunner)                         \
  X(JxlThreadParallelRunnerCreate)                   \
  X(JxlThreadParallelRunnerDefaultNumWorkerThreads)  \
  X(JxlThreadParallelRunnerDestroy)
// clang-format on

/// The bound functions of both libraries, named as in them.
struct TJxlApi {
#define TAV_JXL_FIELD(Name) decltype(&::Name) Name = nullptr;
  TAV_JXL_FUNCTIONS(TAV_JXL_FIELD)
  TAV_JXL_THREADS_FUNCTIONS(TAV_JXL_FIELD)
#undef TAV_JXL_FIELD
};

/// The file names the libraries are loaded under.
inline constexpr const char* kJxlLibraryName = "libjxl.so.0.7";
inline constexpr const char* kJxlThreadsLibraryName = "libjxl_threads.so.0.7";

/// Opens both libraries and binds every function. Raises EUnsupportedPicture "JPEG XL
/// pictures need libjxl (<LibraryName>): <reason>" (or libjxl_threads and its file name)
/// when one cannot be opened or lacks a function.
TJxlApi BindJxl(const char* LibraryName, const char* ThreadsLibraryName);

/// The program's libjxl, bound on the first call (from any thread). Raises the
/// EUnsupportedPicture of BindJxl, on this and every later call, when it is not available.
const TJxlApi& Jxl();
/// Whether Jxl() gives the libraries; never raises.
bool JxlAvailable();

struct TDecoderDeleter {
  void operator()(JxlDecoder* p) const { Jxl().JxlDecoderDestroy(p); }
};
struct TEncoderDeleter {
  void operator()(JxlEncoder* p) const { Jxl().JxlEncoderDestroy(p); }
};
struct TResizableRunnerDeleter {
  void operator()(void* p) const { Jxl().JxlResizableParallelRunnerDestroy(p); }
};
struct TThreadRunnerDeleter {
  void operator()(void* p) const { Jxl().JxlThreadParallelRunnerDestroy(p); }
};

using TDecoder = std::unique_ptr<JxlDecoder, TDecoderDeleter>;
using TEncoder = std::unique_ptr<JxlEncoder, TEncoderDeleter>;
using TResizableRunner = std::unique_ptr<void, TResizableRunnerDeleter>;
using TThreadRunner = std::unique_ptr<void, TThreadRunnerDeleter>;

/// True when Data starts with a JPEG XL codestream or container signature.
bool HasJxlSignature(const std::uint8_t* Data, std::size_t Size);

}  // namespace tav::jxl
