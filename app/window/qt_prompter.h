#pragma once

#include <QWidget>

#include "app/prompter.h"

namespace tav {

/// The workflow's questions as the window asks them: message boxes, Qt's own file dialog
/// (files and folders, with a preview of the picture under the cursor) and the folder
/// picker, all owned by Parent, the message boxes by the top modal box while one is up.
class TQtPrompter : public TPrompter {
 public:
  explicit TQtPrompter(QWidget* Parent) : FParent(Parent) {}

  /// Errors with the critical icon, warnings with the warning icon, notices with the
  /// information icon; the program's name as the title.
  void Show(TMessageKind Kind, const std::string& Text) override;
  bool ConfirmOkCancel(const std::string& Caption, const std::string& Text) override;
  bool AskYesNo(const std::string& Text) override;
  TPictureChoice PickPictureFiles() override;
  std::optional<std::string> PickFolder(const std::string& Initial) override;
  std::optional<std::string> PickDataFile(bool ForSaving) override;

 private:
  QWidget* Owner() const;

  QWidget* FParent;
};

/// Text with "\r\n" breaks as Qt shows it.
QString MessageText(const std::string& Text);

}  // namespace tav
