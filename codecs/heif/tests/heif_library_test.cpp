/*
 * Checks that the libheif binding resolves its entry points to the library the tests link against.
 * It also checks that binding a library that is missing, or lacks the needed functions, throws
 * EUnsupportedPicture with a message naming that library.
 */
#include "codecs/heif/heif_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unsupported_picture.h"

namespace tav {
namespace {

TEST(HeifLibrary, BindsTheInstalledLibrary) {
  ASSERT_TRUE(heif::HeifAvailable());
  // Equal addresses show that the bound pointers are the linked library's own functions.
  EXPECT_EQ(heif::Heif().heif_context_alloc, &::heif_context_alloc);
  EXPECT_EQ(heif::Heif().heif_nclx_color_profile_free, &::heif_nclx_color_profile_free);
}

TEST(HeifLibrary, NamesTheLibraryItCannotUse) {
  struct TCase {
    const char* Library;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"libheif-missing.so.1",
       "HEIF pictures need libheif (libheif-missing.so.1): libheif-missing.so.1: cannot open shared object "
       "file"},
      {"libc.so.6",
       "HEIF pictures need libheif (libc.so.6): Function heif_context_alloc not found in libc.so.6"},
  };
  for (const TCase& c : cases) {
    try {
      heif::BindHeif(c.Library);
      ADD_FAILURE() << c.Library << " bound";
    } catch (const EUnsupportedPicture& e) {
      // Only the leading part of the message is compared, so text after the expected part does not
      // matter.
      EXPECT_EQ(e.Message().substr(0, c.Expected.size()), c.Expected);
    }
  }
}

}  // namespace
}  // namespace tav
