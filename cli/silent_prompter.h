#pragma once

#include "app/prompter.h"

namespace tav::cli {

/// The command line asks nothing: confirmations are yes, dialogs are cancelled, and the
/// last message is kept for the failure line of the picture at hand.
class TSilentPrompter : public TPrompter {
 public:
  void Show(TMessageKind, const std::string& Text) override { LastMessage = Text; }
  bool ConfirmOkCancel(const std::string&, const std::string&) override { return true; }
  bool AskYesNo(const std::string&) override { return true; }
  TPictureChoice PickPictureFiles() override { return {}; }
  std::optional<std::string> PickFolder(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PickDataFile(bool) override { return std::nullopt; }

  std::string LastMessage;
};

}  // namespace tav::cli
