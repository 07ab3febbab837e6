/*
 * Checks how TFormStorage keeps the window's settings in Tavlume.ini and the caption in
 * Tavlume.rtf inside a settings folder. The tests cover design-time defaults on first start, the
 * exact key order written, pruning of shortened lists, lenient reading of hand-edited files,
 * choosing a placement by desktop size and screen density, and where the settings folder lies.
 * Each test works in a fresh folder from TTempFolderTest. Save writes only after a Restore on the
 * same storage object, so most tests restore first.
 */
#include "app/form_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_folder_test.h"
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/exceptions.h"
#include "platform/ini_file.h"

namespace tav {
namespace {

using testing::ElementsAre;

// The desktop size names the size-tagged placement keys, such as MinMaxPos(1920x1080).
constexpr TDesktopSize kDesktop{1920, 1080};

class FormStorageTest : public testing_support::TTempFolderTest {
 protected:
  FormStorageTest() : TTempFolderTest("form") {}

  // Restores from the folder's settings, as at start-up.
  TFormProperties Restored(TFormStorage& Storage) {
    TFormProperties properties;
    std::optional<TFormPlacement> placement;
    // The placement is discarded, since callers here need only the properties.
    Storage.Restore(properties, placement, kDesktop);
    return properties;
  }
};

TEST_F(FormStorageTest, FirstStartWithoutFilesGivesTheDesignTimeValues) {
  TFormStorage storage(FDir);
  TFormProperties properties;
  std::optional<TFormPlacement> placement;
  // With no files, Restore still succeeds and leaves every property at its default-constructed,
  // design-time value.
  EXPECT_TRUE(storage.Restore(properties, placement, kDesktop));
  EXPECT_EQ(properties, TFormProperties{});
  EXPECT_EQ(properties.edtHeight_Text, "0");
  EXPECT_EQ(properties.cmbPlace_Text, "OutSide");
  EXPECT_EQ(properties.cmbVPlace_Text, "Bottom");
  EXPECT_TRUE(properties.cbTargetDirectory_Checked);
  EXPECT_EQ(properties.cmbJpegQuality_Text, "Default");
  EXPECT_EQ(properties.cmbSaveAs_Text, "Same as picture");
  EXPECT_TRUE(properties.lbFiles_Items.empty());
  EXPECT_THAT(properties.cxRichEdit1_Lines, ElementsAre("cxRichEdit1"));
  EXPECT_FALSE(placement.has_value());
  EXPECT_FALSE(storage.LoadCaption().has_value());
}

TEST_F(FormStorageTest, WritesTheLayoutKeyByKeyInItsOrder) {
  TFormStorage storage(FDir);
  // Needed before Save will write anything.
  Restored(storage);
  TFormProperties properties;
  properties.edtHeight_Text = "40";
  // Typed text that matches no item is stored with ItemIndex -1 and comes back as typed.
  properties.cmbPlace_Text = "inside";  // typed, matches no item
  properties.cmbPlace_ItemIndex = -1;
  properties.cxRichEdit1_Lines = {"Line one", "  indented", ""};
  properties.edtTargetDirectory_Text = "/home/me/out";
  properties.cbTargetDirectory_Checked = false;
  properties.cbScaleToPicture_Checked = true;
  properties.edtDesignWidth_Text = "640";
  properties.cmbJpegQuality_Text = "Same as photo";
  properties.cmbSaveAs_Text = "webp";
  // Show command, flags and pixels per inch, then the min/max rectangle and the normal rectangle.
  TFormPlacement placement{3, 2, 96, {-1, -1, -8, -8}, {100, 50, 850, 689}};
  ASSERT_TRUE(storage.Save(properties, placement, kDesktop));
  // The exact text pins the order. Each placement key is written twice, tagged with the desktop
  // size and plain. Booleans are TRUE/FALSE. Each list gets its own section of ItemN keys followed
  // by Count, and an empty list writes Count=0 alone.
  EXPECT_EQ(ReadText(Path("Tavlume.ini")),
            "[Form1]\n"
            "FormVersion=0\n"
            "ShowCmd=3\n"
            "Flags=2\n"
            "PixelsPerInch=96\n"
            "MinMaxPos(1920x1080)=-1,-1,-8,-8\n"
            "MinMaxPos=-1,-1,-8,-8\n"
            "NormPos(1920x1080)=100,50,850,689\n"
            "NormPos=100,50,850,689\n"
            "edtHeight_Text=40\n"
            "cmbPlace_Text=inside\n"
            "cmbVPlace_Text=Bottom\n"
            "cmbVPlace_ItemIndex=0\n"
            "cmbPlace_ItemIndex=-1\n"
            "edtTargetDirectory_Text=/home/me/out\n"
            "cbTargetDirectory_Checked=FALSE\n"
            "cbLossless_Checked=FALSE\n"
            "cbScaleToPicture_Checked=TRUE\n"
            "edtDesignWidth_Text=640\n"
            "cmbJpegQuality_Text=Same as photo\n"
            "cmbSaveAs_Text=webp\n"
            "\n"
            "[Form1\\cxRichEdit1_Lines]\n"
            "Item0=Line one\n"
            "Item1=  indented\n"
            "Item2=\n"
            "Count=3\n"
            "\n"
            "[Form1\\lbFiles_Items]\n"
            "Count=0\n");

  TFormStorage next(FDir);
  TFormProperties back;
  std::optional<TFormPlacement> backPlacement;
  ASSERT_TRUE(next.Restore(back, backPlacement, kDesktop));
  EXPECT_EQ(back, properties);
  EXPECT_EQ(backPlacement, placement);
}

TEST_F(FormStorageTest, ShorterListsRemoveTheirStaleItems) {
  TFormStorage storage(FDir);
  TFormProperties properties = Restored(storage);
  properties.cxRichEdit1_Lines = {"a", "b", "c"};
  properties.lbFiles_Items = {"/p/1.jpg", "/p/2.jpg"};
  // An empty placement still saves the rest.
  ASSERT_TRUE(storage.Save(properties, {}, kDesktop));
  properties.cxRichEdit1_Lines = {"a", "b"};
  properties.lbFiles_Items.clear();
  ASSERT_TRUE(storage.Save(properties, {}, kDesktop));

  const TIniFile ini(Path("Tavlume.ini"));
  // The stale Item2 from the longer save is gone, and Count stays last.
  EXPECT_THAT(ini.ReadSection("Form1\\cxRichEdit1_Lines"), ElementsAre("Item0", "Item1", "Count"));
  EXPECT_EQ(ini.ReadString("Form1\\cxRichEdit1_Lines", "Count", ""), "2");
  EXPECT_THAT(ini.ReadSection("Form1\\lbFiles_Items"), ElementsAre("Count"));
  EXPECT_EQ(ini.ReadString("Form1\\lbFiles_Items", "Count", ""), "0");

  TFormStorage next(FDir);
  const TFormProperties back = Restored(next);
  EXPECT_THAT(back.cxRichEdit1_Lines, ElementsAre("a", "b"));
  EXPECT_TRUE(back.lbFiles_Items.empty());
}

TEST_F(FormStorageTest, ReadsHandEditedWindowsFiles) {
  // Upper-case keys, CRLF, a cp1252 path, YES, a Count larger than the items present,
  // and a key of another program that must survive the next save.
  WriteText(Path("Tavlume.ini"),
            "[FORM1]\r\n"
            "CBTARGETDIRECTORY_CHECKED=YES\r\n"
            "cmbPlace_Text=inside\r\n"
            "cmbVPlace_ItemIndex=oops\r\n"
            "Other=kept\r\n"
            "[form1\\lbfiles_items]\r\n"
            "item0=/Fotos/Caf\xe9.jpg\r\n"
            "COUNT=1000000000\r\n");
  TFormStorage storage(FDir);
  TFormProperties properties;
  properties.cbTargetDirectory_Checked = false;
  std::optional<TFormPlacement> placement;
  ASSERT_TRUE(storage.Restore(properties, placement, kDesktop));
  EXPECT_TRUE(properties.cbTargetDirectory_Checked);
  EXPECT_EQ(properties.cmbPlace_Text, "inside");
  // A non-numeric value is ignored and the default is kept.
  EXPECT_EQ(properties.cmbVPlace_ItemIndex, 0);  // not a number: the design-time value stays
  // The single-byte é comes back as UTF-8, and the huge Count gives just the item read plus one
  // empty entry.
  EXPECT_THAT(properties.lbFiles_Items, ElementsAre("/Fotos/Caf\u00e9.jpg", ""));
  EXPECT_THAT(properties.cxRichEdit1_Lines, ElementsAre("cxRichEdit1"));
  EXPECT_FALSE(placement.has_value());

  ASSERT_TRUE(storage.Save(properties, {}, kDesktop));
  const TIniFile ini(Path("Tavlume.ini"));
  EXPECT_EQ(ini.ReadString("Form1", "Other", ""), "kept");
  // The save keeps the file's own section spellings and the unknown key, and appends the section
  // it lacked.
  EXPECT_THAT(ini.ReadSections(), ElementsAre("FORM1", "form1\\lbfiles_items", "Form1\\cxRichEdit1_Lines"));
}

TEST_F(FormStorageTest, ScaleToPictureReadsUntickedAt1000UnlessStoredWellFormed) {
  // A file of the window before the option existed.
  WriteText(Path("Tavlume.ini"), "[Form1]\nedtHeight_Text=40\ncbLossless_Checked=TRUE\n");
  TFormStorage storage(FDir);
  // With no stored option the box reads unticked at width 1000, and DesignWidthOf gives 0 while it
  // is unticked.
  TFormProperties properties = Restored(storage);
  EXPECT_FALSE(properties.cbScaleToPicture_Checked);
  EXPECT_EQ(properties.edtDesignWidth_Text, "1000");
  EXPECT_EQ(DesignWidthOf(properties), 0);

  const struct {
    const char* Stored;
    const char* Restored;
  } cases[] = {{"1", "1"},          {"100000", "100000"}, {"4000", "4000"}, {"0", "1000"}, {"100001", "1000"},
               {"-5", "1000"},      {"12.5", "1000"},     {"8 00", "1000"}, {"", "1000"},  {"abc", "1000"},
               {"99999999999", "1000"}};
  for (const auto& c : cases) {
    // Y counts as ticked, so DesignWidthOf returns the restored width.
    WriteText(Path("Tavlume.ini"),
              std::string("[Form1]\ncbScaleToPicture_Checked=Y\nedtDesignWidth_Text=") + c.Stored + "\n");
    TFormStorage again(FDir);
    const TFormProperties back = Restored(again);
    EXPECT_TRUE(back.cbScaleToPicture_Checked) << c.Stored;
    EXPECT_EQ(back.edtDesignWidth_Text, c.Restored) << c.Stored;
    EXPECT_EQ(DesignWidthOf(back), std::stoi(c.Restored)) << c.Stored;
  }
}

TEST_F(FormStorageTest, PrefersThePlacementOfTheSameDesktopSize) {
  TIniFile ini;
  ini.SetText(
      "[Form1]\nShowCmd=1\nFlags=0\nPixelsPerInch=120\n"
      "MinMaxPos(1920x1080)=1,2,3,4\nMinMaxPos=5,6,7,8\n"
      "NormPos(1920x1080)=10,20,30,40\nNormPos=50,60,70,80\n");
  TFormProperties properties;
  std::optional<TFormPlacement> placement;
  // The size-tagged rectangles are taken when the desktop size matches, and the plain ones
  // otherwise.
  ASSERT_TRUE(RestoreFormState(ini, properties, placement, kDesktop));
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->NormPos, (TPlacementRect{10, 20, 30, 40}));
  EXPECT_EQ(placement->MinMaxPos, (TPlacementRect{1, 2, 3, 4}));
  ASSERT_TRUE(RestoreFormState(ini, properties, placement, {1024, 768}));
  EXPECT_EQ(placement->NormPos, (TPlacementRect{50, 60, 70, 80}));

  // Made at 120 pixels per inch: not applied on a 96 pixels per inch screen.
  const std::vector<TPlacementRect> monitors = {{0, 0, 1920, 1080}};
  // A placement fits only at the pixels per inch it was saved with.
  EXPECT_FALSE(PlacementFits(*placement, 96, monitors));
  EXPECT_TRUE(PlacementFits(*placement, 120, monitors));
  placement->NormPos = {1800, 1000, 2500, 1500};  // bottom-right corner off every monitor
  // The corner at 2500,1500 lies off the only monitor, but it lands on the second monitor added
  // below.
  EXPECT_FALSE(PlacementFits(*placement, 120, monitors));
  EXPECT_TRUE(PlacementFits(*placement, 120, {{0, 0, 1920, 1080}, {1920, 0, 3840, 1600}}));

  ini.WriteString("Form1", "NormPos(1920x1080)", "10,20,30");
  // A malformed rectangle drops the whole placement, yet Restore still succeeds.
  ASSERT_TRUE(RestoreFormState(ini, properties, placement, kDesktop));
  EXPECT_FALSE(placement.has_value());
}

TEST_F(FormStorageTest, NegativeFormVersionSkipsTheRestore) {
  TIniFile ini;
  ini.SetText("[Form1]\nFormVersion=-1\nedtHeight_Text=99\n");
  TFormProperties properties;
  std::optional<TFormPlacement> placement;
  // A negative FormVersion makes Restore return false before any value is read.
  EXPECT_FALSE(RestoreFormState(ini, properties, placement, kDesktop));
  EXPECT_EQ(properties, TFormProperties{});
}

TEST_F(FormStorageTest, SavesOnlyAfterARestore) {
  WriteText(Path("Tavlume.ini"), "[Form1]\nedtHeight_Text=55\n");
  TFormStorage storage(FDir);
  // Without a prior Restore, Save returns false and leaves the existing file as it was.
  EXPECT_FALSE(storage.Save(TFormProperties{}, {}, kDesktop));
  EXPECT_EQ(ReadText(Path("Tavlume.ini")), "[Form1]\nedtHeight_Text=55\n");
}

TEST_F(FormStorageTest, CaptionFileKeepsItsBytesAndIsCreatedWithItsFolder) {
  TFormStorage storage(Path("config/Tavlume"));
  // The explicit length keeps the embedded zero byte, which the C-string constructor would cut
  // off.
  const std::string rtf = std::string("{\\rtf1\\ansi caf\\'e9\r\n\0}", 23);
  // The nested folder does not exist yet, and SaveCaption creates it.
  storage.SaveCaption(rtf);
  EXPECT_EQ(ReadText(Path("config/Tavlume/Tavlume.rtf")), rtf);
  EXPECT_EQ(storage.LoadCaption(), rtf);
  // A shorter caption replaces the longer one completely.
  storage.SaveCaption("{\\rtf1 short}");
  EXPECT_EQ(storage.LoadCaption(), "{\\rtf1 short}");
}

TEST_F(FormStorageTest, SettingsFolderRule) {
  const std::string program = Path("bin");
  ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
  // A writable program folder is no portable copy: a build folder, or /usr/lib for root.
  EXPECT_EQ(SettingsFolder(program, "/xdg", "/home/me"), "/xdg/Tavlume");
  EXPECT_EQ(SettingsFolder(program, "/xdg/", "/home/me"), "/xdg/Tavlume");
  EXPECT_EQ(SettingsFolder(program, "", "/home/me"), "/home/me/.config/Tavlume");
  EXPECT_EQ(SettingsFolder(program, "relative/xdg", "/home/me/"), "/home/me/.config/Tavlume");
  EXPECT_EQ(Entries(), std::vector<std::string>{"bin"});
  EXPECT_TRUE(std::filesystem::is_empty(program)) << "asking creates nothing";

  ASSERT_EQ(::mkdir((program + "/Tavlume.ini").c_str(), 0755), 0);
  // A directory named Tavlume.ini does not count.
  EXPECT_EQ(SettingsFolder(program, "/xdg", "/home/me"), "/xdg/Tavlume") << "a folder of that name is no file";
  ASSERT_EQ(::rmdir((program + "/Tavlume.ini").c_str()), 0);

  WriteText(program + "/Tavlume.ini", "");
  // A regular Tavlume.ini file selects the program folder, even after it is made read-only.
  EXPECT_EQ(SettingsFolder(program, "/xdg", "/home/me"), program);  // a portable copy
  ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
  EXPECT_EQ(SettingsFolder(program, "/xdg", "/home/me"), program);  // also where it cannot write
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
}

}  // namespace
}  // namespace tav
