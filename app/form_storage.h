#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

class TIniFile;

/// The picture width captions sized to the picture are designed for, unless set; and the
/// largest one taken.
inline constexpr int kDefaultDesignWidth = 1000;
inline constexpr int kMaxDesignWidth = 100000;

/// The main window's stored options with their design-time values.
struct TFormProperties {
  std::string edtHeight_Text = "0";
  std::string cmbPlace_Text = "OutSide";
  std::string cmbVPlace_Text = "Bottom";
  std::int32_t cmbVPlace_ItemIndex = 0;
  std::int32_t cmbPlace_ItemIndex = 0;
  /// The caption editor's lines as plain text.
  std::vector<std::string> cxRichEdit1_Lines = {"cxRichEdit1"};
  /// The picture list, one full path per entry.
  std::vector<std::string> lbFiles_Items;
  std::string edtTargetDirectory_Text;
  bool cbTargetDirectory_Checked = true;
  /// "Lossless JPEG": saves join the caption to the photo's own compressed data.
  bool cbLossless_Checked = false;
  /// "Scale to picture": captions are sized to each picture's width.
  bool cbScaleToPicture_Checked = false;
  /// The picture width captions are designed for, a whole number 1..kMaxDesignWidth;
  /// a stored text that is not one is not restored.
  std::string edtDesignWidth_Text = std::to_string(kDefaultDesignWidth);
  /// "JPEG quality": "Default", "Same as photo" or a number 1..100, as typed.
  std::string cmbJpegQuality_Text = "Default";
  /// "Save as": "Same as picture" or an output format's extension, as chosen.
  std::string cmbSaveAs_Text = "Same as picture";

  bool operator==(const TFormProperties&) const = default;
};

/// The design width a stored text names: a whole number 1..kMaxDesignWidth, else
/// kDefaultDesignWidth.
int DesignWidthFromText(const std::string& Text);
/// The design width Properties give captions: 0 when "Scale to picture" is not ticked.
int DesignWidthOf(const TFormProperties& Properties);

/// A rectangle or a pair of points as the placement keys store them: "%d,%d,%d,%d".
struct TPlacementRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPlacementRect&) const = default;
};

/// The window placement as stored.
struct TFormPlacement {
  /// 1 normal, 2 minimised, 3 maximised.
  std::int32_t ShowCmd = 1;
  std::int32_t Flags = 0;
  /// The screen's logical pixels per inch when the placement was saved.
  std::int32_t PixelsPerInch = 96;
  /// Minimised x, y, then maximised x, y.
  TPlacementRect MinMaxPos = {-1, -1, -1, -1};
  /// The normal (restored) rectangle: left, top, right, bottom.
  TPlacementRect NormPos;

  bool operator==(const TFormPlacement&) const = default;
};

/// The desktop size in pixels; it names the placement keys that are preferred on restore.
struct TDesktopSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

/// True when a restored placement may be applied: it was made at the screen's current
/// pixels per inch and both corners of its normal rectangle lie on one of Monitors.
bool PlacementFits(const TFormPlacement& Placement, std::int32_t ScreenPixelsPerInch,
                   const std::vector<TPlacementRect>& Monitors);

/// Writes FormVersion 0, the placement and the nine properties into the "Form1" section
/// and the list sections, keys in their fixed order for a new file. Each list is written
/// in full with Item0..Item(n-1) then Count, and item keys of a longer earlier list are
/// removed. Keys the program does not know stay as they are.
void SaveFormState(TIniFile& Ini, const TFormProperties& Properties, const TFormPlacement& Placement,
                   TDesktopSize Desktop);

/// Reads what SaveFormState writes. Keys that are missing or malformed leave the values
/// passed in; Placement is filled only when its keys are all there and well-formed (the
/// keys named after Desktop preferred), otherwise it answers nothing for it. Answers false
/// and changes nothing when FormVersion is below 0.
bool RestoreFormState(const TIniFile& Ini, TFormProperties& Properties,
                      std::optional<TFormPlacement>& Placement, TDesktopSize Desktop);

/// The folder that holds the settings file and the saved caption: ProgramFolder when a
/// Tavlume.ini already stands there (a portable copy; the programs never create one
/// there), otherwise XdgConfigHome/Tavlume when XdgConfigHome is an absolute path,
/// otherwise Home/.config/Tavlume. Empty texts count as unset.
std::string SettingsFolder(const std::string& ProgramFolder, std::string_view XdgConfigHome,
                           std::string_view Home);
/// SettingsFolder for the running program (the folder of its file, symbolic links
/// resolved) and its environment ($XDG_CONFIG_HOME, $HOME, else the user database's
/// home folder).
std::string SettingsFolder();

/// The settings file and the autosaved caption of a settings folder.
std::string SettingsFileName(const std::string& Folder);
std::string CaptionFileName(const std::string& Folder);

/// The settings of the main window on disk: Tavlume.ini and Tavlume.rtf in one folder.
/// Saving is refused until a restore has taken place, so a window that never showed its
/// stored settings cannot overwrite them with its design-time values.
class TFormStorage {
 public:
  /// Folder is usually SettingsFolder(); it is created on the first save when missing.
  explicit TFormStorage(std::string Folder);

  const std::string& Folder() const { return FFolder; }

  /// Reads the settings file (a missing file leaves everything as passed in). Raises when
  /// the file exists but cannot be read. Counts as a restore also when FormVersion < 0
  /// skipped it; answers whether values were read.
  bool Restore(TFormProperties& Properties, std::optional<TFormPlacement>& Placement, TDesktopSize Desktop);
  /// Writes the settings file safely, keeping its other sections. Answers false and
  /// writes nothing before a restore. Raises EFCreateError when it cannot be written.
  bool Save(const TFormProperties& Properties, const TFormPlacement& Placement, TDesktopSize Desktop);

  /// The saved caption's RTF bytes as they are; nothing when there is no such file.
  /// Raises EFOpenError when it exists but cannot be read.
  std::optional<std::string> LoadCaption() const;
  /// Writes the caption's RTF bytes as they are, replacing the file only when complete.
  void SaveCaption(std::string_view Rtf) const;

 private:
  void EnsureFolder() const;

  std::string FFolder;
  bool FRestored = false;
};

}  // namespace tav
