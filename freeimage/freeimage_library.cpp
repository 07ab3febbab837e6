#include "freeimage/freeimage_library.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>

#include "freeimage/jpeg_damage.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace tav {

namespace {

std::string DlError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "Unknown error loading a shared library";
}

// The TIFF decoder writes warnings about tags it does not know to the terminal on every
// load; the program reports failures itself.
void IgnoreTiffMessage(const char*, const char*, va_list) {}

}  // namespace

void TFreeImageModule::Load(const std::string& SearchFolder) {
  const std::string besideProgram = IncludeTrailingPathDelimiter(SearchFolder) + kFreeImageLibraryName;
  // Lazily bound: the library pulls in some twenty others, and binding all their calls up
  // front costs every worker a few milliseconds for plugins a batch never uses.
  if (!SearchFolder.empty() && FileExists(besideProgram)) {
    FHandle = ::dlopen(besideProgram.c_str(), RTLD_LAZY | RTLD_LOCAL);
  } else {
    FHandle = ::dlopen(kFreeImageLibraryName, RTLD_LAZY | RTLD_LOCAL);
  }
  if (FHandle == nullptr) throw Exception(DlError());
}

bool TFreeImageModule::Bind(const std::string& SearchFolder, std::string& ErrorText) {
  ErrorText.clear();
  if (Loaded()) return true;
  try {
    Load(SearchFolder);
#define TAV_FREEIMAGE_BIND(Name)                                                                 \
  FApi.Name = reinterpret_cast<decltype(FApi.Name)>(::dlsym(FHandle, #Name));                    \
  if (FApi.Name == nullptr)                                                                      \
    throw Exception(Format("Function %s not found in %s", #Name, kFreeImageLibraryName));
    TAV_FREEIMAGE_FUNCTIONS(TAV_FREEIMAGE_BIND)
#undef TAV_FREEIMAGE_BIND
    // Messages are dropped, except libjpeg's warnings, which tell a damaged JPEG.
    FApi.FreeImage_SetOutputMessage(FreeImageMessage);
    FApi.FreeImage_SetOutputMessageStdCall(nullptr);
  } catch (const Exception& e) {
    ErrorText = e.Message();
    // A half-bound library must not pass for a loaded one on the next call.
    Unload();
    return false;
  }
  return true;
}

void TFreeImageModule::Unload() {
  if (FHandle != nullptr) ::dlclose(FHandle);
  FHandle = nullptr;
  FApi = TFreeImageApi{};
}

TFreeImageModule& FreeImageModule() {
  static TFreeImageModule module;
  return module;
}

bool BindFreeImage(std::string& ErrorText, const std::string& SearchFolder) {
  const bool bound = FreeImageModule().Bind(SearchFolder.empty() ? ProgramFolder() : SearchFolder, ErrorText);
  if (bound) {
    ::TIFFSetErrorHandler(IgnoreTiffMessage);
    ::TIFFSetWarningHandler(IgnoreTiffMessage);
  }
  return bound;
}

void BindFreeImageOrExit(const std::function<void(const std::string& Message)>& Report, int ExitCode,
                         const std::string& SearchFolder) {
  std::string error;
  if (BindFreeImage(error, SearchFolder)) return;
  Report(error);
  std::exit(ExitCode);
}

}  // namespace tav
