/*
 * Keeps the main window's fields, list contents and window placement in an INI file under one
 * section, and the caption as a separate file, both in a settings folder. Lists become their own
 * sections holding Item0, Item1, … and a Count. Placement rectangles are written under a
 * desktop-size-suffixed key and a plain key; reading prefers the suffixed one and falls back to
 * the plain one. TFormStorage::Save does nothing and answers false until Restore has been called
 * on the same object. The folder is the program folder when it already holds the INI file, else
 * under XDG_CONFIG_HOME, else under the home folder's .config.
 */
#include "app/form_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"
#include "platform/str_to_int.h"
#include "platform/stream.h"

namespace tav {
namespace {

constexpr std::string_view kSection = "Form1";
constexpr std::string_view kCaptionLines = "cxRichEdit1_Lines";
constexpr std::string_view kFileItems = "lbFiles_Items";
constexpr std::string_view kIniName = "Tavlume.ini";
constexpr std::string_view kRtfName = "Tavlume.rtf";
// The saved caption is a few KiB; this only keeps a stray huge file from exhausting memory.
constexpr std::int64_t kMaxCaptionFileSize = 64 * 1024 * 1024;

// For example, "lbFiles_Items" gives the section "Form1\lbFiles_Items".
std::string ListSection(std::string_view List) {
  return std::string(kSection) + "\\" + std::string(List);
}

// A 1920 by 1080 desktop gives "(1920x1080)", so each desktop size keeps its own placement keys.
std::string DesktopSuffix(TDesktopSize Desktop) {
  return Format("(%dx%d)", Desktop.Width, Desktop.Height);
}

std::string RectText(const TPlacementRect& Rect) {
  return Format("%d,%d,%d,%d", Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

// Reads "Left,Top,Right,Bottom". If a field fails TryStrToInt or a comma is missing, the whole
// rectangle is rejected, so "10,20,30" fails at the third comma search.
std::optional<TPlacementRect> ParseRect(const std::string& Text) {
  std::int32_t values[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three fields end at a comma; the fourth takes the rest of the text.
    const std::size_t comma = i < 3 ? Text.find(',', start) : Text.size();
    if (comma == std::string::npos) return std::nullopt;
    const auto value = TryStrToInt(Text.substr(start, comma - start));
    if (!value) return std::nullopt;
    values[i] = *value;
    start = comma + 1;
  }
  return TPlacementRect{values[0], values[1], values[2], values[3]};
}

// Item keys are "Item" and a decimal number, in any letter case.
bool IsItemKey(const std::string& Key) {
  // "Item" alone is rejected because it has no number. "item12" is accepted, and "Item1a" is
  // rejected.
  if (Key.size() <= 4 || !SameText(Key.substr(0, 4), "Item")) return false;
  return Key.find_first_not_of("0123456789", 4) == std::string::npos;
}

void WriteList(TIniFile& Ini, std::string_view List, const std::vector<std::string>& Items) {
  const std::string section = ListSection(List);
  // Clearing first removes the items of a longer earlier list and puts Count after the
  // items; keys of other kinds in the section are left alone.
  for (const std::string& key : Ini.ReadSection(section))
    if (IsItemKey(key) || SameText(key, "Count")) Ini.DeleteKey(section, key);
  // Items are numbered from 0 in list order. ReadList reads them back by the same names.
  for (std::size_t i = 0; i < Items.size(); ++i)
    Ini.WriteString(section, "Item" + std::to_string(i), Items[i]);
  // Written after the items, as a 32-bit count.
  Ini.WriteInteger(section, "Count", static_cast<std::int32_t>(Items.size()));
}

void ReadList(const TIniFile& Ini, std::string_view List, std::vector<std::string>& Items) {
  const std::string section = ListSection(List);
  // Without a Count the list keeps whatever Items already held, such as its defaults.
  if (!Ini.ValueExists(section, "Count")) return;
  // A hand-edited Count cannot make us invent more entries than the section has keys.
  const std::int64_t keys = static_cast<std::int64_t>(Ini.ReadSection(section).size());
  // A Count of 1000 in a section holding only Item0, Item1 and Count gives 3 entries. The missing
  // Item2 reads as empty. A negative Count gives none.
  const std::int64_t count = std::clamp<std::int64_t>(Ini.ReadInteger(section, "Count", 0), 0, keys);
  Items.clear();
  Items.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    Items.push_back(Ini.ReadString(section, "Item" + std::to_string(i), ""));
}

// If any one of the five values is missing or unparsable, there is no placement at all, not a
// partial one.
std::optional<TFormPlacement> ReadPlacement(const TIniFile& Ini, TDesktopSize Desktop) {
  const auto rect = [&](const std::string& Key) -> std::optional<TPlacementRect> {
    const std::string sized = Key + DesktopSuffix(Desktop);
    const std::string& key = Ini.ValueExists(kSection, sized) ? sized : Key;
    if (!Ini.ValueExists(kSection, key)) return std::nullopt;
    return ParseRect(Ini.ReadString(kSection, key, ""));
  };
  const auto minMax = rect("MinMaxPos");
  const auto norm = rect("NormPos");
  const auto showCmd = TryStrToInt(Ini.ReadString(kSection, "ShowCmd", ""));
  const auto flags = TryStrToInt(Ini.ReadString(kSection, "Flags", ""));
  const auto ppi = TryStrToInt(Ini.ReadString(kSection, "PixelsPerInch", ""));
  if (!minMax || !norm || !showCmd || !flags || !ppi) return std::nullopt;
  return TFormPlacement{*showCmd, *flags, *ppi, *minMax, *norm};
}

// Edges count as on the monitor.
bool OnMonitor(std::int32_t X, std::int32_t Y, const std::vector<TPlacementRect>& Monitors) {
  for (const TPlacementRect& m : Monitors)
    if (X >= m.Left && X <= m.Right && Y >= m.Top && Y <= m.Bottom) return true;
  return false;
}

// A design width as stored: a whole number 1..kMaxDesignWidth, nothing else.
std::optional<int> DesignWidthFrom(const std::string& Text) {
  // Only plain digits are accepted, so signs, spaces and empty text are rejected. The six-digit
  // cap keeps std::stoi within int range; "0" then fails the range check.
  if (Text.empty() || Text.size() > 6 || Text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int width = std::stoi(Text);
  if (width < 1 || width > kMaxDesignWidth) return std::nullopt;
  return width;
}

}  // namespace

// Text that is no valid design width falls back to kDefaultDesignWidth.
int DesignWidthFromText(const std::string& Text) { return DesignWidthFrom(Text).value_or(kDefaultDesignWidth); }

int DesignWidthOf(const TFormProperties& Properties) {
  // An unchecked box answers 0 whatever the text says.
  return Properties.cbScaleToPicture_Checked ? DesignWidthFromText(Properties.edtDesignWidth_Text) : 0;
}

// Both corners of the normal rectangle must lie on a monitor, not necessarily the same one, and
// the stored pixels per inch must match the screen exactly.
bool PlacementFits(const TFormPlacement& Placement, std::int32_t ScreenPixelsPerInch,
                   const std::vector<TPlacementRect>& Monitors) {
  const TPlacementRect& r = Placement.NormPos;
  return Placement.PixelsPerInch == ScreenPixelsPerInch && OnMonitor(r.Left, r.Top, Monitors) &&
         OnMonitor(r.Right, r.Bottom, Monitors);
}

void SaveFormState(TIniFile& Ini, const TFormProperties& Properties, const TFormPlacement& Placement,
                   TDesktopSize Desktop) {
  const std::string suffix = DesktopSuffix(Desktop);
  // Always written as 0. RestoreFormState refuses only a negative value.
  Ini.WriteInteger(kSection, "FormVersion", 0);
  Ini.WriteInteger(kSection, "ShowCmd", Placement.ShowCmd);
  Ini.WriteInteger(kSection, "Flags", Placement.Flags);
  Ini.WriteInteger(kSection, "PixelsPerInch", Placement.PixelsPerInch);
  // The plain key is what another desktop size falls back to, so it holds the latest placement
  // from whichever size saved last.
  Ini.WriteString(kSection, "MinMaxPos" + suffix, RectText(Placement.MinMaxPos));
  Ini.WriteString(kSection, "MinMaxPos", RectText(Placement.MinMaxPos));
  Ini.WriteString(kSection, "NormPos" + suffix, RectText(Placement.NormPos));
  Ini.WriteString(kSection, "NormPos", RectText(Placement.NormPos));
  Ini.WriteString(kSection, "edtHeight_Text", Properties.edtHeight_Text);
  Ini.WriteString(kSection, "cmbPlace_Text", Properties.cmbPlace_Text);
  Ini.WriteString(kSection, "cmbVPlace_Text", Properties.cmbVPlace_Text);
  Ini.WriteInteger(kSection, "cmbVPlace_ItemIndex", Properties.cmbVPlace_ItemIndex);
  Ini.WriteInteger(kSection, "cmbPlace_ItemIndex", Properties.cmbPlace_ItemIndex);
  WriteList(Ini, kCaptionLines, Properties.cxRichEdit1_Lines);
  WriteList(Ini, kFileItems, Properties.lbFiles_Items);
  Ini.WriteString(kSection, "edtTargetDirectory_Text", Properties.edtTargetDirectory_Text);
  Ini.WriteBool(kSection, "cbTargetDirectory_Checked", Properties.cbTargetDirectory_Checked);
  Ini.WriteBool(kSection, "cbLossless_Checked", Properties.cbLossless_Checked);
  Ini.WriteBool(kSection, "cbScaleToPicture_Checked", Properties.cbScaleToPicture_Checked);
  Ini.WriteString(kSection, "edtDesignWidth_Text", Properties.edtDesignWidth_Text);
  Ini.WriteString(kSection, "cmbJpegQuality_Text", Properties.cmbJpegQuality_Text);
  Ini.WriteString(kSection, "cmbSaveAs_Text", Properties.cmbSaveAs_Text);
}

bool RestoreFormState(const TIniFile& Ini, TFormProperties& Properties,
                      std::optional<TFormPlacement>& Placement, TDesktopSize Desktop) {
  // A refused file leaves both Properties and Placement untouched.
  if (Ini.ReadInteger(kSection, "FormVersion", 0) < 0) return false;
  // Placement is replaced even when this yields no value, dropping any earlier placement.
  Placement = ReadPlacement(Ini, Desktop);
  TFormProperties& p = Properties;
  // Each read defaults to the field's current value, so keys missing from the file keep the
  // caller's defaults.
  p.edtHeight_Text = Ini.ReadString(kSection, "edtHeight_Text", p.edtHeight_Text);
  p.cmbPlace_Text = Ini.ReadString(kSection, "cmbPlace_Text", p.cmbPlace_Text);
  p.cmbVPlace_Text = Ini.ReadString(kSection, "cmbVPlace_Text", p.cmbVPlace_Text);
  p.cmbVPlace_ItemIndex = Ini.ReadInteger(kSection, "cmbVPlace_ItemIndex", p.cmbVPlace_ItemIndex);
  p.cmbPlace_ItemIndex = Ini.ReadInteger(kSection, "cmbPlace_ItemIndex", p.cmbPlace_ItemIndex);
  ReadList(Ini, kCaptionLines, p.cxRichEdit1_Lines);
  ReadList(Ini, kFileItems, p.lbFiles_Items);
  p.edtTargetDirectory_Text = Ini.ReadString(kSection, "edtTargetDirectory_Text", p.edtTargetDirectory_Text);
  p.cbTargetDirectory_Checked =
      Ini.ReadBool(kSection, "cbTargetDirectory_Checked", p.cbTargetDirectory_Checked);
  p.cbLossless_Checked = Ini.ReadBool(kSection, "cbLossless_Checked", p.cbLossless_Checked);
  p.cbScaleToPicture_Checked = Ini.ReadBool(kSection, "cbScaleToPicture_Checked", p.cbScaleToPicture_Checked);
  // An invalid stored design width is ignored and the field keeps its value. This differs from the
  // other text fields, which take any stored text.
  if (DesignWidthFrom(Ini.ReadString(kSection, "edtDesignWidth_Text", "")))
    p.edtDesignWidth_Text = Ini.ReadString(kSection, "edtDesignWidth_Text", "");
  p.cmbJpegQuality_Text = Ini.ReadString(kSection, "cmbJpegQuality_Text", p.cmbJpegQuality_Text);
  p.cmbSaveAs_Text = Ini.ReadString(kSection, "cmbSaveAs_Text", p.cmbSaveAs_Text);
  return true;
}

std::string SettingsFolder(const std::string& ProgramFolder, std::string_view XdgConfigHome,
                           std::string_view Home) {
  // Only an existing file makes a copy portable: a writable program folder is no sign of
  // one (a build folder, or a system folder when root runs the program).
  if (FileExists(SettingsFileName(ProgramFolder))) return ProgramFolder;
  // XDG base directories must be absolute; a relative value is ignored.
  if (!XdgConfigHome.empty() && XdgConfigHome.front() == '/')
    return IncludeTrailingPathDelimiter(std::string(XdgConfigHome)) + "Tavlume";
  // The last choice, used when XDG_CONFIG_HOME is unset, empty or relative.
  return IncludeTrailingPathDelimiter(std::string(Home)) + ".config/Tavlume";
}

std::string SettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string home;
  // An unset or empty HOME falls back to the user's password entry. If neither gives a folder,
  // home stays empty.
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  return SettingsFolder(ProgramFolder(), xdg ? xdg : "", home);
}

std::string SettingsFileName(const std::string& Folder) {
  return IncludeTrailingPathDelimiter(Folder) + std::string(kIniName);
}

std::string CaptionFileName(const std::string& Folder) {
  return IncludeTrailingPathDelimiter(Folder) + std::string(kRtfName);
}

TFormStorage::TFormStorage(std::string Folder) : FFolder(std::move(Folder)) {}

bool TFormStorage::Restore(TFormProperties& Properties, std::optional<TFormPlacement>& Placement,
                           TDesktopSize Desktop) {
  const TIniFile ini(SettingsFileName(FFolder));
  // Set before reading, so Save is allowed afterwards even when RestoreFormState refused the file.
  FRestored = true;
  return RestoreFormState(ini, Properties, Placement, Desktop);
}

bool TFormStorage::Save(const TFormProperties& Properties, const TFormPlacement& Placement,
                        TDesktopSize Desktop) {
  // Refused before any Restore, so nothing is written to the file.
  if (!FRestored) return false;
  EnsureFolder();
  TIniFile ini(SettingsFileName(FFolder));
  SaveFormState(ini, Properties, Placement, Desktop);
  // Settings are written to disk only here, after every key has been set.
  ini.UpdateFile();
  return true;
}

std::optional<std::string> TFormStorage::LoadCaption() const {
  const std::string fileName = CaptionFileName(FFolder);
  if (!FileExists(fileName)) return std::nullopt;
  TFileStream file(fileName, TFileMode::fmOpenRead);
  const std::int64_t size = file.Size();
  // Checked before allocating a buffer of the file's size.
  if (size > kMaxCaptionFileSize)
    throw EReadError(Format("File \"%s\" is too large to be a saved caption", fileName));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Shortened to the bytes actually read, in case the file shrank after its size was taken.
  bytes.resize(static_cast<std::size_t>(file.Read(bytes.data(), size)));
  return bytes;
}

void TFormStorage::SaveCaption(std::string_view Rtf) const {
  EnsureFolder();
  // The caption file's name is replaced only at Commit, so a failed write leaves the earlier
  // caption in place.
  TSafeFileWriter writer(CaptionFileName(FFolder));
  writer.Stream().WriteBuffer(Rtf.data(), static_cast<std::int64_t>(Rtf.size()));
  writer.Commit();
}

void TFormStorage::EnsureFolder() const {
  // An empty folder name or an existing folder needs nothing. Creation errors are deliberately not
  // raised here.
  if (FFolder.empty() || DirectoryExists(FFolder)) return;
  std::error_code error;
  std::filesystem::create_directories(FFolder, error);
  // A folder that could not be made is reported by the write that needs it, naming the file.
}

}  // namespace tav
