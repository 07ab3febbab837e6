/*
 * Tests the main window end to end inside this process's QApplication. Each test gets a fresh
 * folder whose settings subfolder the window reads and writes, a scripted prompter that records
 * messages and answers questions, and picture fixtures copied from the build's picture folder.
 * Most tests drive the window through its actions, its public handlers, and simulated keys, mouse
 * clicks and drag events. Tests that need a real X server rerun this same program under xvfb-run
 * with one filter and a variable that marks the nested run. A last test starts the window program
 * itself without a display.
 */
#include "app/window/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/tests/byte_files.h"
#include "app/tests/picture_libraries.h"
#include "app/tests/scripted_prompter.h"
#include "app/window/about_box.h"
#include "app/window/batch_progress.h"
#include "app/window/qt_prompter.h"
#include "app/window/toolbar_captions.h"
#include "app/window/zoom_commands.h"
#include "caption/caption_fonts.h"
#include "freeimage/freeimage_library.h"
#include "platform/ini_file.h"
#include "platform/temp_file.h"
#include "testing/damaged_jpeg.h"
#include "view/image_scroll_box.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using testing_support::TScriptedPrompter;

// The build's picture fixtures folder; Copy joins fixture names onto it directly, so each name
// starts with its own separator.
const std::string kPictures = TAVLUME_PICTURES;

std::string ReadFile(const std::string& Name) {
  // Binary mode, so bytes such as "\r" come back exactly as written; a file that cannot be opened
  // reads as an empty string.
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This test program run again under a virtual X display, with only the test Filter; its
// exit status tells whether that test passed there.
int RunUnderXvfb(const std::string& Filter, const std::string& Environment = {}) {
  // The running binary's own path, so the nested run is this same program.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The platform variable makes UnderX11 true in the child. xvfb-run -a picks a free display
  // number, and all output is discarded, so only the exit status reports; std::system gives 0 only
  // when the child exits with 0.
  const std::string command = "TAVLUME_WIDGET_TEST_PLATFORM=xcb " + Environment +
                              " xvfb-run -a -s '-screen 0 900x700x24' '" + self + "' --gtest_filter=" + Filter +
                              " >/dev/null 2>&1";
  return std::system(command.c_str());
}

bool UnderX11() { return qEnvironmentVariable("TAVLUME_WIDGET_TEST_PLATFORM") == "xcb"; }

// The modal box the next command opens, handed to Look and then closed with Answer.
void WhenABoxOpens(const std::function<void(QMessageBox& Box)>& Look,
                   QMessageBox::StandardButton Answer = QMessageBox::Ok) {
  // Polls every 10 ms because the command about to run blocks inside the box's own event loop,
  // where this timer still fires; it is on the heap because it outlives this function.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, Look, Answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box is not up yet, or not yet visible: try again on the next tick.
    if (!box || !box->isVisible()) return;
    // The poll stops before Look runs, so a box that Look or the answer opens is not taken by this
    // poll.
    poll->stop();
    poll->deleteLater();
    Look(*box);
    // A box without the requested button is rejected instead.
    box->button(Answer) ? box->button(Answer)->click() : box->reject();
  });
  poll->start();
}

class Window : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::SetUpPictureLibraries();
    // The process id and the test's name keep parallel runs and consecutive tests from sharing a
    // settings folder.
    FFolder = TempDirectory() + "/tavlume-window-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removed first, in case an aborted earlier run left the folder behind.
    fs::remove_all(FFolder);
    fs::create_directories(FFolder + "/settings");
  }
  void TearDown() override { fs::remove_all(FFolder); }

  std::unique_ptr<TForm1> Open() {
    // Each window gets the scripted prompter, so no real box blocks these tests unless a test
    // passes its own.
    auto window = std::make_unique<TForm1>(&FPrompter, FFolder + "/settings");
    window->show();  // restores the settings
    return window;
  }
  /// Opened and active, so focus and the window's shortcuts work as for a user.
  std::unique_ptr<TForm1> OpenActive() {
    auto window = Open();
    // A failed activation is recorded, but the window is still returned, so the test goes on.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
  }
  std::string Copy(const std::string& Fixture, const std::string& Name) {
    // Overwrites, since some tests copy the same fixture under several names or into a folder that
    // already holds it.
    fs::copy_file(kPictures + Fixture, FFolder + "/" + Name, fs::copy_options::overwrite_existing);
    return FFolder + "/" + Name;
  }

  std::string FFolder;
  TScriptedPrompter FPrompter;
};

TEST_F(Window, FirstStartShowsTheDefaults) {
  // With an empty settings folder, every field shows its built-in default, and the caption editor
  // shows its own component name as text.
  auto window = Open();
  EXPECT_EQ(window->edtHeight->text(), "0");
  EXPECT_EQ(window->cmbPlace->currentText(), "OutSide");
  EXPECT_EQ(window->cmbVPlace->currentText(), "Bottom");
  EXPECT_TRUE(window->cbTargetDirectory->isChecked());
  EXPECT_EQ(window->Editor().toPlainText(), "cxRichEdit1");
  EXPECT_EQ(window->Files().count(), 0);
  EXPECT_EQ(window->windowTitle(), "Tavlume v2.0.0.2");
  EXPECT_FALSE(window->cbLossless->isChecked()) << "a file without the key reads as unticked";
  EXPECT_FALSE(window->cbScaleToPicture->isChecked());
  EXPECT_EQ(window->edtDesignWidth->value(), 1000);
  EXPECT_FALSE(window->edtDesignWidth->isEnabled()) << "the design width matters only when scaling";
  EXPECT_EQ(window->cmbJpegQuality->currentText(), "Default") << "a file without the key reads as Default";
  EXPECT_EQ(window->cmbSaveAs->currentText(), "Same as picture");
  EXPECT_EQ(window->cmbSaveAs->count(), 11) << "Same as picture, then ten formats";
  EXPECT_EQ(window->Action("FileOpenData")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(window->Action("FileAddBatch")->statusTip(), "Add Pictures to batch procedure");
}

TEST_F(Window, SettingsSurviveARestart) {
  {
    auto window = Open();
    window->edtHeight->setText("40");
    // Typed text rather than a chosen item, which is stored with ItemIndex -1, as checked below.
    window->cmbPlace->setEditText("inside");
    window->cmbVPlace->setEditText("Top");
    window->cbTargetDirectory->setChecked(false);
    window->cbLossless->setChecked(true);
    window->cbScaleToPicture->setChecked(true);
    window->edtDesignWidth->setValue(640);
    window->cmbJpegQuality->setEditText("Same as photo");
    window->cmbSaveAs->setCurrentText("webp");
    window->edtTargetDirectory->setText("/tmp/out");
    window->AddDroppedFiles({"/p/a.jpg", "/p/folder"});
    window->Editor().setPlainText("one\ntwo\nthree");
    QTextCursor cursor(window->Editor().document());
    // A fresh cursor sits at position 0, so the word made bold is "one"; the check after the
    // restart reads that first fragment.
    cursor.select(QTextCursor::WordUnderCursor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    // Closing runs the same save that the user's close does.
    window->close();
  }
  TIniFile ini(FFolder + "/settings/Tavlume.ini");
  EXPECT_EQ(ini.ReadString("Form1\\cxRichEdit1_Lines", "Count", ""), "3");
  EXPECT_EQ(ini.ReadString("Form1", "cmbPlace_ItemIndex", ""), "-1");
  EXPECT_EQ(ini.ReadString("Form1", "cbLossless_Checked", ""), "TRUE");
  EXPECT_EQ(ini.ReadString("Form1", "cbScaleToPicture_Checked", ""), "TRUE");
  EXPECT_EQ(ini.ReadString("Form1", "edtDesignWidth_Text", ""), "640");
  EXPECT_EQ(ini.ReadString("Form1", "cmbJpegQuality_Text", ""), "Same as photo");
  EXPECT_EQ(ini.ReadString("Form1", "cmbSaveAs_Text", ""), "webp");
  {
    // Second round: each field is restored from the INI and the RTF file.
    auto window = Open();
    EXPECT_EQ(window->edtHeight->text(), "40");
    EXPECT_EQ(window->cmbPlace->currentText(), "inside");
    EXPECT_EQ(window->cmbVPlace->currentText(), "Top");
    EXPECT_FALSE(window->cbTargetDirectory->isChecked());
    EXPECT_TRUE(window->cbLossless->isChecked());
    EXPECT_TRUE(window->cbScaleToPicture->isChecked());
    EXPECT_EQ(window->edtDesignWidth->value(), 640);
    EXPECT_TRUE(window->edtDesignWidth->isEnabled());
    EXPECT_EQ(window->cmbJpegQuality->currentText(), "Same as photo");
    EXPECT_EQ(window->cmbSaveAs->currentText(), "webp");
    EXPECT_EQ(window->edtTargetDirectory->text(), "/tmp/out");
    ASSERT_EQ(window->Files().count(), 2);
    EXPECT_EQ(window->Files().item(1)->text(), "/p/folder");
    EXPECT_EQ(window->Editor().toPlainText(), "one\ntwo\nthree");
    // The formatting came back through the saved RTF.
    EXPECT_EQ(window->Editor().document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // Two lines instead of three, so the saved line count must shrink.
    window->Editor().setPlainText("one\ntwo");
    window->close();
  }
  TIniFile after(FFolder + "/settings/Tavlume.ini");
  EXPECT_EQ(after.ReadString("Form1\\cxRichEdit1_Lines", "Count", ""), "2");
  // Three lines were stored as Item0 to Item2; after two lines, Item2 must be gone rather than
  // left stale.
  EXPECT_FALSE(after.ValueExists("Form1\\cxRichEdit1_Lines", "Item2"));

  // A hand-edited YES ticks the box.
  after.WriteString("Form1", "cbTargetDirectory_Checked", "YES");
  after.UpdateFile();
  // With the RTF file gone, the caption can only come from the INI lines.
  fs::remove(FFolder + "/settings/Tavlume.rtf");
  auto window = Open();
  EXPECT_TRUE(window->cbTargetDirectory->isChecked());
  EXPECT_EQ(window->Editor().toPlainText(), "one\ntwo") << "the INI lines stand without the RTF file";
}

TEST_F(Window, TheToolbarFollowsAndFormatsTheSelection) {
  // The first word is made bold, red and centred; the first seven characters are then selected,
  // and the toolbar must reflect their format.
  auto window = Open();
  QTextEdit& editor = window->Editor();
  editor.setPlainText("Harbour at dawn");
  QTextCursor cursor(editor.document());
  cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);  // "Harbour "
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setForeground(QColor(255, 0, 0));
  cursor.mergeCharFormat(format);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter | Qt::AlignAbsolute);
  cursor.mergeBlockFormat(centred);
  cursor.setPosition(0);
  // Positions 0 to 7 cover "Harbour" without the trailing space that the first selection took.
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  editor.setTextCursor(cursor);
  // Called directly rather than through the editor's signal, so the toolbar and the remembered
  // selection update right here.
  window->cxRichEdit1SelectionChange();
  EXPECT_TRUE(window->Action("RichEditBold")->isChecked());
  EXPECT_TRUE(window->Action("RichEditAlignCenter")->isChecked());
  EXPECT_EQ(window->ASelStart, 0);
  EXPECT_EQ(window->ASelLength, 7);
  // No point size was set on the text, and the size box shows 8.
  EXPECT_EQ(window->FontSizeBox().currentText(), "8");

  // The font name box took the focus; the remembered word still gets the font.
  cursor.setPosition(10);
  editor.setTextCursor(cursor);
  // The remembered selection is set by hand, as the editor leaves it before the font box takes the
  // focus, while the caret is elsewhere at 10.
  window->ASelStart = 0;
  window->ASelLength = 7;
  window->AdvOfficeFontSelector1SelectFontName("DejaVu Serif");
  EXPECT_EQ(editor.document()->begin().begin().fragment().charFormat().fontFamilies().toStringList(),
            QStringList{"DejaVu Serif"});
  // The handler reselects the remembered range, so the caret ends at 7, its end.
  EXPECT_EQ(editor.textCursor().position(), 7);
  EXPECT_FALSE(window->ASelReturn);

  // Letters in the size box: the conversion error, the size unchanged.
  window->FontSizeBox().setEditText("abc");
  // setEditText alone applies nothing; the size is taken only when textActivated fires.
  emit window->FontSizeBox().textActivated("abc");  // as choosing it in the box does
  ASSERT_EQ(FPrompter.Informed.size(), 1u);
  // The conversion error goes to the prompter's messages, and the text keeps its size until a
  // valid value follows.
  EXPECT_EQ(FPrompter.Informed[0], "'abc' is not a valid integer value");
  EXPECT_FALSE(window->ASelReturn);
  window->FontSizeBox().setEditText("20");
  emit window->FontSizeBox().textActivated("20");
  EXPECT_EQ(editor.document()->begin().begin().fragment().charFormat().fontPointSize(), 20.0);
}

TEST_F(Window, RightToLeftCaptionsShowTheirSideAndFallBackToDejaVu) {
  auto window = Open();
  // A right-to-left paragraph without an alignment stands at its start: the right edge.
  window->LoadCaptionIntoEditor("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\rtlpar \\u1513?\\u1500?\\u1493?\\u1501?\\par"
                                "\\pard\\ltrpar Harbour\\par}");
  QTextEdit& editor = window->Editor();
  QTextCursor cursor(editor.document());
  editor.setTextCursor(cursor);
  window->cxRichEdit1SelectionChange();
  // The right-to-left paragraph reports right alignment although its RTF sets none.
  EXPECT_TRUE(window->Action("RichEditAlignRight")->isChecked());
  cursor.movePosition(QTextCursor::NextBlock);
  editor.setTextCursor(cursor);
  window->cxRichEdit1SelectionChange();
  // The left-to-right paragraph, also without an alignment, reports left.
  EXPECT_TRUE(window->Action("RichEditAlignLeft")->isChecked());
  // Hebrew, which Tahoma lacks, is shown in the font the picture will have it in.
  EXPECT_EQ(editor.document()->begin().begin().fragment().charFormat().fontFamilies().toStringList(),
            (QStringList{kCaptionFontFamily, kCaptionFallbackFamily}));
}

TEST_F(Window, DrawSaveAndBatchThroughTheCommands) {
  // Three copied pictures with "%name" as the caption, drawn, saved and batched into one output
  // folder through the window's actions.
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  auto window = Open();
  window->edtTargetDirectory->setText(QString::fromStdString(out));
  window->Editor().setPlainText("%name");
  window->AddDroppedFiles({QString::fromStdString(Copy("iptc-exif.jpg", "a.jpg")),
                           QString::fromStdString(Copy("basn0g01.png", "b.png")),
                           QString::fromStdString(Copy("testimgari.jpg", "c.jpg"))});
  window->SelectAndLoad(0);
  const int loadedHeight = window->Workflow().TheHeight;
  // Loading already draws the caption, so the shown graphic is taller than the photo's own height.
  EXPECT_GT(window->ImageScrollBox1().Graphic().GetHeight(), loadedHeight);
  window->Action("PictureDraw")->trigger();
  window->Action("FileSaveAsPicture")->trigger();
  EXPECT_TRUE(fs::exists(out + "/a.jpg"));

  // Scaled to the picture, designed for half its width: twice the band.
  const int plainBand = window->ImageScrollBox1().Graphic().GetHeight() - loadedHeight;
  window->cbScaleToPicture->setChecked(true);
  // A design width of half the picture's width doubles the scale; for example, a 640-wide photo
  // with design width 320 gets a band twice as tall.
  window->edtDesignWidth->setValue(window->Workflow().TheWidth / 2);
  window->Action("PictureDraw")->trigger();
  // Two pixels of tolerance for rounding in the scaled band.
  EXPECT_NEAR(window->ImageScrollBox1().Graphic().GetHeight() - loadedHeight, 2 * plainBand, 2);
  window->cbScaleToPicture->setChecked(false);

  // The batch's confirmation question is answered yes.
  FPrompter.Answers = {true};
  window->Action("Batch")->trigger();
  EXPECT_TRUE(fs::exists(out + "/b.png"));
  EXPECT_TRUE(fs::exists(out + "/c.jpg"));
  // The message expression runs only on failure, when the list is not empty.
  EXPECT_TRUE(FPrompter.Informed.empty()) << FPrompter.Informed.front();
}

// What the program looks like when one of the batch's boxes comes up.
struct TBoxMoment {
  std::string Text;          ///< the box's first line
  bool ProgressShown;        ///< the batch's progress box is up
  std::string ModalOwner;    ///< the object name of the top modal widget, if any
};

bool ProgressShown() {
  // Found by object name among the top-level widgets, counting only a visible one.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == kBatchProgressName && widget->isVisible()) return true;
  return false;
}

// Text up to the first "\r" or "\n", or the whole text when there is neither.
std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find_first_of("\r\n")); }

// The scripted answers, noting the moment of each box; Tell runs while a box is up.
class TMomentPrompter : public TScriptedPrompter {
 public:
  void Show(TMessageKind Kind, const std::string& Text) override {
    // The moment is noted before answering, while the program is in the state it had when the box
    // opened.
    Note(Text);
    // Tell runs where a real box would be open, so a test can act as if it were during the box.
    if (Tell) Tell(Text);
    TScriptedPrompter::Show(Kind, Text);
  }
  bool ConfirmOkCancel(const std::string& Caption, const std::string& Text) override {
    // For the confirm box, the caption rather than the text is recorded as its first line.
    Note(Caption);
    return TScriptedPrompter::ConfirmOkCancel(Caption, Text);
  }
  std::vector<TBoxMoment> Moments;
  std::function<void(const std::string& Text)> Tell;

 private:
  void Note(const std::string& Text) {
    // The top modal widget right now: the progress box during a run, and none before or after it.
    QWidget* modal = QApplication::activeModalWidget();
    Moments.push_back({FirstLine(Text), ProgressShown(), modal ? modal->objectName().toStdString() : ""});
  }
};

// The question comes first and alone; the progress box comes up only then, modal, so a
// click on the window during the run is dropped (not replayed after it); a picture that
// cannot be loaded still has its box, above the progress; the closing summary lists the
// damaged photo, which is not saved, and the status bar names its damage.
TEST_F(Window, TheBatchAsksFirstThenShowsProgressAndTakesNoInput) {
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  TMomentPrompter prompter;
  auto window = std::make_unique<TForm1>(&prompter, FFolder + "/settings");
  window->show();
  window->edtTargetDirectory->setText(QString::fromStdString(out));
  const std::string cut = FFolder + "/cut.jpg";
  // A camera JPEG cut short, so it decodes as damaged.
  testing_support::WriteBytes(cut, testing_support::CutShort(testing_support::ReadBytes(kPictures + "NIKON-D100.JPG")));
  // Three entries: a file that does not exist, a good picture and the damaged one.
  window->AddDroppedFiles({QString::fromStdString(FFolder + "/gone.jpg"),
                           QString::fromStdString(Copy("iptc-exif.jpg", "a.jpg")), QString::fromStdString(cut)});
  QPushButton* clear = nullptr;
  for (QPushButton* button : window->findChildren<QPushButton*>())
    if (button->text() == "Clear Files List") clear = button;
  ASSERT_NE(clear, nullptr);
  const auto clickClear = [&] {
    // A real mouse click at the button's centre, sent through the window handle, so modal input
    // blocking applies as it does for a user.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, clear->mapTo(window.get(), clear->rect().center()));
  };
  prompter.Tell = [&](const std::string& Text) {
    // Clicks while the missing file's box is up, which is during the run; the modal progress box
    // must swallow the click.
    if (Text.rfind("Tried loading", 0) == 0) clickClear();  // during the run
  };

  prompter.Answers = {true};
  window->Action("Batch")->trigger();
  // The question, the missing file's box and the summary; the good picture and the damaged one
  // raise no box of their own during the run.
  ASSERT_EQ(prompter.Moments.size(), 3u);
  EXPECT_EQ(prompter.Moments[0].Text, "Warning!");
  EXPECT_FALSE(prompter.Moments[0].ProgressShown) << "the question comes before any progress box";
  EXPECT_EQ(prompter.Moments[1].Text, "Tried loading [" + FFolder + "/gone.jpg] --");
  EXPECT_TRUE(prompter.Moments[1].ProgressShown);
  EXPECT_EQ(prompter.Moments[1].ModalOwner, kBatchProgressName) << "the load's box is owned by the progress box";
  EXPECT_EQ(prompter.Moments[2].Text, "These pictures were not saved:");
  EXPECT_FALSE(prompter.Moments[2].ProgressShown) << "no progress box under the summary";
  // The last message is the summary, which names the cut file and its decoder's error.
  EXPECT_NE(prompter.Informed.back().find(cut + ": damaged (Premature end of JPEG file)"), std::string::npos);
  EXPECT_TRUE(fs::exists(out + "/a.jpg"));
  EXPECT_FALSE(fs::exists(out + "/cut.jpg"));

  // Delivers any queued events, so a click replayed after the run would show up as an emptied
  // list.
  QApplication::processEvents();
  EXPECT_EQ(window->Files().count(), 3) << "the click during the run was taken or replayed";
  auto* damage = window->findChild<QLabel*>("DamageLabel");
  ASSERT_NE(damage, nullptr);
  EXPECT_TRUE(damage->isVisible());
  EXPECT_EQ(damage->text(), "Damaged picture: Premature end of JPEG file");
  // Loading a good picture hides the damage label again.
  window->SelectAndLoad(1);
  EXPECT_FALSE(damage->isVisible());
  clickClear();  // the same click outside a run does clear the list
  EXPECT_EQ(window->Files().count(), 0);
}

// The window's own message boxes during a run are owned by the progress box, so it never
// covers them; the question and the summary, with no progress box up, by the window.
TEST_F(Window, TheBatchsMessageBoxesStayAboveItsProgress) {
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  // No prompter, so the window uses its own message boxes, whose parent widgets can then be read.
  auto window = std::make_unique<TForm1>(nullptr, FFolder + "/settings");
  window->show();
  window->edtTargetDirectory->setText(QString::fromStdString(out));
  window->AddDroppedFiles({QString::fromStdString(FFolder + "/gone.jpg"),
                           QString::fromStdString(Copy("iptc-exif.jpg", "a.jpg"))});
  std::vector<std::pair<std::string, std::string>> boxes;  // first line, owner
  QTimer answer;
  // Answers each box as it appears and records its first line and its parent's object name, that
  // is, the owner the prompter chose.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    boxes.emplace_back(FirstLine(box->text().toStdString()), box->parentWidget()->objectName().toStdString());
    // Ok where the box has one, and Yes for the question box.
    box->button(box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes)->click();
  });
  answer.start(10);
  window->Action("Batch")->trigger();
  answer.stop();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].first, "This function will save selected files!");
  EXPECT_NE(boxes[0].second, kBatchProgressName);
  EXPECT_EQ(boxes[1].first, "Tried loading [" + FFolder + "/gone.jpg] --");
  EXPECT_EQ(boxes[1].second, kBatchProgressName);
  EXPECT_EQ(boxes[2].first, "These pictures were not saved:");
  EXPECT_NE(boxes[2].second, kBatchProgressName);
  EXPECT_TRUE(fs::exists(out + "/a.jpg"));
}

// A decoder that crashes takes the process with it: the caption being typed and the
// settings are on disk before any picture is decoded.
TEST_F(Window, WhatWasTypedIsSavedBeforeAPictureIsDecoded) {
  auto window = Open();
  window->AddDroppedFiles({QString::fromStdString(Copy("iptc-exif.jpg", "a.jpg"))});
  // True when the RTF file holds the caption text and the INI file holds the height.
  const auto saved = [&](const std::string& Caption, const std::string& Height) {
    TIniFile ini(FFolder + "/settings/Tavlume.ini");
    std::ifstream in(FFolder + "/settings/Tavlume.rtf");
    const std::string rtf((std::istreambuf_iterator<char>(in)), {});
    return rtf.find(Caption) != std::string::npos && ini.ReadString("Form1", "edtHeight_Text", "") == Height;
  };
  window->Editor().setPlainText("Typed before loading");
  window->edtHeight->setText("33");
  // Loading saves first, so both are on disk as soon as it returns.
  window->SelectAndLoad(0);
  EXPECT_TRUE(saved("Typed before loading", "33"));

  window->Editor().setPlainText("Typed before the batch");
  window->edtHeight->setText("44");
  window->Action("Batch")->trigger();  // saved even when the question is then cancelled
  EXPECT_TRUE(saved("Typed before the batch", "44"));
}

TEST_F(Window, OpenPicturesAddsJpegsOnlyAndLoadsTheFirstEntry) {
  auto window = Open();
  window->AddDroppedFiles({"/earlier/entry.png"});
  // Three files are chosen: two JPEGs with differently cased extensions and a PNG. The count of 2
  // below shows that only a.JPG joins, after the earlier entry.
  FPrompter.PictureFiles = {Copy("testimgari.jpg", "a.JPG"), Copy("testimgari.jpg", "b.jpeg"),
                            Copy("basn0g01.png", "c.png")};
  window->Action("FileAddBatch")->trigger();
  ASSERT_EQ(window->Files().count(), 2);
  EXPECT_EQ(window->Files().item(1)->text().toStdString(), FFolder + "/a.JPG");
  // Entry 0 of the whole list is loaded: here a file that does not exist.
  EXPECT_EQ(window->Workflow().FLastLoadedPic, "/earlier/entry.png");
  ASSERT_EQ(FPrompter.Informed.size(), 1u);
  // rfind with position 0 is a starts-with check.
  EXPECT_EQ(FPrompter.Informed[0].rfind("Tried loading [/earlier/entry.png]", 0), 0u);
}

// Typing moves the caret to the end; Ctrl+A then selects without moving it, and the size
// chosen next belongs to the whole caption.
TEST_F(Window, TheFontSizeBoxAppliesToASelectionMadeWithoutMovingTheCaret) {
  // Active, so typed keys and Ctrl+A reach the editor as they would for a user.
  auto window = OpenActive();
  QTextEdit& editor = window->Editor();
  editor.clear();
  editor.setFocus();
  QTest::keyClicks(&editor, "Harbour");
  // Ctrl+A selects all while the caret stays at 7, the end of the typed word.
  QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(editor.textCursor().selectedText(), "Harbour");
  EXPECT_EQ(window->ASelStart, 0);
  EXPECT_EQ(window->ASelLength, 7);
  // The focus leaves the editor, as a click on the size box would move it; the remembered
  // selection must still be the one used.
  window->FontSizeBox().setFocus();
  window->FontSizeBox().setEditText("20");
  emit window->FontSizeBox().textActivated("20");
  // Walks every fragment of the first block, so no part of "Harbour" keeps its old size.
  for (QTextBlock::iterator it = editor.document()->begin().begin(); !it.atEnd(); ++it)
    EXPECT_EQ(it.fragment().charFormat().fontPointSize(), 20.0) << it.fragment().text().toStdString();
  EXPECT_EQ(editor.textCursor().position(), 7);
  EXPECT_TRUE(FPrompter.Informed.empty());
}

TEST_F(Window, OpenPicturesKeepsItsFilesInTheListWhenDrawingFails) {
  auto window = Open();
  // A height that is not a number makes the drawing after the load fail.
  window->edtHeight->setText("abc");
  const std::string picture = Copy("testimgari.jpg", "a.jpg");
  FPrompter.PictureFiles = {picture};
  window->Action("FileAddBatch")->trigger();
  ASSERT_EQ(window->Files().count(), 1);
  EXPECT_EQ(window->Files().item(0)->text().toStdString(), picture);
  // The added entry is still current and loaded even though the drawing failed.
  EXPECT_EQ(window->Files().currentRow(), 0);
  EXPECT_EQ(window->Workflow().FLastLoadedPic, picture) << "entry 0 was loaded";
  ASSERT_EQ(FPrompter.Informed.size(), 1u) << "the error is still shown";
  EXPECT_EQ(FPrompter.Informed[0], "'abc' is not a valid integer value");
}

// Each edit command on each control that edits text, through the window's actions (as the
// Edit menu and the toolbar run them); the caption stays untouched by the others.
TEST_F(Window, EditCommandsActOnTheFocusedTextControlOnly) {
  auto window = OpenActive();
  QClipboard& clipboard = *QGuiApplication::clipboard();
  window->Editor().setPlainText("Harbour");
  // Each command runs through its action, as the menu or toolbar runs it, whatever has the focus.
  auto run = [&](const char* Name) { window->Action(Name)->trigger(); };

  struct TControl {
    const char* Name;
    QWidget* Focus;
    QLineEdit* Line;
  };
  // Each combo box is focused as a whole, and its text is read and set through its inner line
  // edit.
  const TControl controls[] = {
      {"height", window->edtHeight, window->edtHeight},
      {"place", window->cmbPlace, window->cmbPlace->lineEdit()},
      {"side", window->cmbVPlace, window->cmbVPlace->lineEdit()},
      {"font name", &window->FontNameBox(), window->FontNameBox().lineEdit()},
      {"font size", &window->FontSizeBox(), window->FontSizeBox().lineEdit()},
      {"replace this", window->edtReplaceThis, window->edtReplaceThis},
      {"replace with", window->edtReplaceWith, window->edtReplaceWith},
      {"target", window->edtTargetDirectory, window->edtTargetDirectory},
  };
  for (const TControl& c : controls) {
    SCOPED_TRACE(c.Name);
    c.Line->setText("abc");
    c.Focus->setFocus();
    // For each control: select all and copy, delete then undo, paste over a selection, then cut;
    // the caption must stay unchanged throughout.
    run("EditSelectAll");
    run("EditCopy");
    EXPECT_EQ(clipboard.text(), "abc");
    run("EditDelete");
    EXPECT_EQ(c.Line->text(), "");
    run("EditUndo");
    EXPECT_EQ(c.Line->text(), "abc");
    // The clipboard is overwritten, so the paste and cut results can be told apart from "abc".
    clipboard.setText("42");
    run("EditSelectAll");
    run("EditPaste");
    EXPECT_EQ(c.Line->text(), "42");
    run("EditSelectAll");
    run("EditCut");
    EXPECT_EQ(c.Line->text(), "");
    EXPECT_EQ(clipboard.text(), "42");
    EXPECT_EQ(window->Editor().toPlainText(), "Harbour");
  }

  // The caption editor itself.
  window->Editor().setFocus();
  run("EditSelectAll");
  run("EditCopy");
  EXPECT_EQ(clipboard.text(), "Harbour");
  run("EditDelete");
  EXPECT_EQ(window->Editor().toPlainText(), "");
  run("EditUndo");
  EXPECT_EQ(window->Editor().toPlainText(), "Harbour");

  // Other controls: nothing, neither through the actions nor by the Del key.
  window->Editor().selectAll();
  window->edtHeight->setText("7");
  clipboard.setText("pasted");
  for (QWidget* other : {static_cast<QWidget*>(&window->Files()), static_cast<QWidget*>(&window->ImageScrollBox1()),
                         static_cast<QWidget*>(window->cbTargetDirectory)}) {
    SCOPED_TRACE(other->metaObject()->className());
    other->setFocus();
    // Confirms the focus really moved, so the checks below do not pass vacuously.
    ASSERT_EQ(window->focusWidget(), other);
    QTest::keyClick(other, Qt::Key_Delete);
    for (const char* name : {"EditDelete", "EditCut", "EditPaste", "EditSelectAll", "EditUndo"}) run(name);
    EXPECT_EQ(window->Editor().toPlainText(), "Harbour");
    EXPECT_EQ(window->edtHeight->text(), "7");
  }
  EXPECT_TRUE(FPrompter.Informed.empty());
}

// With "Lossless JPEG" ticked the saved file is the picture on the screen, even when the
// option fields were changed after the drawing.
TEST_F(Window, LosslessSavePictureSavesTheDrawnPlacement) {
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  auto window = Open();
  window->edtTargetDirectory->setText(QString::fromStdString(out));
  // The lossless save ignores the option fields and writes the shown drawing.
  window->cbLossless->setChecked(true);
  window->edtHeight->setText("40");
  window->Editor().setPlainText("%name");
  const std::string source = Copy("iptc-exif.jpg", "photo.jpg");
  window->AddDroppedFiles({QString::fromStdString(source)});
  window->SelectAndLoad(0);
  const int shownHeight = window->ImageScrollBox1().Graphic().GetHeight();
  // Loading drew the caption: the shown picture is the photo plus the 40-pixel band.
  ASSERT_EQ(shownHeight, window->Workflow().TheHeight + 40);

  // These changes come after the drawing, and the lossless save must ignore all of them.
  window->edtHeight->setText("80");
  window->cmbPlace->setEditText("InSide");
  window->cmbVPlace->setEditText("Top");
  window->Action("FileSaveAsPicture")->trigger();
  ASSERT_TRUE(FPrompter.Informed.empty()) << FPrompter.Informed.front();

  TImageScrollBoxPicture original, saved;
  original.LoadFromFile(source, 1);
  saved.LoadFromFile(out + "/photo.jpg", 1);
  ASSERT_EQ(saved.Graphic().GetWidth(), original.Graphic().GetWidth());
  EXPECT_EQ(saved.Graphic().GetHeight(), shownHeight);
  // The photo on top, its rows as they were; the band below it.
  const int rowBytes = original.Graphic().GetWidth() * 3;
  // The photo's last 16 rows are left out of the comparison.
  for (int y = 0; y < original.Graphic().GetHeight() - 16; ++y)
    ASSERT_EQ(0, std::memcmp(saved.Graphic().ScanLine(y), original.Graphic().ScanLine(y), rowBytes)) << "row " << y;
}

TEST_F(Window, KeyboardMovesThroughTheListLoadAsClicksDo) {
  auto window = OpenActive();
  const std::string a = Copy("testimgari.jpg", "a.jpg");
  const std::string b = Copy("basn0g01.png", "b.png");
  const std::string c = Copy("iptc-exif.jpg", "c.jpg");
  window->AddDroppedFiles({QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
  QListWidget& list = window->Files();
  list.setCurrentRow(0);
  // Rows made current by the program emit nothing, so nothing has loaded yet.
  EXPECT_TRUE(window->Workflow().FLastLoadedPic.empty()) << "made current by the program: nothing loaded";
  list.setFocus();
  // Each key and the file it must load: Down to b, End to c, Up to b, Home to a.
  const std::pair<Qt::Key, std::string> moves[] = {{Qt::Key_Down, b}, {Qt::Key_End, c}, {Qt::Key_Up, b}, {Qt::Key_Home, a}};
  for (const auto& [key, loaded] : moves) {
    QTest::keyClick(&list, key);
    EXPECT_EQ(window->Workflow().FLastLoadedPic, loaded);
    // The view shows the newly loaded picture, so its width matches the workflow's.
    EXPECT_EQ(window->ImageScrollBox1().Graphic().GetWidth(), window->Workflow().TheWidth);
  }
  // A key that moves nothing loads nothing again.
  window->Workflow().FLastLoadedPic.clear();
  // At row 0, Up moves nothing, so nothing is chosen.
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_TRUE(window->Workflow().FLastLoadedPic.empty());
  // A click still loads, also on the current entry.
  const QRect itemRect = list.visualItemRect(list.item(0));
  // A click on the row that is already current still emits through itemClicked.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, itemRect.center());
  EXPECT_EQ(window->Workflow().FLastLoadedPic, a);
  EXPECT_TRUE(FPrompter.Informed.empty());
}

TEST_F(Window, CommandLineFilesAreStoredAsAbsolutePaths) {
  fs::create_directories(FFolder + "/w");
  Copy("basn0g01.png", "w/x.png");
  const fs::path before = fs::current_path();
  // The relative names below resolve against this folder.
  fs::current_path(FFolder);
  const std::string expected = (fs::current_path() / "w/x.png").string();
  auto window = Open();
  window->AddDroppedFiles({"/earlier.jpg"});
  // Both spellings normalise to the same absolute path, and each is added as its own entry.
  window->AddCommandLineFiles({"w/x.png", "./w/../w/x.png"});
  // The old folder is restored before any assertion can end the test early.
  fs::current_path(before);
  ASSERT_EQ(window->Files().count(), 3);
  EXPECT_EQ(window->Files().item(1)->text().toStdString(), expected);
  EXPECT_EQ(window->Files().item(2)->text().toStdString(), expected);
  EXPECT_EQ(window->Workflow().FLastLoadedPic, expected) << "the first named file is loaded";
  // Row 1 is the first command-line entry, after the earlier one.
  EXPECT_EQ(window->Files().currentRow(), 1);
  EXPECT_TRUE(FPrompter.Informed.empty());
}

TEST_F(Window, AfterABatchTheListHighlightsThePictureShown) {
  const std::string out = FFolder + "/out";
  fs::create_directories(out);
  auto window = Open();
  window->edtTargetDirectory->setText(QString::fromStdString(out));
  window->AddDroppedFiles({QString::fromStdString(Copy("testimgari.jpg", "a.jpg")),
                           QString::fromStdString(Copy("iptc-exif.jpg", "b.jpg")),
                           QString::fromStdString(Copy("basn0g01.png", "c.png"))});
  window->SelectAndLoad(0);
  FPrompter.Answers = {false};  // cancelled: nothing loaded, the highlight stays
  window->Action("Batch")->trigger();
  EXPECT_EQ(window->Files().currentRow(), 0);
  FPrompter.Answers = {true};
  window->Action("Batch")->trigger();
  // After the run, the last picture processed, c.png, is the one shown and highlighted.
  EXPECT_EQ(window->Workflow().FLastLoadedPic, FFolder + "/c.png");
  EXPECT_EQ(window->Files().currentRow(), 2);
  EXPECT_TRUE(window->Files().item(2)->isSelected());
  EXPECT_TRUE(FPrompter.Informed.empty());
}

// Files dropped anywhere on the window, the caption editor included, join the list; the
// caption does not get their addresses typed into it.
TEST_F(Window, DroppedFilesJoinTheListWhereverTheyAreDropped) {
  auto window = Open();
  window->Editor().setPlainText("Harbour");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/folder")});
  // First the editor's viewport, which would otherwise take the drop as text, then the window
  // itself.
  for (QWidget* target : {window->Editor().viewport(), static_cast<QWidget*>(window.get())}) {
    SCOPED_TRACE(target->metaObject()->className());
    window->Files().clear();
    const QPoint at(10, 10);
    // The enter event must be accepted, or a real drag would never deliver the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(window->Files().count(), 2);
    EXPECT_EQ(window->Files().item(0)->text(), "/p/a.jpg");
    EXPECT_EQ(window->Files().item(1)->text(), "/p/folder");
    EXPECT_EQ(window->Editor().toPlainText(), "Harbour");
  }
  // Text dragged onto the editor stays the editor's.
  QMimeData text;
  text.setText(" at dawn");
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->Editor().viewport(), &enter);
  QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->Editor().viewport(), &drop);
  EXPECT_TRUE(window->Editor().toPlainText().contains("at dawn"));
  EXPECT_EQ(window->Files().count(), 2);
}

TEST_F(Window, SelectingAnEmptyFileSaysSoInTheStatusBar) {
  auto window = Open();
  // Creates a file of zero bytes.
  std::ofstream(FFolder + "/empty.jpg").close();
  window->AddDroppedFiles({QString::fromStdString(FFolder + "/empty.jpg"),
                           QString::fromStdString(Copy("testimgari.jpg", "a.jpg"))});
  window->SelectAndLoad(0);
  EXPECT_TRUE(window->ImageScrollBox1().Graphic().IsEmpty());
  EXPECT_EQ(window->statusBar()->currentMessage(), "The picture is empty (its file has no bytes)");
  EXPECT_TRUE(FPrompter.Informed.empty()) << "not a failure: no box";
  window->SelectAndLoad(1);
  // Loading a normal picture clears the status message.
  EXPECT_EQ(window->statusBar()->currentMessage(), "");
}

TEST_F(Window, TheViewZoomsByKeysAndWheelAndKeepsItsPlaceOverDrawCurrent) {
  using enum TZoomMode;
  auto window = Open();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->Editor().setPlainText("%name");
  window->AddDroppedFiles({QString::fromStdString(Copy("iptc-exif.jpg", "a.jpg")),
                           QString::fromStdString(Copy("testimgari.jpg", "b.jpg"))});
  window->SelectAndLoad(0);
  TImageScrollBox& view = window->ImageScrollBox1();
  QWidget& viewport = *view.viewport();
  const QLabel* percent = window->findChild<QLabel*>("ZoomPercent");
  ASSERT_NE(percent, nullptr);
  // The start: the captioned 640 x 480 photo fitted into the view.
  EXPECT_EQ(view.ZoomMode(), zmFitToPage);
  // The fit is below 100 %, since the captioned photo is larger than the view.
  const float fit = view.ZoomPercent();
  ASSERT_LT(fit, 100.0f);
  EXPECT_EQ(percent->text(), ZoomText(fit));

  // Keys zoom around the view's centre, since the pointer is not over it, in steps of 1.25.
  // (The anchor is a place on the screen: the bars the zoom brings do not move it.)
  const int centre = viewport.rect().center().y();
  // The picture row under the view's vertical centre: the offset from the picture's top, scaled
  // from the displayed height to the picture's height.
  const auto rowAtCentre = [&] {
    return double(centre - view.ImageOrigin().y()) * view.Graphic().GetHeight() /
           view.DisplayedGraphic().GetHeight();
  };
  const double centreRow = rowAtCentre();
  view.setFocus();
  // Ctrl+1 sets the actual size, 100 %.
  QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(view.ZoomMode(), zmPercent);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 100.0f);
  EXPECT_EQ(percent->text(), "100 %");
  // The fitted picture fills the view's height: the row at the centre stays there.
  EXPECT_NEAR(rowAtCentre(), centreRow, 2.0);
  window->Files().setFocus();  // the keys work anywhere in the window but the editor
  QTest::keyClick(&window->Files(), Qt::Key_Equal, Qt::ControlModifier);
  // Each Ctrl+= step multiplies by 1.25: 100 % becomes 125 %, and Ctrl+- takes it back.
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 125.0f);
  EXPECT_EQ(percent->text(), "125 %");
  QTest::keyClick(&window->Files(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 100.0f);

  // In the caption editor the keys are the editor's: no zoom, and no text typed either.
  window->Editor().setFocus();
  // Ctrl+=, Ctrl+- and Ctrl+0 are the zoom keys elsewhere in the window.
  for (Qt::Key key : {Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0})
    QTest::keyClick(&window->Editor(), key, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 100.0f);
  EXPECT_EQ(window->Editor().toPlainText(), "%name");

  // Ctrl+wheel over the view zooms, whatever has the focus.
  const QPoint pointer(40, 30);
  // A vertical angle delta of 120 is one wheel notch up, one zoom step in.
  QWheelEvent wheel(pointer, viewport.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&viewport, &wheel);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 125.0f);
  EXPECT_EQ(percent->text(), "125 %");

  // Dragging moves the picture.
  view.SetHorzScrollPosition(0);
  view.SetVertScrollPosition(0);
  // A drag of 50 pixels left and 40 up from scroll position 0, 0 scrolls by exactly those amounts.
  QTest::mousePress(&viewport, Qt::LeftButton, {}, QPoint(200, 150));
  QTest::mouseMove(&viewport, QPoint(150, 110));
  QTest::mouseRelease(&viewport, Qt::LeftButton, {}, QPoint(150, 110));
  EXPECT_EQ(view.HorzScrollPosition(), 50);
  EXPECT_EQ(view.VertScrollPosition(), 40);

  // Draw Current keeps the zoom and the place on the caption.
  view.SetVertScrollPosition(view.verticalScrollBar()->maximum());
  const int bottom = view.VertScrollPosition();
  window->Editor().setPlainText("%name\nsecond line");
  window->Action("PictureDraw")->trigger();
  EXPECT_EQ(view.ZoomMode(), zmPercent);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 125.0f);
  EXPECT_EQ(view.HorzScrollPosition(), 50);
  EXPECT_EQ(view.VertScrollPosition(), bottom);
  EXPECT_GT(view.verticalScrollBar()->maximum(), bottom) << "the taller caption made the picture taller";

  // Ctrl+0 fits the page again.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(view.ZoomMode(), zmFitToPage);
  EXPECT_EQ(percent->text(), ZoomText(view.ZoomPercent()));

  // Zoomed, then another picture: it starts fitted (this one is small: 100 %).
  QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
  ASSERT_EQ(view.ZoomMode(), zmPercent);
  window->SelectAndLoad(1);
  EXPECT_EQ(view.ZoomMode(), zmFitToPage);
  EXPECT_FLOAT_EQ(view.ZoomPercent(), 100.0f);
  EXPECT_EQ(percent->text(), "100 %");
  EXPECT_EQ(view.HorzScrollPosition(), 0);
  EXPECT_TRUE(FPrompter.Informed.empty());
}

// Under a virtual X display, the window with a captioned picture, kept for a person to
// look at (the test's output folder).
TEST_F(Window, ScreenshotUnderXvfb) {
  // Skipped where xvfb-run is not installed.
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // The outer run reruns only this test under Xvfb, passing the output path in TAVLUME_SHOT,
  // checks the image, and keeps a copy.
  if (!UnderX11()) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(RunUnderXvfb("Window.ScreenshotUnderXvfb", "TAVLUME_SHOT='" + FFolder + "/window.png'"), 0);
    const QImage shot(QString::fromStdString(FFolder + "/window.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 700);
    // Beside the test program, in the build folder.
    const fs::path kept = fs::path(self).parent_path() / "screenshots";
    fs::create_directories(kept);
    fs::copy_file(FFolder + "/window.png", kept / "window.png", fs::copy_options::overwrite_existing);
    return;
  }
  // The nested run under X: the window is drawn with a caption and a picture, then grabbed to the
  // given file.
  auto window = Open();
  window->Editor().setHtml("<p align=center><b>Harbour at dawn</b></p>");
  window->AddDroppedFiles({QString::fromStdString(Copy("iptc-exif.jpg", "harbour.jpg"))});
  window->SelectAndLoad(0);
  // Lets pending layout and paint events run before the grab.
  QApplication::processEvents();
  const QString out = qEnvironmentVariable("TAVLUME_SHOT");
  ASSERT_TRUE(window->grab().save(out));
  EXPECT_TRUE(FPrompter.Informed.empty());
}

// The style and font a test lays the window out with, and back to the program's own after.
class TFixedLook {
 public:
  // The application's font and style name are remembered first, so the destructor restores them
  // for later tests.
  TFixedLook(const QString& Family, int Points) : FFont(QApplication::font()), FStyle(QApplication::style()->name()) {
    RegisterCaptionFonts();  // Tahoma and DejaVu Sans from the build, whatever the machine has
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(Family, Points));
  }
  ~TFixedLook() {
    QApplication::setStyle(FStyle);
    QApplication::setFont(FFont);
  }

 private:
  QFont FFont;
  QString FStyle;
};

TEST_F(Window, EveryToolbarCommandIsInViewAtTheWindowsSize) {
  struct TCase {
    const char* Family;
    int Points;
    bool Captions;  // room for the captions beside the file and drawing icons
  };
  // The caption font, a common desktop font and a large one.
  for (const TCase& c : {TCase{"Tahoma", 8, true}, TCase{"DejaVu Sans", 10, true}, TCase{"DejaVu Sans", 12, false}}) {
    SCOPED_TRACE(std::string(c.Family) + " " + std::to_string(c.Points));
    TFixedLook look(c.Family, c.Points);
    auto window = Open();
    QApplication::processEvents();
    // The window's size at first show must not grow with the font.
    ASSERT_EQ(window->size(), QSize(750, 589));
    const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 4);
    for (QToolBar* bar : bars) {
      SCOPED_TRACE(bar->windowTitle().toStdString());
      // Qt's toolbar extension button, which appears when actions do not fit, must be absent or
      // hidden.
      const auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
      EXPECT_TRUE(overflow == nullptr || !overflow->isVisible());
      for (QAction* action : bar->actions())
        if (!action->isSeparator()) {
          const QWidget* button = bar->widgetForAction(action);
          ASSERT_NE(button, nullptr);
          EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
          // Each button's right edge, in window coordinates, must not pass the window's width.
          EXPECT_LE(button->mapTo(window.get(), QPoint(button->width(), 0)).x(), window->width());
        }
    }
    const auto* captions = window->findChild<TToolbarCaptions*>();
    ASSERT_NE(captions, nullptr);
    EXPECT_EQ(captions->CaptionsShown(), c.Captions);
    // The Drawing toolbar is found by object name among the children of the first toolbar's
    // parent.
    const auto* batch = qobject_cast<QToolButton*>(bars[0]->parentWidget()->findChild<QToolBar*>("Drawing")->widgetForAction(window->Action("Batch")));
    EXPECT_EQ(batch->toolButtonStyle(), c.Captions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    EXPECT_EQ(batch->toolTip(), "Batch Pictures Draw") << "the caption stays as the tool tip";
    // Wider, the captions come back.
    window->resize(1000, 589);
    QApplication::processEvents();
    EXPECT_TRUE(captions->CaptionsShown());
  }
}

// Each entry as its text plus a space and its shortcut, and each separator as "-"; for example,
// "&Quit Ctrl+Q".
QStringList MenuTexts(const QMenu& Menu) {
  QStringList texts;
  for (const QAction* action : Menu.actions())
    texts << (action->isSeparator() ? QStringLiteral("-")
                                    : action->text() + (action->shortcut().isEmpty() ? "" : " " + action->shortcut().toString()));
  return texts;
}

TEST_F(Window, TheFileAndHelpMenus) {
  auto window = Open();
  QStringList titles;
  QMenu* file = nullptr;
  QMenu* help = nullptr;
  for (QAction* entry : window->menuBar()->actions()) {
    titles << entry->text();
    if (entry->text() == "File") file = entry->menu();
    if (entry->text() == "Help") help = entry->menu();
  }
  EXPECT_EQ(titles, (QStringList{"File", "Edit", "Format", "Paragraph", "View", "Help"}));
  ASSERT_TRUE(file && help);
  EXPECT_EQ(MenuTexts(*file), (QStringList{"Open Pictures", "Save Picture", "-", "Batch Pictures Draw", "-",
                                           "&Open Data... Ctrl+O", "&Save Data... Ctrl+Shift+S", "-", "&Quit Ctrl+Q"}));
  EXPECT_EQ(MenuTexts(*help), QStringList{"&About Tavlume"});
  // The shortcuts reach the data commands from anywhere in the window.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->Files().setFocus();
  QTest::keyClick(&window->Files(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(&window->Files(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  // The scripted prompter records each data dialog asked for: one Ctrl+O and one Ctrl+Shift+S give
  // these two.
  EXPECT_EQ(FPrompter.Asked, (std::vector<std::string>{"open data", "save data"}));

  // About: the version, the licence and the libraries' versions as they report them.
  QString title, about;
  // Set up before the trigger, since the About box blocks until the poll closes it.
  WhenABoxOpens([&](QMessageBox& Box) {
    title = Box.windowTitle();
    about = Box.text();
  });
  window->Action("HelpAbout")->trigger();
  EXPECT_EQ(title, "About Tavlume");
  EXPECT_EQ(about.toStdString(), AboutText());
  for (const QString& part : {QStringLiteral("Tavlume 2.0.0.2"), QStringLiteral("General Public License"),
                              QStringLiteral("Qt ") + qVersion(),
                              QStringLiteral("FreeImage ") + FreeImage().FreeImage_GetVersion()})
    EXPECT_TRUE(about.contains(part)) << part.toStdString();
  EXPECT_TRUE(about.contains(QRegularExpression("\nExiv2 \\d+\\.\\d+\\.\\d+"))) << about.toStdString();
  EXPECT_TRUE(about.contains(QRegularExpression("\nlibjpeg-turbo \\d+\\.\\d+\\.\\d+"))) << about.toStdString();

  // Quit closes as the window's close does: the settings are saved.
  window->Files().addItem("/p/kept.jpg");
  // Quit closes the window, which saves, so the entry added just before must reach the INI.
  window->Action("FileQuit")->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(TIniFile(FFolder + "/settings/Tavlume.ini").ReadString("Form1\\lbFiles_Items", "Item0", ""), "/p/kept.jpg");
}

TEST_F(Window, SaveDataWritesWhatOpenDataBringsBack) {
  auto window = Open();
  const std::string name = FFolder + "/harbour.tavlume";
  // Every data dialog returns this name until it is reset.
  FPrompter.DataFile = name;
  window->LoadCaptionIntoEditor("{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0 {\\b Harbour} at %date\\par}");
  // Empty entries and entries with spaces are lines like any other.
  const QStringList lists[] = {{"/p/a.jpg", "", "/p/with space/b.jpg", ""}, {}};
  for (const QStringList& list : lists) {
    SCOPED_TRACE(list.join('|').toStdString());
    window->Files().clear();
    window->AddDroppedFiles(list);
    window->Action("FileSaveData")->trigger();
    ASSERT_TRUE(FPrompter.Informed.empty()) << FPrompter.Informed.front();
    // The list file holds one line per entry, each ending in "\n"; an empty list writes an empty
    // file.
    EXPECT_EQ(ReadFile(name + ".FilesList"), list.isEmpty() ? "" : (list.join('\n') + '\n').toStdString());
    EXPECT_EQ(ReadFile(name).rfind("{\\rtf1", 0), 0u);

    window->Files().clear();
    // A stale entry and other text, so the check can tell that opening replaced both.
    window->Files().addItem("/stale/entry.jpg");
    window->Editor().setPlainText("other");
    window->Action("FileOpenData")->trigger();
    QStringList back;
    for (int i = 0; i < window->Files().count(); ++i) back << window->Files().item(i)->text();
    EXPECT_EQ(back, list) << "an empty list comes back empty, not as the list before";
    EXPECT_EQ(window->Editor().toPlainText(), "Harbour at %date");
    EXPECT_EQ(window->Editor().document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  }
  EXPECT_EQ(FPrompter.Asked, (std::vector<std::string>{"save data", "open data", "save data", "open data"}));

  // An entry with a line break cannot be a line: refused, naming it, and nothing written.
  const std::string captionBefore = ReadFile(name);
  for (const char* broken : {"/p/two\nlines.jpg", "/p/carriage\r.jpg"}) {
    FPrompter.Informed.clear();
    FPrompter.Kinds.clear();
    window->Files().clear();
    window->AddDroppedFiles({"/p/a.jpg", QString::fromUtf8(broken)});
    window->Editor().setPlainText("not saved");
    window->Action("FileSaveData")->trigger();
    ASSERT_EQ(FPrompter.Informed.size(), 1u);
    EXPECT_EQ(FPrompter.Kinds[0], TMessageKind::Warning);
    EXPECT_NE(FPrompter.Informed[0].find(broken), std::string::npos) << FPrompter.Informed[0];
    EXPECT_EQ(ReadFile(name), captionBefore);
    // The list file is still the empty one written for the last list above.
    EXPECT_EQ(ReadFile(name + ".FilesList"), "");
  }

  // A folder that does not exist: the error is shown and nothing is left behind.
  FPrompter.Informed.clear();
  FPrompter.Kinds.clear();
  window->Files().clear();
  FPrompter.DataFile = FFolder + "/missing/x.tavlume";
  window->Action("FileSaveData")->trigger();
  // Exactly one message, of kind Error, naming the path.
  ASSERT_EQ(FPrompter.Kinds, std::vector<TMessageKind>{TMessageKind::Error});
  EXPECT_NE(FPrompter.Informed[0].find("/missing/x.tavlume"), std::string::npos) << FPrompter.Informed[0];

  // Cancelling either dialog changes nothing.
  FPrompter.DataFile.reset();
  window->Files().addItem("/p/kept.jpg");
  window->Action("FileOpenData")->trigger();
  window->Action("FileSaveData")->trigger();
  EXPECT_EQ(window->Files().count(), 1);
  EXPECT_EQ(window->Editor().toPlainText(), "not saved");
}

TEST_F(Window, BoxesSayWhatTheyAre) {
  // The workflow's messages by kind, their texts as before.
  auto window = Open();
  window->AddDroppedFiles({QString::fromStdString(Copy("testimgari.jpg", "a.jpg"))});
  window->SelectAndLoad(0);
  window->edtHeight->setText("abc");
  window->Action("PictureDraw")->trigger();  // a command's error
  window->edtTargetDirectory->setText(QString::fromStdString(FFolder + "/missing"));
  FPrompter.Answers = {true};
  window->Action("Batch")->trigger();  // refused: no target folder
  window->AddDroppedFiles({QString::fromStdString(FFolder + "/absent.jpg")});
  // An entry that is not on disk gives the loading error.
  window->SelectAndLoad(1);  // loads under no extension
  ASSERT_EQ(FPrompter.Informed.size(), 3u) << testing::PrintToString(FPrompter.Informed);
  EXPECT_EQ(FPrompter.Kinds,
            (std::vector<TMessageKind>{TMessageKind::Error, TMessageKind::Warning, TMessageKind::Error}));
  EXPECT_EQ(FPrompter.Informed[0], "'abc' is not a valid integer value");
  EXPECT_EQ(FPrompter.Informed[1].rfind("Target Directory does not exist.\r\n", 0), 0u);
  EXPECT_EQ(FPrompter.Informed[2].rfind("Tried loading [", 0), 0u);

  // The window's boxes show the kind by their icon.
  QApplication::setApplicationName("Tavlume");  // as the program names itself
  TQtPrompter boxes(window.get());
  struct TCase {
    std::function<void()> Open;
    QMessageBox::Icon Icon;
    QString Title;
    QMessageBox::StandardButton Answer;
  };
  // Each case opens one box and names the button the poll presses to close it.
  const TCase cases[] = {
      {[&] { boxes.ShowError("failed"); }, QMessageBox::Critical, "Tavlume", QMessageBox::Ok},
      {[&] { boxes.Warn("refused"); }, QMessageBox::Warning, "Tavlume", QMessageBox::Ok},
      {[&] { boxes.Inform("noted"); }, QMessageBox::Information, "Tavlume", QMessageBox::Ok},
      {[&] { EXPECT_TRUE(boxes.ConfirmOkCancel("Warning!", "Go\r\non?")); }, QMessageBox::Warning, "Warning!",
       QMessageBox::Ok},
      {[&] { EXPECT_TRUE(boxes.AskYesNo("Overwrite?")); }, QMessageBox::Question, "Tavlume", QMessageBox::Yes},
  };
  for (const TCase& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    WhenABoxOpens(
        [&](QMessageBox& Box) {
          icon = Box.icon();
          title = Box.windowTitle();
        },
        c.Answer);
    c.Open();
    EXPECT_EQ(icon, c.Icon) << title.toStdString();
    EXPECT_EQ(title, c.Title);
  }
}

// xprop's WM_NAME and _NET_WM_NAME lines for a shown window.
std::string WindowNames(const QWidget& Window) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(Window.winId()), "WM_NAME", "_NET_WM_NAME"});
  // Waits up to ten seconds for xprop.
  xprop.waitForFinished(10000);
  return xprop.readAllStandardOutput().toStdString();
}

std::string ExactNames(const std::string& Title) {
  // Both X title properties, each holding exactly the title, in xprop's output format.
  return "WM_NAME(STRING) = \"" + Title + "\"\n_NET_WM_NAME(UTF8_STRING) = \"" + Title + "\"\n";
}

// On X11 the titles read exactly as given: the toolkit adds no application name.
TEST_F(Window, ExactTitlesUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xprop is not installed";
  // The outer run reruns only this test under Xvfb; the rerun's exit status is the result.
  if (!UnderX11()) {
    ASSERT_EQ(RunUnderXvfb("Window.ExactTitlesUnderXvfb"), 0) << "the titles differ under X11";
    return;
  }
  QApplication::setApplicationName("Tavlume");
  TForm1 window(nullptr, FFolder + "/settings");  // its own boxes
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The main window's title, as given to it.
  EXPECT_EQ(WindowNames(window), ExactNames("Tavlume v2.0.0.2"));
  const auto boxNames = [](const std::function<void()>& Open) {
    std::string names;
    WhenABoxOpens([&](QMessageBox& Box) {
      if (QTest::qWaitForWindowExposed(&Box)) names = WindowNames(Box);
      // With a screenshot path set, the whole screen is also captured with ImageMagick's import
      // while the About box is up.
      if (const char* shot = std::getenv("TAVLUME_SHOT"); shot && names.find("About") != std::string::npos)
        std::system(("import -window root '" + std::string(shot) + "'").c_str());
    }, QMessageBox::Cancel);
    Open();
    return names;
  };
  EXPECT_EQ(boxNames([&] { window.Action("Batch")->trigger(); }), ExactNames("Warning!"));
  EXPECT_EQ(boxNames([&] { window.Action("FileSaveAsPicture")->trigger(); }), ExactNames("Tavlume"));
  EXPECT_EQ(boxNames([&] { window.Action("HelpAbout")->trigger(); }), ExactNames("About Tavlume"));
}

// The window program where no display can be opened: one line and status 1; the platform
// asked for is used as given.
TEST(WindowProgram, WithoutADisplay) {
  const QString line =
      "tavlume: no desktop display to open a window on; for pictures without a window use tavlume-cli\n";
  // An empty string leaves QT_QPA_PLATFORM unset.
  for (const char* platform : {"xcb", "wayland", "no-such-platform", ""}) {
    SCOPED_TRACE(platform);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    // The platform is set only when one is given, after the inherited values were removed.
    if (*platform) environment.insert("QT_QPA_PLATFORM", platform);
    program.setProcessEnvironment(environment);
    program.start(TAVLUME_WINDOW_PROGRAM, QStringList());
    // Up to a minute for the program to give up.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not an abort";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), line);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  }
  // Offscreen is honoured: the window starts and waits (it is then stopped unsaved).
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(TAVLUME_WINDOW_PROGRAM, QStringList());
  ASSERT_TRUE(program.waitForStarted());
  // Still running after two seconds means the window started and is waiting for input.
  EXPECT_FALSE(program.waitForFinished(2000)) << program.readAllStandardError().toStdString();
  program.kill();
  program.waitForFinished();
  EXPECT_FALSE(program.readAllStandardError().contains("no desktop display"));
}

}  // namespace
}  // namespace tav
