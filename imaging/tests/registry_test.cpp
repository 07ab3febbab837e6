/*
 * Checks the graphic-format registry: a fixture registers four entries, then tests look classes up
 * by file name, list the entries, create objects by name and pick a class from stream content.
 * Clearing the registry before and after each test keeps registrations from leaking between tests.
 */
#include <gtest/gtest.h>

#include "imaging/graphic_registry.h"
#include "imaging/tests/test_graphic.h"

namespace tav {
namespace {

using testing_support::MakeTestFile;
using testing_support::TOtherTestGraphic;
using testing_support::TTestGraphic;

// A class whose content test always fails and counts how often it was asked.
class TNeverGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TNeverGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TNeverGraphic>(); }
  // Static and shared by every test, so a test must reset it before counting.
  static inline int Asked = 0;
  static bool CanRead(TStream& Stream) {
    ++Asked;
    Stream.Seek(1, TSeekOrigin::soCurrent);  // reads, then puts the position back
    Stream.Seek(-1, TSeekOrigin::soCurrent);
    return false;
  }
};

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    UnregisterAllGraphicFormats();
    // Registered first, so the content test asks this class before any other.
    RegisterGraphicFormat("NVR", "Never", DibGraphicClassOf<TNeverGraphic>());
    RegisterGraphicFormat("tst", "Test pictures", DibGraphicClassOf<TTestGraphic>());
    // Same extension as the line above in another case; lookups still return the class of the
    // earlier registration.
    RegisterGraphicFormat("TST", "Second registration", DibGraphicClassOf<TOtherTestGraphic>());
    RegisterGraphicFormat("OTH", "Other test pictures", DibGraphicClassOf<TOtherTestGraphic>());
  }
  void TearDown() override { UnregisterAllGraphicFormats(); }
};

TEST_F(Registry, LooksUpByExtensionIgnoringCaseFirstRegistrationWins) {
  const TDibGraphicClass* test = &DibGraphicClassOf<TTestGraphic>();
  // Only the final extension of the last path component counts, matched without case; a bare "tst"
  // or ".tst" also matches.
  const char* const found[] = {"photo.tst", "photo.TsT", "/a/b.c/photo.TST", "tst", ".tst", "TST", "x.oth.tst"};
  for (const char* name : found) EXPECT_EQ(GraphicClassFromFileName(name), test) << name;
  EXPECT_EQ(GraphicClassFromFileName("a.oth"), &DibGraphicClassOf<TOtherTestGraphic>());
  // "photo.tst.bak" ends in .bak, and the dot in "dir.tst" belongs to a directory, so neither
  // matches.
  const char* const missing[] = {"photo.bmp", "photo", "/pics/dir.tst/readme", "", "photo.tst.bak", "photo."};
  for (const char* name : missing) EXPECT_EQ(GraphicClassFromFileName(name), nullptr) << name;
}

TEST_F(Registry, EntriesKeepTheirTextsUnderUpperCasedKeys) {
  const auto entries = RegisteredGraphicFormats();
  ASSERT_EQ(entries.size(), 4u);
  // The key is upper-cased, while Extension keeps the text as it was passed.
  EXPECT_EQ(entries[1].first, "TST");
  EXPECT_EQ(entries[1].second.Extension, "tst");
  EXPECT_EQ(entries[1].second.Description, "Test pictures");
}

TEST_F(Registry, CreateMakesAnObjectOfTheRegisteredClass) {
  const auto g = CreateGraphicFromFileName("/x/picture.OTH");
  EXPECT_EQ(g->ClassName(), "TOtherTestGraphic");
  for (const auto& [name, ext] : {std::pair{"/pics/picture.bmp", ".bmp"}, std::pair{"/pics/Picture.BMP", ".BMP"},
                                   std::pair{"/pics.d/noext", ""}}) {
    try {
      CreateGraphicFromFileName(name);
      FAIL() << name;
    } catch (const EQuorrantError& e) {
      // The message quotes the extension with its dot and original case, or nothing when the name
      // has none.
      EXPECT_EQ(std::string(e.what()),
                std::string("Graphic files of ") + ext + " format are not supported or not registered");
    }
  }
}

TEST_F(Registry, ContentTestAsksInOrderAndKeepsThePosition) {
  auto bytes = MakeTestFile({{1, 1, 0, 0, 0}});
  // The leading 0x55 shifts the test file to offset 1; read from offset 0, no class recognises it.
  bytes.insert(bytes.begin(), 0x55);
  TMemoryStream s(bytes);
  s.SetPosition(1);
  TNeverGraphic::Asked = 0;
  EXPECT_EQ(GraphicClassFromStream(s), &DibGraphicClassOf<TTestGraphic>());
  // Asked before the matching class, once per lookup.
  EXPECT_EQ(TNeverGraphic::Asked, 1);
  EXPECT_EQ(s.Position(), 1);

  s.SetPosition(0);
  EXPECT_EQ(GraphicClassFromStream(s), nullptr);
  EXPECT_EQ(TNeverGraphic::Asked, 2);
}

TEST(RegistryEmpty, FindsNothing) {
  // Not a fixture test, so it clears the registry itself.
  UnregisterAllGraphicFormats();
  EXPECT_EQ(GraphicClassFromFileName("photo.tif"), nullptr);
  TMemoryStream s(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(GraphicClassFromStream(s), nullptr);
}

}  // namespace
}  // namespace tav
