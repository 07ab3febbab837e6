/*
 * Checks how TFreeImageModule binds the imaging library: a successful bind clears the error text
 * and binds again, a library lacking functions is named by its first absent function and not kept,
 * a start-up failure prints and exits with the given code, and a broken file beside the program is
 * reported.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "freeimage/freeimage_library.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

// Folder of libraries that claim to be the imaging library but lack functions, one subfolder each.
const std::string kFakes = TAVLUME_FAKE_LIBRARIES;

TEST(FreeImageLibrary, BindsTheSystemLibraryOnceAndSilencesIt) {
  TFreeImageModule module;
  std::string error = "stale";
  // A folder holding no library still binds, through the system's library, and the stale error
  // text is emptied.
  ASSERT_TRUE(module.Bind("/nonexistent-folder", error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_NE(module.Api().FreeImage_LoadFromHandle, nullptr);
  EXPECT_NE(module.Api().FreeImage_SetTransparencyTable, nullptr);
  EXPECT_TRUE(module.Bind("/nonexistent-folder", error));
  module.Unload();
  EXPECT_FALSE(module.Loaded());
}

TEST(FreeImageLibrary, MissingFunctionsAreNamedInTableOrder) {
  struct Case {
    const char* Folder;
    const char* Missing;
  };
  // Each folder's library lacks different functions; the error names the first absent one in the
  // function table's order.
  for (const Case c : {Case{"/fake-empty", "FreeImage_IsTransparent"},
                       Case{"/fake-partial", "FreeImage_GetBackgroundColor"}}) {
    TFreeImageModule module;
    std::string error;
    EXPECT_FALSE(module.Bind(kFakes + c.Folder, error));
    EXPECT_EQ(error, std::string("Function ") + c.Missing + " not found in libfreeimage.so.3");
    EXPECT_FALSE(module.Loaded()) << "a half-bound library is not kept";
    EXPECT_FALSE(module.Bind(kFakes + c.Folder, error)) << "the next call fails again";
  }
}

TEST(FreeImageLibraryDeathTest, StartUpFailureReportsAndEndsTheProcess) {
  // The death test's body runs in a child process, whose standard error must contain the message;
  // Unload first so the child starts with nothing bound.
  const auto toStandardError = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
  // In the child process: start as a program does, with nothing loaded yet.
  EXPECT_EXIT(
      {
        FreeImageModule().Unload();
        BindFreeImageOrExit(toStandardError, 3, kFakes + "/fake-empty");
      },
      testing::ExitedWithCode(3),
              "Function FreeImage_IsTransparent not found in libfreeimage.so.3");
}

TEST(FreeImageLibrary, BrokenLibraryBesideTheProgramIsReportedNotSkipped) {
  // A file of that name that is no library: its error is the answer, the system's
  // library is not tried instead.
  const std::string marker = CreateTempFile("fakefolder", "");
  // Only the unique name is wanted: the file goes so a folder can take that name.
  std::remove(marker.c_str());
  const std::string folder = marker;
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::ofstream(folder + "/libfreeimage.so.3") << "not a shared library";
  TFreeImageModule module;
  std::string error;
  EXPECT_FALSE(module.Bind(folder, error));
  EXPECT_NE(error.find("libfreeimage.so.3"), std::string::npos) << error;
  EXPECT_EQ(error.find("not found in"), std::string::npos) << error;
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace tav
