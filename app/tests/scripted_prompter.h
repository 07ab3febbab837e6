#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/prompter.h"

namespace tav::testing_support {

/// Answers the workflow's questions from a script and records what it was told.
class TScriptedPrompter : public TPrompter {
 public:
  void Show(TMessageKind Kind, const std::string& Text) override {
    Informed.push_back(Text);
    Kinds.push_back(Kind);
  }
  bool ConfirmOkCancel(const std::string& Caption, const std::string& Text) override {
    Asked.push_back(Caption + "|" + Text);
    return Next();
  }
  bool AskYesNo(const std::string& Text) override {
    Asked.push_back(Text);
    return Next();
  }
  TPictureChoice PickPictureFiles() override { return {PictureFiles, PictureFilesAllPictures}; }
  std::optional<std::string> PickFolder(const std::string& Initial) override {
    Asked.push_back("folder:" + Initial);
    return Folder;
  }
  std::optional<std::string> PickDataFile(bool ForSaving) override {
    Asked.push_back(ForSaving ? "save data" : "open data");
    return DataFile;
  }

  std::deque<bool> Answers;  ///< for ConfirmOkCancel and AskYesNo, in order; empty: No
  std::vector<std::string> PictureFiles;
  bool PictureFilesAllPictures = false;
  std::optional<std::string> Folder;
  std::optional<std::string> DataFile;  ///< what both data dialogs answer
  std::vector<std::string> Informed;  ///< every message box's text, in order
  std::vector<TMessageKind> Kinds;    ///< and its kind
  std::vector<std::string> Asked;

 private:
  bool Next() {
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

}  // namespace tav::testing_support
