/*
 * Tests the INI file class. It covers parsing of mixed line ends, code-page bytes, comments and
 * noise, and lookups that ignore letter case. It also covers the integer and boolean readers, the
 * order of writes and deletions, and the escaping of line breaks. Large hostile input must parse,
 * and files are loaded and saved in a temporary folder, where a failed save must keep the old
 * file.
 */
#include "platform/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_folder_test.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/exceptions.h"

namespace tav {
namespace {

using testing::ElementsAre;

TEST(IniFile, FindsSectionsAndKeysWhateverTheirLetterCase) {
  TIniFile ini;
  // A section name may contain a backslash and is matched whole, so Form1\lbFiles_Items is a
  // section of its own.
  ini.SetText("[Form1]\nedtHeight_Text=12\n[Form1\\lbFiles_Items]\nCount=0\n");
  EXPECT_EQ(ini.ReadString("FORM1", "EDTHEIGHT_TEXT", "x"), "12");
  EXPECT_EQ(ini.ReadString("form1", "edtheight_text", "x"), "12");
  EXPECT_EQ(ini.ReadInteger("form1\\LBFILES_ITEMS", "count", -1), 0);
  EXPECT_TRUE(ini.ValueExists("FORM1", "edtHeight_TEXT"));
  EXPECT_FALSE(ini.ValueExists("Form1", "Missing"));
  EXPECT_FALSE(ini.SectionExists("Form2"));

  // Writing under another spelling updates the key in place and keeps its spelling.
  ini.WriteString("FORM1", "EDTHEIGHT_TEXT", "20");
  // Output puts a blank line between sections and keeps the stored spelling of both section and
  // key.
  EXPECT_EQ(ini.Text(), "[Form1]\nedtHeight_Text=20\n\n[Form1\\lbFiles_Items]\nCount=0\n");
}

TEST(IniFile, ParsesWindowsLineEndsCodePageBytesAndSkipsNoise) {
  TIniFile ini;
  ini.SetText(
      "orphan=before any section\r\n"
      "; a comment=with an equals sign\r\n"
      "[ Form1 ]\r\n"
      "no equals sign here\r\n"
      "  cmbPlace_Text =InSide\r\n"
      "Path=C:\\Fotos\\caf\xe9.jpg\r\n"  // Windows-1252 e acute
      "Empty=\r\n"
      "Twice=first\r\n"
      "TWICE=second\r\n"
      "Equals=a=b\r\r\n"
      "[form1]\r\n"
      "Later=merged into the first section\r"
      "\rMac=a lone CR ends a line too");
  // Lines before any section, comments and lines without "=" are dropped. The section repeated in
  // another letter case merges into the first one.
  EXPECT_THAT(ini.ReadSections(), ElementsAre("Form1"));
  // Keys keep file order, their own spelling and blanks trimmed from the name. The key repeated in
  // another letter case counts once.
  EXPECT_THAT(ini.ReadSection("Form1"),
              ElementsAre("cmbPlace_Text", "Path", "Empty", "Twice", "Equals", "Later", "Mac"));
  EXPECT_EQ(ini.ReadString("Form1", "cmbPlace_Text", ""), "InSide");
  // Bytes that are not UTF-8 come back converted to UTF-8.
  EXPECT_EQ(ini.ReadString("Form1", "Path", ""), "C:\\Fotos\\caf\u00e9.jpg");
  EXPECT_EQ(ini.ReadString("Form1", "Empty", "default"), "");
  // When a key appears twice, the first value wins.
  EXPECT_EQ(ini.ReadString("Form1", "Twice", ""), "first");
  // Only the first "=" splits the line, and the value keeps any later ones.
  EXPECT_EQ(ini.ReadString("Form1", "Equals", ""), "a=b");
  EXPECT_EQ(ini.ReadString("Form1", "Later", ""), "merged into the first section");
  EXPECT_EQ(ini.ReadString("Form1", "Mac", ""), "a lone CR ends a line too");
}

TEST(IniFile, KeepsUtf8AndDropsItsByteOrderMark) {
  TIniFile ini;
  // The byte order mark is stripped, so it does not become part of the first section name.
  ini.SetText("\xEF\xBB\xBF[S]\nName=\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D caf\xC3\xA9\n");
  EXPECT_THAT(ini.ReadSections(), ElementsAre("S"));
  EXPECT_EQ(ini.ReadString("S", "Name", ""), "\u05e9\u05dc\u05d5\u05dd caf\u00e9");
}

TEST(IniFile, ValuesKeepTheirBlanksButNumbersAndBooleansIgnoreThem) {
  TIniFile ini;
  // ReadInteger trims blanks and accepts the "$" hexadecimal form. Trailing letters make the value
  // fall back to the default.
  ini.SetText("[S]\nLine=  indented caption  \nNumber= 42 \nHex=$1F\nBad=12abc\n");
  EXPECT_EQ(ini.ReadString("S", "Line", ""), "  indented caption  ");
  EXPECT_EQ(ini.ReadInteger("S", "Number", -1), 42);
  EXPECT_EQ(ini.ReadInteger("S", "Hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 7), 7);
}

struct BoolCase {
  const char* Value;
  bool Default;
  bool Expected;
};

class IniFileReadBool : public testing::TestWithParam<BoolCase> {};

TEST_P(IniFileReadBool, ReadsTheWordsOfBothAnswers) {
  TIniFile ini;
  ini.SetText(std::string("[S]\nB=") + GetParam().Value + "\n");
  EXPECT_EQ(ini.ReadBool("S", "B", GetParam().Default), GetParam().Expected) << GetParam().Value;
}

// Words match without regard to case and with blanks trimmed. Anything else, including an empty
// value, answers the default.
INSTANTIATE_TEST_SUITE_P(Table, IniFileReadBool,
                         testing::Values(BoolCase{"TRUE", false, true}, BoolCase{"YES", false, true},
                                         BoolCase{"Y", false, true}, BoolCase{"yes", false, true},
                                         BoolCase{" True ", false, true}, BoolCase{"1", false, true},
                                         BoolCase{"FALSE", true, false}, BoolCase{"NO", true, false},
                                         BoolCase{"N", true, false}, BoolCase{"0", true, false},
                                         BoolCase{"maybe", true, true}, BoolCase{"maybe", false, false},
                                         BoolCase{"", true, true}));

// Sections and keys are written in the order they first appear, and booleans as TRUE and FALSE.
// Deleting a missing key or section changes nothing.
TEST(IniFile, WritesInOrderAndRemovesKeysAndSections) {
  TIniFile ini;
  ini.WriteInteger("Form1", "FormVersion", 0);
  ini.WriteBool("Form1", "cbTargetDirectory_Checked", true);
  ini.WriteString("Form1\\lbFiles_Items", "Item0", "/a.jpg");
  ini.WriteString("Form1\\lbFiles_Items", "Item1", "/b.jpg");
  ini.WriteBool("Form1", "Off", false);
  ini.DeleteKey("form1\\LBFILES_ITEMS", "ITEM0");
  ini.DeleteKey("Form1", "Missing");
  ini.DeleteKey("Missing", "Item0");
  EXPECT_EQ(ini.Text(),
            "[Form1]\nFormVersion=0\ncbTargetDirectory_Checked=TRUE\nOff=FALSE\n\n"
            "[Form1\\lbFiles_Items]\nItem1=/b.jpg\n");
  ini.WriteString("Form1\\lbFiles_Items", "Item0", "/c.jpg");  // a deleted key comes back at the end
  EXPECT_THAT(ini.ReadSection("Form1\\lbFiles_Items"), ElementsAre("Item1", "Item0"));

  // Erasing ignores letter case. A later write to that name appends a fresh section at the end.
  ini.EraseSection("FORM1");
  ini.EraseSection("Missing");
  EXPECT_THAT(ini.ReadSections(), ElementsAre("Form1\\lbFiles_Items"));
  ini.WriteString("Form1", "Back", "1");
  EXPECT_THAT(ini.ReadSections(), ElementsAre("Form1\\lbFiles_Items", "Form1"));
}

TEST(IniFile, LineBreaksInsideValuesCannotInjectLines) {
  TIniFile ini;
  ini.WriteString("S", "Path", "/photos/odd\n[Evil]\nKey=1\r.jpg");
  // Each CR or LF in a value becomes a blank, so reading the text back finds only the one section.
  EXPECT_EQ(ini.Text(), "[S]\nPath=/photos/odd [Evil] Key=1 .jpg\n");
  TIniFile back;
  back.SetText(ini.Text());
  EXPECT_THAT(back.ReadSections(), ElementsAre("S"));
}

TEST(IniFile, HugeAndHostileTextIsParsedWithoutTrouble) {
  std::string text = "[S]\n";
  for (int i = 0; i < 20000; ++i) text += "Item" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  // A line of 100000 "[" with no closing bracket, and a line made only of "=" with no name, must
  // neither crash nor add keys.
  text += std::string(100000, '[') + "\n" + std::string(100000, '=') + "\n" + std::string(3, '\0') + "=x\n";
  TIniFile ini;
  ini.SetText(text);
  EXPECT_EQ(ini.ReadInteger("S", "Item19999", -1), 19999);
  EXPECT_EQ(ini.ReadSection("S").size(), 20001u);  // the three NUL bytes make a key
}

class IniFileOnDisk : public testing_support::TTempFolderTest {
 protected:
  IniFileOnDisk() : TTempFolderTest("ini") {}
};

TEST_F(IniFileOnDisk, MissingFileIsEmptyAndIsCreatedByUpdate) {
  // Path names a file inside this test's temporary folder. A missing file loads as empty instead
  // of raising.
  TIniFile ini(Path("Tavlume.ini"));
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("Form1", "cmbPlace_Text", "inside");
  ini.UpdateFile();
  EXPECT_EQ(ReadText(Path("Tavlume.ini")), "[Form1]\ncmbPlace_Text=inside\n");
  TIniFile again(Path("Tavlume.ini"));
  EXPECT_EQ(again.ReadString("Form1", "cmbPlace_Text", ""), "inside");
}

TEST_F(IniFileOnDisk, FailedUpdateKeepsTheOldFile) {
  const std::string file = Path("Tavlume.ini");
  // The old file is written with CRLF line ends, so the final check proves its exact bytes
  // survive.
  std::ofstream(file) << "[Form1]\r\nFormVersion=0\r\n";
  TIniFile ini(file);
  ini.WriteInteger("Form1", "FormVersion", 1);
  // A read-only folder stops any new file from being created in it, so UpdateFile has to fail.
  ASSERT_EQ(::chmod(FDir.c_str(), 0500), 0);
  if (::access(FDir.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore permissions";
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_EQ(ReadText(file), "[Form1]\r\nFormVersion=0\r\n");
}

TEST_F(IniFileOnDisk, RefusesAFileThatIsTooLarge) {
  const std::string file = Path("big.ini");
  { std::ofstream create(file); }
  // truncate extends the empty file to one byte past the limit without writing data, so only the
  // size is being tested.
  ASSERT_EQ(::truncate(file.c_str(), TIniFile::kMaxFileSize + 1), 0);
  // The braces build a temporary, so the constructor itself must raise.
  EXPECT_THROW(TIniFile{file}, EReadError);
}

TEST(IniFile, UpdateWithoutAFileNameRaises) {
  // A TIniFile made without a name holds text only, so saving it raises the create error.
  EXPECT_THROW(TIniFile().UpdateFile(), EFCreateError);
}

}  // namespace
}  // namespace tav
