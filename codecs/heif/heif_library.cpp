#include "codecs/heif/heif_library.h"

#include <optional>
#include <string>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/shared_library.h"
#include "platform/unsupported_picture.h"

namespace tav::heif {

namespace {

// The outcome of the one attempt to bind: the functions, or why there are none.
struct TBinding {
  THeifApi Api;
  std::optional<EUnsupportedPicture> Error;
};

const TBinding& Binding() {
  static const TBinding binding = [] {
    TBinding bound;
    try {
      bound.Api = BindHeif(kHeifLibraryName);
    } catch (const EUnsupportedPicture& e) {
      bound.Error = e;
    }
    return bound;
  }();
  return binding;
}

}  // namespace

THeifApi BindHeif(const char* LibraryName) {
  try {
    const TSharedLibrary library(LibraryName);
    THeifApi api;
#define TAV_HEIF_BIND(Name) api.Name = library.Function<decltype(&::Name)>(#Name);
    TAV_HEIF_FUNCTIONS(TAV_HEIF_BIND)
#undef TAV_HEIF_BIND
    return api;
  } catch (const Exception& e) {
    throw EUnsupportedPicture(Format("HEIF pictures need libheif (%s): %s", LibraryName, e.Message()));
  }
}

const THeifApi& Heif() {
  const TBinding& binding = Binding();
  if (binding.Error) throw *binding.Error;
  return binding.Api;
}

bool HeifAvailable() {
  return !Binding().Error;
}

}  // namespace tav::heif
