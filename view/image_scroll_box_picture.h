#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imaging/dib_graphic.h"
#include "platform/object.h"
#include "platform/stream.h"
#include "view/read_ahead_reader.h"

class QClipboard;

namespace tav {

/// The picture side of the image view: the source picture and its loading, saving,
/// appending and counting by file name or extension, without any window. The view
/// widget derives from it and fills in the display hooks (Redraw, ClearSelection,
/// ClearAnnotationDisplay); the command line uses it as it is.
///
/// Decoders are chosen by extension only: the format registry's class, else the
/// platform picture loader (CreatePlatformGraphic). Encoders come from the registry
/// alone. Saving to a file never loses the file it replaces (TSafeFileWriter).
///
/// One object belongs to one thread at a time; several objects may work at once on
/// different threads.
class TImageScrollBoxPicture : public TObject {
 public:
  /// Called with the view and the encoder about to write, so codec options can be set.
  using TBeforeSaveEvent = std::function<void(TObject* Sender, TDibGraphic& Graphic)>;
  /// Sets up one save's encoder after OnBeforeSave (options that belong to that save).
  using TEncoderSetup = std::function<void(TDibGraphic& Encoder)>;
  /// Called with the new source picture whenever one has been installed.
  using TNewGraphicEvent = std::function<void(TDibGraphic& Graphic)>;

  TImageScrollBoxPicture();
  /// Waits for a read-ahead still decoding.
  ~TImageScrollBoxPicture() override;
  TImageScrollBoxPicture(const TImageScrollBoxPicture&) = delete;
  TImageScrollBoxPicture& operator=(const TImageScrollBoxPicture&) = delete;

  std::string ClassName() const override { return "TImageScrollBox"; }

  /// The source picture itself (never absent; empty when nothing is loaded). Loads,
  /// pastes and read-ahead hand-overs replace the object: fetch it again after them.
  /// After changing it in place, call Redraw(true).
  TDibGraphic& Graphic() { return *FSourceGraphic; }
  /// Copies Value into the source picture (frames included), clears FileName and the
  /// annotations, then DoNewGraphic and Redraw(true).
  void SetGraphic(const TDibGraphic& Value);

  /// The file last loaded or saved successfully; empty after Clear, SetGraphic or a paste.
  const std::string& FileName() const { return FFileName; }
  /// A name loads its first image only (LoadFromFile(Value, 1)); an empty one clears.
  void SetFileName(const std::string& Value);

  /// Loads image ImageNo (0: every image as a frame, frame 1 current) of the file,
  /// decoding on the caller's thread unless a read-ahead picture of that name is ready.
  /// A file that cannot be opened raises EFOpenError and changes nothing; a decoder
  /// error passes unchanged and leaves an empty source picture. A zero-length file
  /// gives an empty picture. Sets FileName on success.
  virtual void LoadFromFile(const std::string& FileName, int ImageNo);
  /// Loads from the stream's position with the decoder for Extension (an extension or
  /// a file name). The old picture is dropped first: on failure the source picture is
  /// empty and the exception passes unchanged.
  void LoadFromStream(TStream& Stream, const std::string& Extension, int ImageNo);
  /// Loads with the first registered class whose content test accepts the stream.
  /// Raises EQuorrantError "Unable to determine graphic format" when none does; on any
  /// failure the old picture stays.
  void LoadFromStream(TStream& Stream, int ImageNo);

  /// Saves with the encoder registered for the name's extension. An unregistered one
  /// raises EQuorrantError "Graphic files of %s format are not supported or not
  /// registered" before anything is opened. The file is replaced only by a complete
  /// new one; on any failure an existing file keeps its content and a new one is not
  /// left behind. Sets FileName on success.
  void SaveToFile(const std::string& FileName);
  /// Saves at the stream's position with the encoder registered for Extension, set up by
  /// Setup when one is given (its options only: the encoder may hold the picture itself).
  void SaveToStream(TStream& Stream, const std::string& Extension, const TEncoderSetup& Setup = nullptr);
  /// Appends the picture as a further image of the existing file (EFOpenError when it
  /// does not exist), replacing the file only on success. FileName is not changed.
  void AppendToFile(const std::string& FileName);
  /// Appends the picture to the multi-image file that fills the stream. The append is
  /// made on a copy; the stream is rewritten only once it succeeded, so an encoder
  /// error leaves it as it was. The position ends at the end of the stream.
  void AppendToStream(TStream& Stream, const std::string& Extension);

  /// The number of images in the file; 1 for an extension the registry does not know,
  /// without reading the file. EFOpenError when the file cannot be opened.
  int ImageCountFromFile(const std::string& FileName);
  /// The same for the stream from its position, which is kept.
  int ImageCountFromStream(TStream& Stream, const std::string& Extension);

  /// Empties the source picture and its frames, clears FileName and the annotations,
  /// then DoNewGraphic and Redraw(true).
  void Clear();
  /// Replaces the source picture by the clipboard's picture and answers true; false,
  /// with nothing changed, when the clipboard holds none. GUI thread only.
  bool AssignFromClipboard();
  bool AssignFromClipboard(const QClipboard& Clipboard);

  /// Frames of the source picture (numbered from 1).
  TDibGraphic& Frame(int FrameNo) const { return FSourceGraphic->GetFrame(FrameNo); }
  int FrameCount() const { return FSourceGraphic->FrameCount(); }
  int CurrentFrame() const { return FSourceGraphic->CurrentFrame(); }
  /// Shows frame Value (EQuorrantError "Frame %d does not exist" outside), Redraw(true).
  void SetCurrentFrame(int Value);

  /// The file being or having been read ahead.
  std::string ReadAheadFileName() const { return FReadAhead.FileName(); }
  /// True once the reader of ReadAheadFileName has finished, with or without a picture.
  bool ReadAheadFinished() const { return FReadAhead.Finished(); }
  /// Starts reading Value ahead on a thread of its own (see TReadAheadReader).
  void SetReadAheadFileName(const std::string& Value) { FReadAhead.Start(Value); }

  /// Annotation marks in their text form, kept for the widget's tools.
  const std::string& Annotations() const { return FAnnotationsStr; }
  void SetAnnotations(std::string Value) { FAnnotationsStr = std::move(Value); }

  /// Rebuilds the display of the source picture; nothing here, the widget overrides it.
  virtual void Redraw(bool GraphicChanged) {}
  /// Redraw(true) after the source was changed in place and is still the same picture;
  /// the widget keeps a zoomed view where it was.
  virtual void RedrawKeepingView() { Redraw(true); }

  TBeforeSaveEvent OnBeforeSave;
  TQuorrantProgressEvent OnReadWriteProgress;
  TNewGraphicEvent OnNewGraphic;

 protected:
  /// Runs after a new source picture has been installed; calls OnNewGraphic.
  virtual void DoNewGraphic(TDibGraphic& Graphic);
  /// Clears a rubber-band selection; the widget overrides it.
  virtual void ClearSelection() {}
  /// Empties the read-only display of annotation marks; the widget overrides it.
  virtual void ClearAnnotationDisplay() {}

 private:
  /// After the source picture was replaced in place: no file name, no annotations, no
  /// selection; then DoNewGraphic and Redraw(true).
  void ShowNewPictureWithoutName();
  /// Makes Graphic the source picture, then DoNewGraphic and Redraw(true).
  void InstallGraphic(std::unique_ptr<TDibGraphic> Graphic);
  /// Sets the image to load (ImageNo from 1) or the multi-load flag (0) and the progress
  /// event, then decodes from the stream's position.
  void Decode(TDibGraphic& Decoder, TStream& Stream, int ImageNo);
  /// Copies the picture into the encoder (or lends it, to an encoder that only reads it,
  /// when no handler is set and there are no frames), lets OnBeforeSave and then Setup
  /// set it up and writes. Setup sets the encoder's options, never its picture.
  void Encode(TDibGraphic& Encoder, TStream& Stream, bool Append, const TEncoderSetup& Setup = nullptr);

  std::unique_ptr<TDibGraphic> FSourceGraphic;
  std::string FFileName;
  std::string FAnnotationsStr;
  TReadAheadReader FReadAhead;
};

}  // namespace tav
