#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

TSharedLibrary::TSharedLibrary(const char* FileName) : FFileName(FileName) {
  // Bound at once, so that a library that loads is one whose own dependencies resolve.
  FHandle = ::dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
  if (FHandle == nullptr) {
    const char* text = ::dlerror();
    throw Exception(text != nullptr ? text : Format("Unable to load %s", FileName));
  }
}

void* TSharedLibrary::Symbol(const char* Name) const {
  void* address = ::dlsym(FHandle, Name);
  if (address == nullptr) throw Exception(Format("Function %s not found in %s", Name, FFileName));
  return address;
}

}  // namespace tav
