/*
 * Checks the path helpers against tables: splitting a name into file name, folder and extension,
 * changing extensions, trailing delimiters and case-insensitive comparison.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace tav {
namespace {

struct PathCase {
  const char* Name;
  const char* FileName;
  const char* Dir;
  const char* Ext;
};

class PathParts : public testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitsAtTheLastComponent) {
  const PathCase& c = GetParam();
  EXPECT_EQ(ExtractFileName(c.Name), c.FileName);
  EXPECT_EQ(ExtractFilePath(c.Name), c.Dir);
  EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
}

// The folder part keeps its trailing slash. The extension comes from the last dot of the last
// component only, so dots in folder names never count, a name starting with a dot is all
// extension, and a trailing dot alone is the extension.
INSTANTIATE_TEST_SUITE_P(
    Table, PathParts,
    testing::Values(PathCase{"/a/b/photo.JPG", "photo.JPG", "/a/b/", ".JPG"},
                    PathCase{"photo.tar.gz", "photo.tar.gz", "", ".gz"},
                    PathCase{"/pics/dir.old/readme", "readme", "/pics/dir.old/", ""},
                    PathCase{"/pics/.hidden", ".hidden", "/pics/", ".hidden"},
                    PathCase{"noext", "noext", "", ""}, PathCase{"/", "", "/", ""},
                    PathCase{"trailing.", "trailing.", "", "."}));

TEST(Paths, ChangeExtAndDelimiters) {
  EXPECT_EQ(ChangeFileExt("/a.b/photo.jpg", ".png"), "/a.b/photo.png");
  EXPECT_EQ(ChangeFileExt("/a.b/photo", ".png"), "/a.b/photo.png");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  // Unlike ExtractFilePath, ExtractFileDir drops the trailing slash, except for the root, which
  // stays "/".
  EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
}

TEST(Paths, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameText("photo.JPG", "PHOTO.jpg"));
  EXPECT_FALSE(SameText("photo.jpg", "photo.jpeg"));
  EXPECT_EQ(UpperCase("tif"), "TIF");
}

}  // namespace
}  // namespace tav
