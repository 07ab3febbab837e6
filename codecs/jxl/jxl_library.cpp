/*
 * Binds libjxl and libjxl_threads by name, once per process, and tells JPEG XL bytes by their
 * signature without either library. BindJxl opens each library in turn and fills TJxlApi; Binding
 * keeps that result or its failure for Jxl and JxlAvailable.
 */
#include "codecs/jxl/jxl_library.h"

#include <cstring>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/shared_library.h"
#include "platform/unsupported_picture.h"

namespace tav::jxl {

namespace {

using TBinding = TLibraryBinding<TJxlApi, EUnsupportedPicture>;

const TBinding& Binding() {
  // A function-local static is initialised only once, even when the first calls come from several
  // threads.
  static const TBinding binding([] { return BindJxl(kJxlLibraryName, kJxlThreadsLibraryName); });
  return binding;
}

[[noreturn]] void RaiseMissing(const char* Library, const char* FileName, const Exception& Reason) {
  throw EUnsupportedPicture(Format("JPEG XL pictures need %s (%s): %s", Library, FileName, Reason.Message()));
}

}  // namespace

TJxlApi BindJxl(const char* LibraryName, const char* ThreadsLibraryName) {
  TJxlApi api;
// Each field's pointer type comes from libjxl's own header declaration of the function with the
// same name.
#define TAV_JXL_BIND(Name) api.Name = library.Function<decltype(&::Name)>(#Name);
  try {
    const TSharedLibrary library(LibraryName);
    TAV_JXL_FUNCTIONS(TAV_JXL_BIND)
  } catch (const Exception& e) {
    // The message names the library and its file, so the user can tell which of the two could not
    // be used.
    RaiseMissing("libjxl", LibraryName, e);
  }
  try {
    const TSharedLibrary library(ThreadsLibraryName);
    TAV_JXL_THREADS_FUNCTIONS(TAV_JXL_BIND)
  } catch (const Exception& e) {
    RaiseMissing("libjxl_threads", ThreadsLibraryName, e);
  }
#undef TAV_JXL_BIND
  return api;
}

const TJxlApi& Jxl() {
  return Binding().Api();
}

bool JxlAvailable() {
  return Binding().Available();
}

bool HasJxlSignature(const std::uint8_t* Data, std::size_t Size) {
  // A bare codestream starts with FF 0A; a container with its 12-byte signature box.
  static constexpr std::uint8_t kCodestream[] = {0xFF, 0x0A};
  static constexpr std::uint8_t kContainer[] = {0x00, 0x00, 0x00, 0x0C, 'J',  'X',
                                                'L',  ' ',  0x0D, 0x0A, 0x87, 0x0A};
  // Size is checked before memcmp, so a shorter buffer such as the single byte FF is refused
  // without reading past it.
  const auto startsWith = [&](const std::uint8_t* Signature, std::size_t Length) {
    return Size >= Length && std::memcmp(Data, Signature, Length) == 0;
  };
  return Data != nullptr &&
         (startsWith(kCodestream, sizeof kCodestream) || startsWith(kContainer, sizeof kContainer));
}

}  // namespace tav::jxl
