/*
 * Binds libheif's functions from the shared library once, on first use, and hands the same table
 * or the same failure to every caller.
 */
#include "codecs/heif/heif_library.h"

#include <string>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/shared_library.h"
#include "platform/unsupported_picture.h"

namespace tav::heif {

namespace {

using TBinding = TLibraryBinding<THeifApi, EUnsupportedPicture>;

const TBinding& Binding() {
  static const TBinding binding([] { return BindHeif(kHeifLibraryName); });
  return binding;
}

}  // namespace

THeifApi BindHeif(const char* LibraryName) {
  try {
    const TSharedLibrary library(LibraryName);
    THeifApi api;
// Each field gets the function of its own name, typed by libheif's own declaration.
#define TAV_HEIF_BIND(Name) api.Name = library.Function<decltype(&::Name)>(#Name);
    TAV_HEIF_FUNCTIONS(TAV_HEIF_BIND)
#undef TAV_HEIF_BIND
    return api;
  } catch (const Exception& e) {
    // Failures of opening or of lookup both become EUnsupportedPicture.
    throw EUnsupportedPicture(Format("HEIF pictures need libheif (%s): %s", LibraryName, e.Message()));
  }
}

const THeifApi& Heif() {
  return Binding().Api();
}

bool HeifAvailable() {
  return Binding().Available();
}

}  // namespace tav::heif
