/*
 * Checks the binding against the installed libraries and the messages BindJxl raises for a missing
 * library or one without the functions. Also checks that HasJxlSignature agrees with libjxl's own
 * signature check on whole files and on their prefixes.
 */
#include "codecs/jxl/jxl_library.h"

#include <gtest/gtest.h>
#include <jxl/decode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jxl/tests/jxl_test_support.h"
#include "platform/unsupported_picture.h"

namespace tav {
namespace {

using namespace jxl_test;

TEST(JxlLibrary, BindsTheInstalledLibraries) {
  ASSERT_TRUE(jxl::JxlAvailable());
  const jxl::TJxlApi& api = jxl::Jxl();
  // Pointers equal to the linked symbols show that the bound libraries are the ones the test links
  // against.
  EXPECT_EQ(api.JxlDecoderCreate, &::JxlDecoderCreate);
  EXPECT_EQ(api.JxlThreadParallelRunner, &::JxlThreadParallelRunner);
}

TEST(JxlLibrary, NamesTheLibraryItCannotUse) {
  struct TCase {
    const char* Library;
    const char* Threads;
    std::string Expected;
  };
  // libc.so.6 opens but lacks the libjxl functions, so the message names the first function in
  // that library's list.
  const std::vector<TCase> cases = {
      {"libjxl-missing.so.0", jxl::kJxlThreadsLibraryName,
       "JPEG XL pictures need libjxl (libjxl-missing.so.0): libjxl-missing.so.0: cannot open shared object "
       "file"},
      {"libc.so.6", jxl::kJxlThreadsLibraryName,
       "JPEG XL pictures need libjxl (libc.so.6): Function JxlColorEncodingSetToSRGB not found in libc.so.6"},
      {jxl::kJxlLibraryName, "libjxl_threads-missing.so.0",
       "JPEG XL pictures need libjxl_threads (libjxl_threads-missing.so.0): libjxl_threads-missing.so.0: "
       "cannot "
       "open shared object file"},
      {jxl::kJxlLibraryName, "libc.so.6",
       "JPEG XL pictures need libjxl_threads (libc.so.6): Function JxlResizableParallelRunner not found in "
       "libc.so.6"},
  };
  for (const TCase& c : cases) {
    try {
      jxl::BindJxl(c.Library, c.Threads);
      ADD_FAILURE() << c.Library << " " << c.Threads << " bound";
    } catch (const EUnsupportedPicture& e) {
      // Only the start of the message is compared; any text after it is not checked.
      EXPECT_EQ(e.Message().substr(0, c.Expected.size()), c.Expected);
    }
  }
}

// The codec tells JPEG XL files without the library; it must agree with the library.
TEST(JxlLibrary, SignatureAgreesWithTheLibrary) {
  // The last three samples each differ from a signature in a single byte.
  std::vector<std::vector<std::uint8_t>> samples = {
      FileBytes("read/lossy.jxl"),
      FileBytes("read/lossless.jxl"),
      FileBytes("basn3p04.png"),
      {0xFF, 0xD8, 0xFF, 0xE0},  // JPEG
      {0xFF, 0x0B},
      {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, 0x0B},
      {0, 0, 0, 0x0D, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, 0x0A},
  };
  for (const std::vector<std::uint8_t>& sample : samples)
    for (std::size_t size = 0; size <= std::min<std::size_t>(sample.size(), 16); ++size) {
      const JxlSignature library = JxlSignatureCheck(sample.data(), size);
      EXPECT_EQ(jxl::HasJxlSignature(sample.data(), size),
                library == JXL_SIG_CODESTREAM || library == JXL_SIG_CONTAINER)
          << "first bytes " << int(sample[0]) << ", size " << size;
    }
}

}  // namespace
}  // namespace tav
