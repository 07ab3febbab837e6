/*
 * Builds and drives the main window: a rich-text caption editor, a picture list with a rename
 * grid, a picture view, option rows and actions made from a table. Each command copies the
 * window's fields into the workflow's Options and Files (SyncOptionsToWorkflow), calls the
 * workflow, and copies any changed list back (SyncFilesFromWorkflow). Exceptions from commands are
 * caught by Guard and shown through the prompter. Settings are restored on the first show, written
 * before each decode once restored, and saved on close or logout. The caption's plain lines go
 * with the other properties, and its formatting is stored separately as RTF.
 */
#include "app/window/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "app/jpeg_quality_choice.h"
#include "app/output_format.h"
#include "app/program_version.h"
#include "app/window/about_box.h"
#include "app/window/batch_progress.h"
#include "app/window/color_selector.h"
#include "app/window/edit_commands.h"
#include "app/window/file_drop_target.h"
#include "app/window/picture_list.h"
#include "app/window/toolbar_captions.h"
#include "app/window/zoom_commands.h"
#include "caption/caption_fonts.h"
#include "caption/caption_renderer.h"
#include "caption/rtf/rtf_reader.h"
#include "caption/rtf/rtf_writer.h"
#include "platform/ini_file.h"
#include "platform/str_to_int.h"
#include "view/image_scroll_box.h"

namespace tav {

namespace {

// One row of kActions. In Hint, the text before '|' is the tooltip and the text after it is the
// status tip. Without a '|', the whole hint serves as both.
struct TActionEntry {
  const char* Name;
  const char* Caption;
  const char* Shortcut;
  const char* Hint;  // short|long
  const char* Icon;
  const char* Glyph;  // drawn when the desktop's icon theme has no such icon
};

// Commands with their captions, shortcuts and hints.
constexpr TActionEntry kActions[] = {
    {"EditCut", "Cu&t", "Ctrl+X", "Cut|Cuts the selection and puts it on the Clipboard", "edit-cut", "✂"},
    {"EditCopy", "&Copy", "Ctrl+C", "Copy|Copies the selection and puts it on the Clipboard", "edit-copy", "❐"},
    {"EditPaste", "&Paste", "Ctrl+V", "Paste|Inserts Clipboard contents", "edit-paste", "▤"},
    {"EditSelectAll", "Select &All", "Ctrl+A", "Select All|Selects the entire document", "edit-select-all", "⬚"},
    {"EditUndo", "&Undo", "Ctrl+Z", "Undo|Reverts the last action", "edit-undo", "↶"},
    {"EditDelete", "&Delete", "Del", "Delete|Erases the selection", "edit-delete", "⌫"},
    {"FileOpenData", "&Open Data...", "Ctrl+O", "Open Data|Opens an existing Data file", "document-open", "⌂"},
    {"RichEditBold", "&Bold", "Ctrl+B", "Bold", "format-text-bold", "B"},
    {"RichEditItalic", "&Italic", "Ctrl+I", "Italic", "format-text-italic", "I"},
    {"RichEditUnderline", "&Underline", "Ctrl+U", "Underline", "format-text-underline", "U"},
    {"RichEditStrikeOut", "&Strikeout", "", "Strikeout", "format-text-strikethrough", "S"},
    {"RichEditBullets", "&Bullets", "", "Bullets|Inserts a bullet on the current line", "format-list-unordered", "•"},
    {"RichEditAlignLeft", "Align &Left", "", "Align Left|Aligns text at the left indent", "format-justify-left", "⇤"},
    {"RichEditAlignRight", "Align &Right", "", "Align Right|Aligns text at the right indent", "format-justify-right", "⇥"},
    {"RichEditAlignCenter", "&Center", "", "Center|Centers text between margins", "format-justify-center", "↔"},
    {"RichEditFontSizeUp", "FontSizeUp", "", "FontSizeUp|Font Size up", "zoom-in", "A+"},
    {"RichEditFontSizeDown", "Font Size Down", "", "FontSizeDown|Font Size down", "zoom-out", "A−"},
    {"PictureDraw", "Draw Current", "", "", "view-refresh", "↻"},
    {"Batch", "Batch Pictures Draw", "", "", "system-run", "▶"},
    {"FileAddBatch", "Open Pictures", "", "Add Pictures|Add Pictures to batch procedure", "document-open", "+"},
    {"FileSaveAsPicture", "Save Picture", "", "", "document-save", "⤓"},
    {"FileSaveData", "&Save Data...", "Ctrl+Shift+S", "Save Data|Saves the caption and the picture list as a Data file",
     "document-save-as", "⤓"},
    {"FileQuit", "&Quit", "Ctrl+Q", "Quit|Closes the window", "application-exit", "✕"},
    {"HelpAbout", "&About Tavlume", "", "About Tavlume|Shows the version and the licence", "help-about", "?"},
};

// Conversions between Qt and standard strings, as UTF-8.
std::string ToStd(const QString& Text) { return Text.toStdString(); }
QString ToQt(const std::string& Text) { return QString::fromStdString(Text); }

// An icon of the theme, else Glyph drawn in the window's text colour (desktops without an
// icon theme would show bare texts that do not fit the toolbars).
QIcon ThemeIcon(const char* Name, const char* Glyph, const QString& Style) {
  // Only when the theme has no icon of that name is a glyph drawn on a transparent 32-pixel
  // square.
  const QIcon themed = QIcon::fromTheme(QString::fromUtf8(Name));
  if (!themed.isNull()) return themed;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = QApplication::font();
  // strlen counts UTF-8 bytes. "✂" is 3 bytes and "A+" is 2, so both are drawn at 22 px. "A−" is 4
  // bytes ('A' plus a 3-byte minus), so it is drawn at 16 px to fit.
  font.setPixelSize(std::strlen(Glyph) > 3 ? 16 : 22);
  // BuildActions passes each glyph as its own Style, so only the one-letter glyphs B, I, U and S
  // are drawn bold, italic, underlined or struck out.
  font.setBold(Style == "B");
  font.setItalic(Style == "I");
  font.setUnderline(Style == "U");
  font.setStrikeOut(Style == "S");
  painter.setFont(font);
  painter.setPen(QApplication::palette().color(QPalette::WindowText));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(Glyph));
  painter.end();
  return QIcon(pixmap);
}

// The item typed text selects: the index of an item that equals it, else -1.
int ItemIndexOf(const QComboBox& Box) { return Box.findText(Box.currentText(), Qt::MatchExactly); }

}  // namespace

// With a null Prompter the window makes and owns a Qt prompter, and with an empty folder it uses
// the default settings folder. The order of the steps matters: Action() looks actions up by name,
// so BuildActions comes first; the workflow needs the view that BuildCentralArea creates; and the
// editor's lambdas reach controls that BuildMenusAndToolbars creates.
TForm1::TForm1(TPrompter* Prompter, std::string SettingsFolder)
    : FPrompter(Prompter), FSettingsFolder(std::move(SettingsFolder)) {
  if (!FPrompter) {
    FOwnPrompter = std::make_unique<TQtPrompter>(this);
    FPrompter = FOwnPrompter.get();
  }
  if (FSettingsFolder.empty()) FSettingsFolder = tav::SettingsFolder();
  FStorage = std::make_unique<TFormStorage>(FSettingsFolder);

  setWindowTitle(QStringLiteral("Tavlume v") + QLatin1String(kProgramVersion));
  setAcceptDrops(true);
  resize(750, 589);

  FImageScrollBox2 = std::make_unique<TImageScrollBoxPicture>();
  BuildActions();
  BuildCentralArea();
  BuildMenusAndToolbars();
  // The workflow keeps references to both scroll boxes and the prompter, all of which outlive it
  // as members made before it.
  FWorkflow = std::make_unique<TCaptionWorkflow>(*FImageScrollBox1, *FImageScrollBox2, *FPrompter);
  // The workflow reads and replaces the caption only as RTF, through the editor's document.
  FWorkflow->CaptionRtf = [this] { return WriteRtf(*cxRichEdit1->document()); };
  FWorkflow->SetCaptionRtf = [this](const std::string& Rtf) { LoadCaptionIntoEditor(Rtf); };
  statusBar()->showMessage(QString());
  // Stays hidden until ShowPictureState finds a damage reason.
  FDamageLabel = new QLabel(statusBar());
  FDamageLabel->setObjectName("DamageLabel");
  FDamageLabel->hide();
  statusBar()->addPermanentWidget(FDamageLabel);
  // Owned by the window, its Qt parent.
  new TZoomCommands(*this, *FImageScrollBox1, *cxRichEdit1, [this](const auto& Work) { Guard(Work); });
  // Files dropped on the caption editor join the list as on the rest of the window,
  // rather than being typed into the caption as their addresses.
  auto* drops = new TFileDropTarget(*this, [this](const QStringList& Paths) { AddDroppedFiles(Paths); });
  drops->Watch(*this);
  // A QTextEdit receives drops on its viewport, not on itself, so the viewport is the widget
  // watched.
  drops->Watch(*cxRichEdit1->viewport());
  // Added after BuildMenusAndToolbars, so Help comes last on the menu bar.
  menuBar()->addMenu(tr("Help"))->addAction(Action("HelpAbout"));
  ShowFileList(true);
}

// Removes every connection from a child to a slot or lambda of this window.
TForm1::~TForm1() {
  // Closing takes the focus away, and an edited font box then reports its text: no handler
  // may run on a window that is being destroyed.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// Returns null for a name that is not in kActions. The callers in this file dereference the result
// at once, so every name they use must be in the table.
QAction* TForm1::Action(const QString& Name) const { return findChild<QAction*>(Name); }

// Only std::exception is caught; anything else propagates to the caller.
void TForm1::Guard(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& e) {
    // What the platform's default handler did: the error's text in a message box.
    FPrompter->ShowError(e.what());
  }
}

void TForm1::BuildActions() {
  for (const TActionEntry& entry : kActions) {
    auto* action = new QAction(ThemeIcon(entry.Icon, entry.Glyph, QString::fromUtf8(entry.Glyph)),
                               QString::fromUtf8(entry.Caption), this);
    action->setObjectName(entry.Name);
    // An empty Shortcut field gives no shortcut.
    if (*entry.Shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(entry.Shortcut)));
    const QString hint = QString::fromUtf8(entry.Hint);
    // The tooltip falls back to the caption without its '&'. PictureDraw, with an empty hint, gets
    // the tooltip "Draw Current" and an empty status tip.
    action->setToolTip(hint.section('|', 0, 0).isEmpty() ? action->text().remove('&') : hint.section('|', 0, 0));
    action->setStatusTip(hint.contains('|') ? hint.section('|', 1) : hint);
    // Shortcuts work anywhere in this window, not only in the focused widget.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  for (const char* name : {"RichEditBold", "RichEditItalic", "RichEditUnderline", "RichEditStrikeOut",
                           "RichEditBullets", "RichEditAlignLeft", "RichEditAlignRight", "RichEditAlignCenter"})
    Action(name)->setCheckable(true);
  // QActionGroup is exclusive by default, so checking one alignment unchecks the other two.
  auto* alignment = new QActionGroup(this);
  for (const char* name : {"RichEditAlignLeft", "RichEditAlignRight", "RichEditAlignCenter"})
    alignment->addAction(Action(name));
  Action("RichEditAlignLeft")->setChecked(true);
}

void TForm1::BuildCentralArea() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  // Option row.
  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel(tr("Height:  "), central));
  // The height starts as the text "0". It is passed on as text (HeightText) and not parsed here.
  edtHeight = new QLineEdit(QStringLiteral("0"), central);
  edtHeight->setMaximumWidth(60);
  options->addWidget(edtHeight);
  cmbPlace = new QComboBox(central);
  // Both place boxes are editable, so the options get whatever is typed, not only the listed
  // items.
  cmbPlace->setEditable(true);
  cmbPlace->addItems({QStringLiteral("OutSide"), QStringLiteral("InSide")});
  options->addWidget(cmbPlace);
  cmbVPlace = new QComboBox(central);
  cmbVPlace->setEditable(true);
  cmbVPlace->addItems({QStringLiteral("Bottom"), QStringLiteral("Top")});
  options->addWidget(cmbVPlace);
  cbScaleToPicture = new QCheckBox(tr("Scale to picture"), central);
  cbScaleToPicture->setToolTip(
      tr("Size the caption to each picture: it is designed for a picture as wide as the next box, and every size "
         "in it grows or shrinks with the picture's width"));
  options->addWidget(cbScaleToPicture);
  edtDesignWidth = new QSpinBox(central);
  // A value outside 1..kMaxDesignWidth cannot be entered.
  edtDesignWidth->setRange(1, kMaxDesignWidth);
  edtDesignWidth->setValue(kDefaultDesignWidth);
  edtDesignWidth->setSuffix(tr(" px wide"));
  edtDesignWidth->setToolTip(tr("The picture width the caption is designed for"));
  edtDesignWidth->setEnabled(false);
  // The width is editable only while Scale to picture is checked. When it is unchecked,
  // SyncOptionsToWorkflow sends a design width of 0.
  connect(cbScaleToPicture, &QCheckBox::toggled, edtDesignWidth, &QWidget::setEnabled);
  options->addWidget(edtDesignWidth);
  options->addStretch();
  column->addLayout(options);

  // Caption editor: black text on white whatever the theme, as the picture shows it.
  cxRichEdit1 = new QTextEdit(central);
  cxRichEdit1->setObjectName("cxRichEdit1");
  cxRichEdit1->setAcceptRichText(true);
  // The default font makes unformatted text look as the renderer draws it.
  cxRichEdit1->document()->setDefaultFont(TCaptionRenderer::DefaultFont());
  QPalette palette = cxRichEdit1->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  cxRichEdit1->setPalette(palette);
  // The same placeholder text that RestoreSettings starts from.
  cxRichEdit1->setPlainText(QStringLiteral("cxRichEdit1"));
  // The toolbar state and the remembered selection follow both format changes and caret moves.
  connect(cxRichEdit1, &QTextEdit::currentCharFormatChanged, this, [this] { cxRichEdit1SelectionChange(); });
  connect(cxRichEdit1, &QTextEdit::cursorPositionChanged, this, [this] { cxRichEdit1SelectionChange(); });
  // Select all (and a selection drawn back to where the caret already was) moves no
  // caret: without this the remembered selection would miss it.
  connect(cxRichEdit1, &QTextEdit::selectionChanged, this, [this] { cxRichEdit1SelectionChange(); });

  // Picture list with the rename grid below it.
  FListColumn = new QWidget(central);
  auto* list = new QVBoxLayout(FListColumn);
  list->setContentsMargins(0, 0, 0, 0);
  auto* pictureList = new TPictureList(FListColumn);
  // Choosing an entry in the list loads and draws that picture.
  connect(pictureList, &TPictureList::EntryChosen, this, [this](int Row) { SelectAndLoad(Row); });
  lbFiles = pictureList;
  list->addWidget(lbFiles);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("Replace String:"), FListColumn), 0, 0);
  edtReplaceThis = new QLineEdit(FListColumn);
  grid->addWidget(edtReplaceThis, 0, 1);
  grid->addWidget(new QLabel(tr("With String:"), FListColumn), 1, 0);
  edtReplaceWith = new QLineEdit(FListColumn);
  grid->addWidget(edtReplaceWith, 1, 1);
  auto* rename = new QPushButton(tr("Rename files"), FListColumn);
  auto* clear = new QPushButton(tr("Clear Files List"), FListColumn);
  grid->addWidget(rename, 2, 0);
  grid->addWidget(clear, 2, 1);
  list->addLayout(grid);
  // Only the list is copied into the workflow before the rename. The list is then rebuilt from the
  // workflow's Files, so it shows the renamed paths.
  connect(rename, &QPushButton::clicked, this, [this] {
    Guard([this] {
      FWorkflow->Files.clear();
      for (int i = 0; i < lbFiles->count(); ++i) FWorkflow->Files.push_back(ToStd(lbFiles->item(i)->text()));
      FWorkflow->btnReplaceClick(ToStd(edtReplaceThis->text()), ToStd(edtReplaceWith->text()));
      SyncFilesFromWorkflow();
    });
  });
  // Clears only the widget. The workflow's Files are replaced at the next sync.
  connect(clear, &QPushButton::clicked, this, [this] { lbFiles->clear(); });

  FImageScrollBox1 = new TImageScrollBox(central);
  // A new picture is first shown whole.
  FImageScrollBox1->SetZoomMode(TZoomMode::zmFitToPage);

  auto* lower = new QSplitter(Qt::Horizontal, central);
  lower->addWidget(FListColumn);
  lower->addWidget(FImageScrollBox1);
  lower->setStretchFactor(1, 1);
  // Starting widths of the list column and the view. The view takes any extra width (stretch
  // factor 1).
  lower->setSizes({185, 560});
  auto* upper = new QSplitter(Qt::Vertical, central);
  upper->addWidget(cxRichEdit1);
  upper->addWidget(lower);
  upper->setSizes({201, 330});
  column->addWidget(upper, 1);

  // Target rows: where pictures go, then how they are encoded.
  pnlBatchRename = new QWidget(central);
  auto* targetRows = new QVBoxLayout(pnlBatchRename);
  targetRows->setContentsMargins(2, 0, 2, 0);
  targetRows->setSpacing(2);
  auto* target = new QHBoxLayout();
  auto* output = new QHBoxLayout();
  targetRows->addLayout(target);
  targetRows->addLayout(output);
  cbTargetDirectory = new QCheckBox(tr("Target Directory:"), pnlBatchRename);
  // Checked by default, so pictures go to the typed folder unless the user unchecks it.
  cbTargetDirectory->setChecked(true);
  edtTargetDirectory = new QLineEdit(pnlBatchRename);
  auto* pick = new QToolButton(pnlBatchRename);
  pick->setText(QStringLiteral("..."));
  cbLossless = new QCheckBox(tr("Lossless JPEG"), pnlBatchRename);
  cbLossless->setToolTip(tr("Save JPEG photos with an outside caption without re-encoding the photo"));
  target->addWidget(cbTargetDirectory);
  target->addWidget(edtTargetDirectory, 1);
  target->addWidget(pick);
  target->addWidget(cbLossless);
  output->addWidget(new QLabel(tr("Quality:"), pnlBatchRename));
  cmbJpegQuality = new QComboBox(pnlBatchRename);
  cmbJpegQuality->setObjectName("cmbJpegQuality");
  cmbJpegQuality->setEditable(true);
  // The two named choices come first, then common quality numbers. The box is editable, so any
  // text reaches JpegQualityText unchecked here.
  cmbJpegQuality->addItems({QString::fromLatin1(kJpegQualityDefault), QString::fromLatin1(kJpegQualitySameAsPhoto),
                            QStringLiteral("95"), QStringLiteral("90"), QStringLiteral("85"), QStringLiteral("75")});
  cmbJpegQuality->setToolTip(tr("JPEG targets: Default (quality 80), Same as photo (its estimated quality "
                                "and chroma sampling) or a quality from 1 to 100; HEIC, AVIF, WebP and JPEG XL "
                                "targets take the number on their own scale"));
  output->addWidget(cmbJpegQuality);
  output->addSpacing(8);
  output->addWidget(new QLabel(tr("Save as:"), pnlBatchRename));
  cmbSaveAs = new QComboBox(pnlBatchRename);
  cmbSaveAs->setObjectName("cmbSaveAs");
  // Item 0 keeps each picture's own format. ApplyProperties falls back to it for an unknown stored
  // format.
  cmbSaveAs->addItem(QString::fromLatin1(kSaveAsSameAsPicture));
  for (const std::string& format : OfferedSaveFormats()) cmbSaveAs->addItem(ToQt(format));
  cmbSaveAs->setToolTip(tr("The format pictures are saved in: their own, or another one (saved as NAME.EXT; "
                           "camera raw pictures need one)"));
  output->addWidget(cmbSaveAs);
  output->addStretch(1);
  // The options are synced first because Button2Click works on Options. The target directory it
  // leaves there is then shown in the field.
  connect(pick, &QToolButton::clicked, this, [this] {
    Guard([this] {
      SyncOptionsToWorkflow();
      FWorkflow->Button2Click();
      edtTargetDirectory->setText(ToQt(FWorkflow->Options.TargetDirectory));
    });
  });
  column->addWidget(pnlBatchRename);
  setCentralWidget(central);
}

void TForm1::BuildMenusAndToolbars() {
  // Adds the named actions in order. A name beginning with '-' adds a separator action in its
  // place.
  auto add = [this](QWidget* To, std::initializer_list<const char*> Names) {
    for (const char* name : Names) {
      if (*name == '-')
        To->addAction(new QAction(this)), To->actions().back()->setSeparator(true);
      else
        To->addAction(Action(name));
    }
  };
  add(menuBar()->addMenu(tr("File")),
      {"FileAddBatch", "FileSaveAsPicture", "-", "Batch", "-", "FileOpenData", "FileSaveData", "-", "FileQuit"});
  add(menuBar()->addMenu(tr("Edit")), {"EditCopy", "EditCut", "EditPaste", "-", "EditUndo"});
  add(menuBar()->addMenu(tr("Format")), {"RichEditBold", "RichEditItalic", "RichEditStrikeOut", "RichEditUnderline",
                                         "-", "RichEditFontSizeDown", "RichEditFontSizeUp"});
  add(menuBar()->addMenu(tr("Paragraph")),
      {"RichEditAlignCenter", "RichEditAlignLeft", "RichEditAlignRight", "-", "RichEditBullets"});
  // Shortcuts of actions on no menu or toolbar still work anywhere in the window.
  addActions({Action("EditSelectAll"), Action("EditDelete")});

  // Two rows, so that every button is in view at the window's size: the file and drawing
  // commands above the formatting.
  setIconSize(QSize(22, 22));  // the icon themes' toolbar size, a little below the style's 24
  auto* file = addToolBar(tr("File & Edit"));
  file->setObjectName("FileEdit");
  add(file, {"FileAddBatch", "FileSaveAsPicture", "-", "EditCut", "EditCopy", "EditPaste"});
  auto* drawing = addToolBar(tr("drawing"));
  drawing->setObjectName("Drawing");
  // The toolbar button shows "ReDraw Current"; the menu entry keeps "Draw Current".
  Action("PictureDraw")->setIconText(tr("ReDraw Current"));
  add(drawing, {"PictureDraw", "Batch"});
  new TToolbarCaptions(*this, {file, drawing},
                       {Action("FileAddBatch"), Action("FileSaveAsPicture"), Action("PictureDraw"), Action("Batch")});

  // Starts the second toolbar row.
  addToolBarBreak();
  auto* format = addToolBar(tr("formatting"));
  format->setObjectName("Formatting");
  add(format, {"RichEditBold", "RichEditItalic", "RichEditUnderline", "RichEditStrikeOut", "-", "RichEditFontSizeUp",
               "RichEditFontSizeDown"});
  FFontSize = new QComboBox(format);
  FFontSize->setEditable(true);
  for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) FFontSize->addItem(QString::number(size));
  FFontSize->setMinimumContentsLength(3);
  format->addWidget(FFontSize);
  format->addSeparator();
  FColor = new TColorSelector(format);
  format->addWidget(FColor);
  add(format, {"RichEditAlignCenter", "RichEditAlignLeft", "RichEditAlignRight", "-", "RichEditBullets"});

  auto* font = addToolBar(tr("font"));
  font->setObjectName("Font");
  FFontName = new QFontComboBox(font);
  FFontName->setEditable(true);
  FFontName->setEditText(QStringLiteral("Tahoma"));
  // Narrower than the box would make itself, so that the formatting row fits the window
  // with larger desktop fonts; the list still shows whole names.
  FFontName->view()->setMinimumWidth(FFontName->sizeHint().width());
  // At most the width of ten 'm's in the box's font.
  FFontName->setMaximumWidth(FFontName->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 10);
  font->addWidget(FFontName);

  // Edit commands act on the focused text control, if any.
  new TEditCommands(*this);

  // Formatting.
  auto merge = [this](const std::function<void(QTextCharFormat&)>& Change) {
    // The format carries only the changed property, so merging it keeps every other property of
    // the text.
    QTextCharFormat format;
    Change(format);
    cxRichEdit1->mergeCurrentCharFormat(format);
  };
  connect(Action("RichEditBold"), &QAction::triggered, this,
          [merge](bool On) { merge([On](QTextCharFormat& F) { F.setFontWeight(On ? QFont::Bold : QFont::Normal); }); });
  connect(Action("RichEditItalic"), &QAction::triggered, this,
          [merge](bool On) { merge([On](QTextCharFormat& F) { F.setFontItalic(On); }); });
  connect(Action("RichEditUnderline"), &QAction::triggered, this,
          [merge](bool On) { merge([On](QTextCharFormat& F) { F.setFontUnderline(On); }); });
  connect(Action("RichEditStrikeOut"), &QAction::triggered, this,
          [merge](bool On) { merge([On](QTextCharFormat& F) { F.setFontStrikeOut(On); }); });
  // AlignAbsolute keeps left as left even in a right-to-left paragraph, so the button does what
  // its picture shows.
  auto align = [this](Qt::Alignment Alignment) { cxRichEdit1->setAlignment(Alignment | Qt::AlignAbsolute); };
  connect(Action("RichEditAlignLeft"), &QAction::triggered, this, [align] { align(Qt::AlignLeft); });
  connect(Action("RichEditAlignRight"), &QAction::triggered, this, [align] { align(Qt::AlignRight); });
  connect(Action("RichEditAlignCenter"), &QAction::triggered, this, [align] { align(Qt::AlignHCenter); });
  // Unchecking removes the current block from its list and resets the indent the list gave it, so
  // the text returns to the margin.
  connect(Action("RichEditBullets"), &QAction::triggered, this, [this](bool On) {
    QTextCursor cursor = cxRichEdit1->textCursor();
    if (On) {
      cursor.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = cursor.currentList()) {
      list->remove(cursor.block());
      QTextBlockFormat format = cursor.blockFormat();
      format.setIndent(0);
      cursor.setBlockFormat(format);
    }
  });
  connect(Action("RichEditFontSizeUp"), &QAction::triggered, this, [this] { Guard([this] { RichEditFontSize(1); }); });
  connect(Action("RichEditFontSizeDown"), &QAction::triggered, this, [this] { Guard([this] { RichEditFontSize(-1); }); });
  // textActivated fires only when the user picks or enters a name, not when setEditText updates
  // the box from the caret.
  connect(FFontName, &QComboBox::textActivated, this,
          [this](const QString& Name) { Guard([&] { AdvOfficeFontSelector1SelectFontName(Name); }); });
  connect(FFontSize, &QComboBox::textActivated, this, [this] { Guard([this] { AdvOfficeFontSizeSelector1SelectFontSize(); }); });
  connect(FColor, &TColorSelector::ColorSelected, this, [this](const QColor& C) { AdvOfficeColorSelector1SelectColor(C); });

  // The workflow's commands.
  connect(Action("FileOpenData"), &QAction::triggered, this, [this] {
    Guard([this] {
      // A cancelled dialog returns nothing and the command stops there.
      const std::optional<std::string> name = FPrompter->PickDataFile(false);
      if (!name) return;
      SyncOptionsToWorkflow();
      FWorkflow->FileOpenDataAccept(*name);
      SyncFilesFromWorkflow();
      // A data file brings a picture list, so the list column is shown.
      ShowFileList(true);
    });
  });
  connect(Action("FileSaveData"), &QAction::triggered, this, [this] {
    Guard([this] {
      const std::optional<std::string> name = FPrompter->PickDataFile(true);
      if (!name) return;
      SyncOptionsToWorkflow();
      FWorkflow->FileSaveDataAccept(*name);
    });
  });
  connect(Action("FileQuit"), &QAction::triggered, this, &QWidget::close);
  connect(Action("HelpAbout"), &QAction::triggered, this, [this] { ShowAboutBox(this); });
  connect(Action("PictureDraw"), &QAction::triggered, this, [this] {
    Guard([this] {
      SyncOptionsToWorkflow();
      FWorkflow->PictureDrawExecute();
    });
  });
  connect(Action("FileSaveAsPicture"), &QAction::triggered, this, [this] {
    Guard([this] {
      SyncOptionsToWorkflow();
      FWorkflow->FileSaveAsPictureExecute();
    });
  });
  connect(Action("FileAddBatch"), &QAction::triggered, this, [this] {
    Guard([this] {
      SyncOptionsToWorkflow();
      // Settings are written before any picture is decoded.
      SaveBeforeDecoding();
      // The list shows the new entries before entry 0 is loaded and drawn, whose errors
      // (a height that is not a number) must not lose them.
      if (!FWorkflow->AddChosenPictures()) return;
      SyncFilesFromWorkflow();
      // Loads the first entry of the list, which has just been rebuilt from the workflow.
      SelectAndLoad(0);
    });
    // Outside Guard, so the damage label is updated even when loading threw.
    ShowPictureState();
  });
  connect(Action("Batch"), &QAction::triggered, this, [this] {
    Guard([this] {
      SyncOptionsToWorkflow();
      SaveBeforeDecoding();
      // RunBatchWithProgress clears the workflow's progress callback when it returns, even on an
      // exception, before Guard shows the error.
      RunBatchWithProgress(*this, *FWorkflow);
      // The entry whose picture the view now shows.
      if (const auto entry = FWorkflow->LastBatchEntry()) lbFiles->setCurrentRow(static_cast<int>(*entry));
    });
    // Also outside Guard, as for adding pictures.
    ShowPictureState();
  });
}

void TForm1::ShowFileList(bool Visible) {
  // The list column and the target rows are shown and hidden together.
  FListColumn->setVisible(Visible);
  pnlBatchRename->setVisible(Visible);
}

void TForm1::SyncOptionsToWorkflow() {
  TCaptionOptions& options = FWorkflow->Options;
  options.HeightText = ToStd(edtHeight->text());
  options.Place = ToStd(cmbPlace->currentText());
  options.VPlace = ToStd(cmbVPlace->currentText());
  options.TargetDirectoryChecked = cbTargetDirectory->isChecked();
  options.TargetDirectory = ToStd(edtTargetDirectory->text());
  options.Lossless = cbLossless->isChecked();
  // 0 means the caption is not scaled to the picture.
  options.DesignWidth = cbScaleToPicture->isChecked() ? edtDesignWidth->value() : 0;
  options.JpegQualityText = ToStd(cmbJpegQuality->currentText());
  options.SaveAsText = ToStd(cmbSaveAs->currentText());
  // The workflow's list is replaced whole by the widget's, in the same order.
  FWorkflow->Files.clear();
  for (int i = 0; i < lbFiles->count(); ++i) FWorkflow->Files.push_back(ToStd(lbFiles->item(i)->text()));
}

void TForm1::SyncFilesFromWorkflow() {
  lbFiles->clear();
  for (const std::string& file : FWorkflow->Files) lbFiles->addItem(ToQt(file));
}

// Paths are appended as given; a path already in the list is added again.
void TForm1::AddDroppedFiles(const QStringList& Paths) {
  for (const QString& path : Paths) lbFiles->addItem(path);
  if (!Paths.isEmpty()) ShowFileList(true);
}

void TForm1::AddCommandLineFiles(const QStringList& Paths) {
  if (Paths.isEmpty()) return;
  // Absolute, as every other entry: the list outlives the folder the program started in.
  QStringList absolute;
  // cleanPath removes "." and ".." parts: "./a/../b.jpg" started in /home/x becomes
  // "/home/x/b.jpg".
  for (const QString& path : Paths) absolute << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The row the first new entry will take. With 3 entries already listed and 2 added, row 3 is
  // loaded.
  const int first = lbFiles->count();
  AddDroppedFiles(absolute);
  SelectAndLoad(first);
}

void TForm1::SelectAndLoad(int Row) {
  // An out-of-range row does nothing, so loading from an empty list is harmless.
  if (Row < 0 || Row >= lbFiles->count()) return;
  // Selecting the row first makes the list show the entry even if loading then throws.
  lbFiles->setCurrentRow(Row);
  statusBar()->clearMessage();
  Guard([this, Row] {
    SyncOptionsToWorkflow();
    // Settings are written before the decoder runs on the file.
    SaveBeforeDecoding();
    // A file without bytes loads as an empty picture; a blank view alone would not say why.
    if (FWorkflow->LoadAnyPic(ToStd(lbFiles->item(Row)->text()), false) && FImageScrollBox1->Graphic().IsEmpty())
      statusBar()->showMessage(ToQt(kEmptyPictureText));
    // Draws the caption onto what the view now holds, whatever the load returned.
    FWorkflow->PictureDrawExecute();
  });
  ShowPictureState();
}

// --- the caption editor's toolbar ------------------------------------------------------

void TForm1::LoadCaptionIntoEditor(const std::string& Rtf) {
  // Replaces the document, with the renderer's default font for unformatted text.
  ReadRtf(Rtf, *cxRichEdit1->document(), TCaptionRenderer::DefaultFont());
  // Hebrew and other scripts Tahoma lacks show in the editor as they will be drawn.
  AddCaptionFallbackFamily(*cxRichEdit1->document());
}

// Brings the toolbar up to date with the caret. While ApplyToRememberedSelection is moving the
// cursor (ASelReturn set), only the buttons are refreshed. The remembered range and the font boxes
// are left alone, so the range being applied is not overwritten.
void TForm1::cxRichEdit1SelectionChange() {
  const QTextCharFormat format = cxRichEdit1->currentCharFormat();
  // Heavier weights than bold also check the Bold button.
  Action("RichEditBold")->setChecked(format.fontWeight() >= QFont::Bold);
  Action("RichEditItalic")->setChecked(format.fontItalic());
  Action("RichEditUnderline")->setChecked(format.fontUnderline());
  Action("RichEditStrikeOut")->setChecked(format.fontStrikeOut());
  // Text without a colour of its own shows Automatic (an invalid colour).
  FColor->SetSelectedColor(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor());
  // The side the text stands on: a right-to-left paragraph's start is its right edge. The
  // block is invalid while the document is being replaced.
  const QTextBlock block = cxRichEdit1->textCursor().block();
  const Qt::LayoutDirection direction = block.isValid() ? block.textDirection() : Qt::LeftToRight;
  // visualAlignment turns a logical alignment into the side it falls on. A right-to-left paragraph
  // aligned Qt::AlignLeft (not absolute) checks Align Right.
  const Qt::Alignment alignment =
      QStyle::visualAlignment(direction, cxRichEdit1->alignment()) & Qt::AlignHorizontal_Mask;
  // Centre is tested first; a block that matches none of the three leaves the group as it was.
  if (alignment & Qt::AlignHCenter)
    Action("RichEditAlignCenter")->setChecked(true);
  else if (alignment & Qt::AlignRight)
    Action("RichEditAlignRight")->setChecked(true);
  else if (alignment & Qt::AlignLeft)
    Action("RichEditAlignLeft")->setChecked(true);
  Action("RichEditBullets")->setChecked(cxRichEdit1->textCursor().currentList() != nullptr);
  if (ASelReturn) return;
  const QTextCursor cursor = cxRichEdit1->textCursor();
  // The range the font name and size boxes apply to, kept because those boxes take the focus and
  // the editor's cursor may change meanwhile.
  ASelStart = cursor.selectionStart();
  ASelLength = cursor.selectionEnd() - cursor.selectionStart();
  UpdateFontSizeBox();
  // The family as the caption names it, installed or not.
  const QStringList families = format.fontFamilies().toStringList();
  // With no family of its own, the text uses the document's default family.
  const QString family = families.isEmpty() ? cxRichEdit1->document()->defaultFont().family() : families.front();
  FFontName->setEditText(family);
  // The box's text is shown in the chosen face, even when that face is not installed.
  FFontName->lineEdit()->setFont(QFont(family));
}

void TForm1::UpdateFontSizeBox() {
  const QTextCharFormat format = cxRichEdit1->currentCharFormat();
  // A point size of 0 means the text has none of its own, so the document default is shown.
  const double points = format.fontPointSize() > 0 ? format.fontPointSize()
                                                   : cxRichEdit1->document()->defaultFont().pointSizeF();
  // Rounded for the box: 10.5 points shows as 11.
  FFontSize->setEditText(QString::number(qRound(points)));
}

// Selects the remembered range, applies Change to it, and leaves the caret at the range's end with
// nothing selected. With ASelStart 4 and ASelLength 3, characters 4 to 7 are changed and the caret
// ends at 7. ASelReturn is cleared on both paths, and on an exception it is cleared before the
// exception is rethrown.
void TForm1::ApplyToRememberedSelection(const std::function<void(QTextCursor&)>& Change) {
  ASelReturn = true;
  try {
    QTextCursor cursor(cxRichEdit1->document());
    cursor.setPosition(ASelStart);
    cursor.setPosition(ASelStart + ASelLength, QTextCursor::KeepAnchor);
    cxRichEdit1->setTextCursor(cursor);
    Change(cursor);
    cursor.clearSelection();
    cursor.setPosition(ASelStart + ASelLength);
    cxRichEdit1->setTextCursor(cursor);
  } catch (...) {
    ASelReturn = false;
    throw;
  }
  ASelReturn = false;
}

void TForm1::AdvOfficeFontSelector1SelectFontName(const QString& Name) {
  ApplyToRememberedSelection([&](QTextCursor& Cursor) {
    QTextCharFormat format;
    format.setFontFamilies({Name});
    Cursor.mergeCharFormat(format);
    // Also merged into the editor's current format, so that text typed next at the caret takes the
    // new family.
    cxRichEdit1->mergeCurrentCharFormat(format);
    FFontName->setEditText(Name);
    FFontName->lineEdit()->setFont(QFont(Name));
  });
}

void TForm1::AdvOfficeFontSizeSelector1SelectFontSize() {
  ApplyToRememberedSelection([&](QTextCursor& Cursor) {
    // The box is editable, so the typed text is converted here, inside ApplyToRememberedSelection.
    const int size = StrToInt(ToStd(FFontSize->currentText()));
    QTextCharFormat format;
    format.setFontPointSize(size);
    Cursor.mergeCharFormat(format);
    cxRichEdit1->mergeCurrentCharFormat(format);
  });
}

void TForm1::AdvOfficeColorSelector1SelectColor(const QColor& Color) {
  QTextCharFormat format;
  if (Color.isValid()) {
    format.setForeground(Color);
    // Only the foreground is merged, so other character properties are kept.
    cxRichEdit1->mergeCurrentCharFormat(format);
  } else {
    // Automatic: no colour of its own, which the caption shows black.
    QTextCursor cursor = cxRichEdit1->textCursor();
    QTextCharFormat current = cxRichEdit1->currentCharFormat();
    // Merging cannot remove a property, so the foreground is cleared from a copy of the current
    // format. setCharFormat then replaces the format under the cursor with that copy.
    current.clearForeground();
    cursor.setCharFormat(current);
    cxRichEdit1->setCurrentCharFormat(current);
  }
}

void TForm1::RichEditFontSize(int Step) {
  const QTextCharFormat current = cxRichEdit1->currentCharFormat();
  const double points = current.fontPointSize() > 0 ? current.fontPointSize()
                                                    : cxRichEdit1->document()->defaultFont().pointSizeF();
  QTextCharFormat format;
  // Never below 1 point: stepping down from 1 stays at 1. Stepping up from 12 gives 13.
  format.setFontPointSize(std::max(1.0, points + Step));
  cxRichEdit1->mergeCurrentCharFormat(format);
  UpdateFontSizeBox();
}

// --- settings ---------------------------------------------------------------------------

TFormProperties TForm1::CurrentProperties() const {
  TFormProperties p;
  p.edtHeight_Text = ToStd(edtHeight->text());
  p.cmbPlace_Text = ToStd(cmbPlace->currentText());
  p.cmbVPlace_Text = ToStd(cmbVPlace->currentText());
  // The index of the item that exactly equals the text: "Top" gives 1, and a typed "Middle" gives
  // -1.
  p.cmbVPlace_ItemIndex = ItemIndexOf(*cmbVPlace);
  p.cmbPlace_ItemIndex = ItemIndexOf(*cmbPlace);
  p.cxRichEdit1_Lines.clear();
  // Only the plain text, one entry per line. The formatting is saved separately as RTF by
  // WriteSettings.
  for (const QString& line : cxRichEdit1->toPlainText().split('\n')) p.cxRichEdit1_Lines.push_back(ToStd(line));
  for (int i = 0; i < lbFiles->count(); ++i) p.lbFiles_Items.push_back(ToStd(lbFiles->item(i)->text()));
  p.edtTargetDirectory_Text = ToStd(edtTargetDirectory->text());
  p.cbTargetDirectory_Checked = cbTargetDirectory->isChecked();
  p.cbLossless_Checked = cbLossless->isChecked();
  p.cbScaleToPicture_Checked = cbScaleToPicture->isChecked();
  p.edtDesignWidth_Text = std::to_string(edtDesignWidth->value());
  p.cmbJpegQuality_Text = ToStd(cmbJpegQuality->currentText());
  p.cmbSaveAs_Text = ToStd(cmbSaveAs->currentText());
  return p;
}

void TForm1::ApplyProperties(const TFormProperties& p) {
  edtHeight->setText(ToQt(p.edtHeight_Text));
  cmbPlace->setEditText(ToQt(p.cmbPlace_Text));
  cmbVPlace->setEditText(ToQt(p.cmbVPlace_Text));
  QStringList lines;
  for (const std::string& line : p.cxRichEdit1_Lines) lines << ToQt(line);
  // Plain lines only. RestoreSettings then replaces them with the stored RTF caption, if there is
  // one.
  cxRichEdit1->setPlainText(lines.join('\n'));
  lbFiles->clear();
  for (const std::string& file : p.lbFiles_Items) lbFiles->addItem(ToQt(file));
  edtTargetDirectory->setText(ToQt(p.edtTargetDirectory_Text));
  cbTargetDirectory->setChecked(p.cbTargetDirectory_Checked);
  cbLossless->setChecked(p.cbLossless_Checked);
  cbScaleToPicture->setChecked(p.cbScaleToPicture_Checked);
  edtDesignWidth->setValue(DesignWidthFromText(p.edtDesignWidth_Text));
  cmbJpegQuality->setEditText(ToQt(p.cmbJpegQuality_Text));
  // A stored format this program does not offer leaves pictures in their own.
  const int saveAs = cmbSaveAs->findText(ToQt(p.cmbSaveAs_Text), Qt::MatchFixedString);
  cmbSaveAs->setCurrentIndex(saveAs >= 0 ? saveAs : 0);
}

TFormPlacement TForm1::CurrentPlacement() const {
  TFormPlacement placement;
  // 1 for normal, 2 for minimized, 3 for maximized. RestoreSettings acts only on 3.
  placement.ShowCmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
  placement.Flags = 0;
  placement.PixelsPerInch = qRound(screen() ? screen()->logicalDotsPerInch() : 96.0);
  // A maximized window is stored at its normal size, so restoring it does not start from the
  // maximized frame.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  // QRect's right() is left + width - 1, so the stored Right and Bottom lie one past the edge. A
  // window at left 100 and 750 wide stores Right 850, and RestoreSettings recovers the width as
  // 850 - 100.
  placement.NormPos = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
  return placement;
}

namespace {

TDesktopSize DesktopSize(const QScreen* Screen) {
  // With no screen, the size is default-constructed.
  if (!Screen) return {};
  // The virtual geometry spans all screens together.
  const QRect desktop = Screen->virtualGeometry();
  return {desktop.width(), desktop.height()};
}

}  // namespace

// Starts from the window's current values, with the caption reset to its placeholder, and passes
// them to the storage to restore. If that throws, FRestored stays false, so nothing is saved over
// the stored settings, and the next show tries again.
void TForm1::RestoreSettings() {
  Guard([this] {
    TFormProperties properties = CurrentProperties();
    properties.cxRichEdit1_Lines = {"cxRichEdit1"};
    std::optional<TFormPlacement> placement;
    FStorage->Restore(properties, placement, DesktopSize(screen()));
    FRestored = true;
    ApplyProperties(properties);
    if (placement) {
      std::vector<TPlacementRect> monitors;
      for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // Monitor rectangles are stored the same exclusive way as NormPos.
        monitors.push_back({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
      }
      const int ppi = qRound(screen() ? screen()->logicalDotsPerInch() : 96.0);
      // The stored geometry is applied only when PlacementFits accepts it for this resolution and
      // these monitors. Otherwise the window keeps its default size.
      if (PlacementFits(*placement, ppi, monitors)) {
        const TPlacementRect& r = placement->NormPos;
        setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        if (placement->ShowCmd == 3) setWindowState(Qt::WindowMaximized);
      }
    }
    // The stored RTF caption, when there is one, replaces the plain lines applied above with full
    // formatting.
    if (const auto caption = FStorage->LoadCaption()) LoadCaptionIntoEditor(*caption);
  });
}

void TForm1::SaveBeforeDecoding() {
  // A decoder that crashes on a hostile file takes the process with it: what was typed is
  // on disk by then. A failure is told when the window closes, not before every picture.
  if (!FRestored) return;
  try {
    WriteSettings();
  } catch (const std::exception&) {
  }
}

void TForm1::ShowPictureState() {
  const std::string& damage = FWorkflow->DamageReason();
  // An empty reason hides the label, and any other reason is shown after "Damaged picture: ".
  FDamageLabel->setText(damage.empty() ? QString() : tr("Damaged picture: %1").arg(ToQt(damage)));
  FDamageLabel->setVisible(!damage.empty());
}

void TForm1::WriteSettings() {
  // The properties and the caption's RTF are written in two steps. If the first throws, the
  // caption is not written.
  FStorage->Save(CurrentProperties(), CurrentPlacement(), DesktopSize(screen()));
  FStorage->SaveCaption(WriteRtf(*cxRichEdit1->document()));
}

void TForm1::SaveSettings() {
  // Skipped until the settings are restored, for the same reason as in SaveBeforeDecoding.
  if (!FRestored) return;
  Guard([this] { WriteSettings(); });
}

void TForm1::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Runs on the first show only, once the window has a screen for the DPI and desktop-size checks.
  if (!FRestored) RestoreSettings();
}

void TForm1::closeEvent(QCloseEvent* Event) {
  // Guard shows any save error, and the close goes ahead.
  SaveSettings();  // errors are shown; the window closes anyway
  QMainWindow::closeEvent(Event);
}

}  // namespace tav
