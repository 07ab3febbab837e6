#pragma once

#include <QFontComboBox>
#include <QMainWindow>

#include <memory>
#include <optional>

#include "app/caption_workflow.h"
#include "app/form_storage.h"
#include "app/window/qt_prompter.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTextCursor;
class QTextEdit;
class QWidget;

namespace tav {

class TColorSelector;
class TImageScrollBox;

/// The main window: the caption editor with its formatting toolbar, the option row, the
/// picture list, the image view and the target row, bound to the captioning workflow.
/// Settings are restored at first show and saved at close.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  /// Prompter null: the window asks with its own dialogs (tests pass a scripted one).
  /// SettingsFolder empty: the folder of the settings rule.
  explicit TForm1(TPrompter* Prompter = nullptr, std::string SettingsFolder = {});
  ~TForm1() override;

  TCaptionWorkflow& Workflow() { return *FWorkflow; }
  TImageScrollBox& ImageScrollBox1() { return *FImageScrollBox1; }
  QTextEdit& Editor() { return *cxRichEdit1; }
  QListWidget& Files() { return *lbFiles; }
  QAction* Action(const QString& Name) const;

  /// Files dropped: added to the list as they are.
  void AddDroppedFiles(const QStringList& Paths);
  /// Files named on the command line: added to the list as absolute paths, the first
  /// of them loaded.
  void AddCommandLineFiles(const QStringList& Paths);
  /// Loads the list entry (as a click on it does).
  void SelectAndLoad(int Row);

  /// Replaces the caption editor's content with a caption (RTF or plain text).
  void LoadCaptionIntoEditor(const std::string& Rtf);
  /// The caption toolbar's handlers (exposed for tests).
  void cxRichEdit1SelectionChange();
  void AdvOfficeFontSelector1SelectFontName(const QString& Name);
  void AdvOfficeFontSizeSelector1SelectFontSize();
  void AdvOfficeColorSelector1SelectColor(const QColor& Color);
  void RichEditFontSize(int Step);

  QComboBox& FontSizeBox() { return *FFontSize; }
  QComboBox& FontNameBox() { return *FFontName; }

  // Settings fields, as stored.
  QLineEdit* edtHeight = nullptr;
  QComboBox* cmbPlace = nullptr;
  QComboBox* cmbVPlace = nullptr;
  QCheckBox* cbScaleToPicture = nullptr;
  QSpinBox* edtDesignWidth = nullptr;
  QCheckBox* cbTargetDirectory = nullptr;
  QCheckBox* cbLossless = nullptr;
  QComboBox* cmbJpegQuality = nullptr;  ///< "Default", "Same as photo" or a number
  QComboBox* cmbSaveAs = nullptr;       ///< "Same as picture" or an output format
  QLineEdit* edtTargetDirectory = nullptr;
  QLineEdit* edtReplaceThis = nullptr;
  QLineEdit* edtReplaceWith = nullptr;

  /// Saves the settings now (as closing does); errors are shown, not raised.
  void SaveSettings();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildActions();
  void BuildMenusAndToolbars();
  void BuildCentralArea();
  void RestoreSettings();
  TFormProperties CurrentProperties() const;
  void ApplyProperties(const TFormProperties& Properties);
  TFormPlacement CurrentPlacement() const;
  void SyncOptionsToWorkflow();
  void SyncFilesFromWorkflow();
  /// Runs Work, showing any error in a message box (nothing may pass into Qt's loop).
  void Guard(const std::function<void()>& Work);
  void ShowFileList(bool Visible);
  void ApplyToRememberedSelection(const std::function<void(QTextCursor&)>& Change);
  void UpdateFontSizeBox();
  /// Writes the settings and the caption; raises on failure.
  void WriteSettings();
  /// Saves the caption and the settings before a picture is decoded.
  void SaveBeforeDecoding();
  /// The status bar names the loaded picture's damage, if any.
  void ShowPictureState();

  std::unique_ptr<TQtPrompter> FOwnPrompter;
  TPrompter* FPrompter;
  std::string FSettingsFolder;
  std::unique_ptr<TFormStorage> FStorage;
  bool FRestored = false;

  TImageScrollBox* FImageScrollBox1 = nullptr;
  std::unique_ptr<TImageScrollBoxPicture> FImageScrollBox2;  // the pristine copy, never shown
  std::unique_ptr<TCaptionWorkflow> FWorkflow;

  QTextEdit* cxRichEdit1 = nullptr;
  QListWidget* lbFiles = nullptr;
  QWidget* pnlBatchRename = nullptr;
  QWidget* FListColumn = nullptr;
  QFontComboBox* FFontName = nullptr;
  QComboBox* FFontSize = nullptr;
  TColorSelector* FColor = nullptr;
  QLabel* FDamageLabel = nullptr;

 public:
  // The caption editor's remembered selection.
  int ASelStart = 0;
  int ASelLength = 0;
  bool ASelReturn = false;
};

}  // namespace tav
