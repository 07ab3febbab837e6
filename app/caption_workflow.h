#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/metadata/picture_metadata.h"
#include "app/picture_output.h"
#include "app/prompter.h"
#include "caption/caption_composer.h"
#include "freeimage/jpeg_quality_estimate.h"
#include "view/image_scroll_box_picture.h"

namespace tav {

class TLosslessCaptioner;

/// The option fields of the main window that captioning reads.
struct TCaptionOptions {
  std::string HeightText = "0";     ///< edtHeight
  std::string Place = "OutSide";    ///< cmbPlace
  std::string VPlace = "Bottom";    ///< cmbVPlace
  bool TargetDirectoryChecked = true;  ///< cbTargetDirectory
  std::string TargetDirectory;      ///< edtTargetDirectory
  /// Save JPEG photos with an outside caption by joining the band to the photo's own
  /// compressed data, where the file allows it.
  bool Lossless = false;
  /// Captions sized to the picture: the picture width they are designed for (the
  /// "Scale to picture" box); 0 when they are drawn as written.
  int DesignWidth = 0;
  /// cmbJpegQuality: how JPEG targets are encoded (ParseJpegQualityChoice); a text that
  /// is no choice fails the save of a JPEG target.
  std::string JpegQualityText = "Default";
  /// cmbSaveAs: the format pictures are saved in, "Same as picture" or an extension
  /// (ChosenSaveFormat); a text that is no choice fails every save.
  std::string SaveAsText = "Same as picture";
};

/// What the window says of a picture whose file has no bytes (it loads as an empty one).
inline constexpr const char* kEmptyPictureText = "The picture is empty (its file has no bytes)";
/// How a damaged picture is named in messages: "damaged (Premature end of JPEG file)".
std::string DamagedText(const std::string& Reason);

/// A batch entry that did not end in a saved picture.
struct TBatchFailure {
  std::string Entry;
  std::string Message;
};

/// The main window's state and commands without widgets: loading with extension
/// retries, Draw Current, Save Picture, Batch Pictures Draw, the picture list and the
/// description files. The window binds its controls to it; the command line and the tests
/// drive it directly. Message boxes go through the prompter. One object per thread.
class TCaptionWorkflow {
 public:
  /// Working is the visible view (captioned picture), Pristine the hidden one (the picture
  /// as loaded). Both, and the prompter, outlive the workflow.
  TCaptionWorkflow(TImageScrollBoxPicture& Working, TImageScrollBoxPicture& Pristine, TPrompter& Prompter);
  ~TCaptionWorkflow();

  // --- state --------------------------------------------------------------------------
  std::string FLastLoadedPic;  ///< the name last given to LoadAnyPic
  std::string TheFilename;     ///< the name it loaded under (maybe with an extension added)
  int TheHeight = 0;           ///< the picture's size as loaded
  int TheWidth = 0;
  TCaptionOptions Options;
  /// How pictures are written (the command line's choices).
  TOutputRules Output;
  std::vector<std::string> Files;  ///< lbFiles
  /// The caption editor's content as RTF (or plain text).
  std::function<std::string()> CaptionRtf = [] { return std::string(); };
  /// Replaces the caption editor's content (description files).
  std::function<void(const std::string& Rtf)> SetCaptionRtf = [](const std::string&) {};
  /// Told before each batch entry (Done of Total) and once at the end, so a window can
  /// show progress and keep repainting during a run.
  std::function<void(std::size_t Done, std::size_t Total)> OnBatchProgress;
  /// The moment "%today" shows; tests and byte-identical runs fix it.
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
  /// False where each picture is captioned once right after it is loaded (the command
  /// line): the pristine copy is then not made, which saves a picture's worth of memory
  /// and a copy per picture; Draw Current then captions the picture as loaded, once.
  bool KeepPristineCopy = true;
  /// The inside-stacking offsets.
  const TCaptionOffsets& Offsets() const { return FComposer.Offsets; }

  // --- commands -----------------------------------------------------------------------

  /// Loads the picture (its own extension, then the 13 alternatives, on the file's bytes
  /// read once; nothing is written beside it), turns a JPEG upright by its Exif
  /// orientation, keeps its Exif and IPTC blocks, refreshes the pristine copy and the four
  /// fields, and draws the caption unless Draw is false. After a total failure both views
  /// are empty and the "Tried loading [" box is shown. Answers whether it loaded.
  bool LoadAnyPic(const std::string& FileName, bool Draw = true);
  /// After LoadAnyPic failed: why a decoder that recognised the file could not read it
  /// ("12-bit JPEG pictures are not supported"), or empty when none did.
  const std::string& UnsupportedReason() const { return FUnsupportedReason; }
  /// After LoadAnyPic: libjpeg's warning when the picture decoded with parts made up (its
  /// file cut short, its data corrupt), else empty. Such a picture is shown as decoded;
  /// Save Picture asks before saving it and the batch skips it.
  const std::string& DamageReason() const { return FDamage; }
  /// Draw Current: the pristine copy captioned anew; a zoomed view keeps its place.
  /// Caption errors pass to the caller.
  void PictureDrawExecute();
  /// Save Picture: the captioned picture over its source or into the target directory,
  /// with the source's Exif and IPTC; a damaged picture only when the user says so.
  /// Errors pass to the caller.
  void FileSaveAsPictureExecute();
  /// Batch Pictures Draw over every listed picture; answers the entries that failed or
  /// were damaged (and shows them in one box at the end). Nothing happens when it is not
  /// confirmed.
  std::vector<TBatchFailure> BatchExecute();
  /// The folder button: picks the target directory.
  void Button2Click();
  /// Open Pictures: AddChosenPictures, then entry 0 loaded unless it was cancelled.
  void tbAddFilesClick();
  /// The picture dialog and AddPictureFiles for each chosen name; false when cancelled.
  bool AddChosenPictures();
  /// The list entry the last batch run loaded last, whose picture (or, when it failed
  /// to load, whose empty place) the views now hold; none when no entry was loaded.
  std::optional<std::size_t> LastBatchEntry() const { return FLastBatchEntry; }
  void AddPictureFiles(const std::string& Mask);
  void btnClearListClick() { Files.clear(); }
  /// Rename files: every listed file's name with ReplaceThis replaced (ignoring case).
  void btnReplaceClick(const std::string& ReplaceThis, const std::string& ReplaceWith);
  /// Open Data: the caption file into the editor, its ".FilesList" beside it (if any)
  /// into the list.
  void FileOpenDataAccept(const std::string& FileName);
  /// Save Data: the caption as RTF into FileName and the list, one entry per line, into
  /// FileName + ".FilesList" (empty for an empty list), both written safely. An entry
  /// holding a line break is refused with a warning naming it, and nothing is written
  /// (answers false). Write errors pass to the caller.
  bool FileSaveDataAccept(const std::string& FileName);

  // --- pieces the command line shares -------------------------------------------------

  /// Where a picture loaded from Source is saved: Source itself, or the target directory
  /// (a delimiter added) with Source's file name; its extension replaced by the format
  /// "Save as" chooses. Raises when that box holds no format.
  std::string TargetFor(const std::string& Source) const;
  /// Saves the captioned picture to Target with the kept metadata (Exif, IPTC, XMP and
  /// the colour profile, for JPEG and TIFF targets; the colour chunks or profile, for PNG
  /// targets), written once and safely by Output.
  /// Raises on failure, and for a camera raw target, which is never written. A damaged
  /// picture is saved as decoded: callers decide before.
  void SavePictureTo(const std::string& Target);
  /// Refuses a ticked target box with a blank or missing folder: shows the box and
  /// answers false.
  bool CheckTargetDirectory();

 private:
  void DrawCaptionOnWorking();
  /// The caption job for the loaded picture as the options and the editor give it now.
  TCaptionJob CurrentJob() const;

  TImageScrollBoxPicture& FWorking;
  TImageScrollBoxPicture& FPristine;
  TPrompter& FPrompter;
  TCaptionComposer FComposer;
  std::unique_ptr<TLosslessCaptioner> FLossless;  ///< made on first use
  TPictureMetadata FMetadata;  ///< the loaded picture's blocks, kept for saving
  std::string FUnsupportedReason;
  std::string FDamage;
  /// How the loaded picture was encoded, when it is a JPEG ("Same as photo").
  std::optional<TJpegSaveSettings> FPhotoJpeg;
  /// The caption last drawn and its moment, so a saved description says what the
  /// picture shows.
  TCaptionJob FDrawnJob;
  std::time_t FDrawnAt = 0;
  std::optional<std::size_t> FLastBatchEntry;
};

}  // namespace tav
