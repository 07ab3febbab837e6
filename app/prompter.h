#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tav {

/// The message boxes and dialogs of the workflow. The window answers them with Qt
/// dialogs, tests with a script, the command line without asking. Texts may hold
/// "\r\n" line breaks.
class TPrompter {
 public:
  virtual ~TPrompter() = default;

  /// An information box with an OK button.
  virtual void Inform(const std::string& Text) = 0;
  /// A modal box with OK and Cancel; true for OK.
  virtual bool ConfirmOkCancel(const std::string& Caption, const std::string& Text) = 0;
  /// A confirmation with Yes and No; true for Yes (closing counts as No).
  virtual bool AskYesNo(const std::string& Text) = 0;
  /// The picture dialog of Open Pictures: the chosen names, none when cancelled.
  virtual std::vector<std::string> PickPictureFiles() = 0;
  /// The folder picker, starting at Initial; nothing when cancelled.
  virtual std::optional<std::string> PickFolder(const std::string& Initial) = 0;
};

}  // namespace tav
