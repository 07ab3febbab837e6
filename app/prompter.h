#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tav {

/// What the picture dialog of Open Pictures answers.
struct TPictureChoice {
  std::vector<std::string> Names;
  bool AllPictures = false;  ///< chosen under the "All pictures" filter
};

/// What a message box tells, which its icon shows.
enum class TMessageKind {
  Error,    ///< a command failed
  Warning,  ///< a command refused what it was given and did nothing
  Notice,   ///< information
};

/// The message boxes and dialogs of the workflow. The window answers them with Qt
/// dialogs, tests with a script, the command line without asking. Texts may hold
/// "\r\n" line breaks.
class TPrompter {
 public:
  virtual ~TPrompter() = default;

  /// A message box of Kind with an OK button.
  virtual void Show(TMessageKind Kind, const std::string& Text) = 0;
  void ShowError(const std::string& Text) { Show(TMessageKind::Error, Text); }
  void Warn(const std::string& Text) { Show(TMessageKind::Warning, Text); }
  void Inform(const std::string& Text) { Show(TMessageKind::Notice, Text); }
  /// A modal warning with OK and Cancel; true for OK.
  virtual bool ConfirmOkCancel(const std::string& Caption, const std::string& Text) = 0;
  /// A question with Yes and No; true for Yes (closing counts as No).
  virtual bool AskYesNo(const std::string& Text) = 0;
  /// The picture dialog of Open Pictures: the chosen names (none when cancelled) and
  /// whether they were chosen under its "All pictures" filter.
  virtual TPictureChoice PickPictureFiles() = 0;
  /// The folder picker, starting at Initial; nothing when cancelled.
  virtual std::optional<std::string> PickFolder(const std::string& Initial) = 0;
  /// The dialog of Open Data (ForSaving false) or Save Data: a description file
  /// ("Tavlume Data|*.tavlume", default extension "tavlume"); nothing when cancelled.
  virtual std::optional<std::string> PickDataFile(bool ForSaving) = 0;
};

}  // namespace tav
