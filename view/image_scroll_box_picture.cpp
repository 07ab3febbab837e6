#include "view/image_scroll_box_picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <optional>
#include <utility>

#include "imaging/common.h"
#include "imaging/graphic_registry.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"
#include "view/picture_clipboard.h"
#include "view/platform_picture_loader.h"
#include "view/wait_cursor.h"

namespace tav {

TImageScrollBoxPicture::TImageScrollBoxPicture() : FSourceGraphic(std::make_unique<TDibGraphic>()) {}

TImageScrollBoxPicture::~TImageScrollBoxPicture() = default;

void TImageScrollBoxPicture::ShowNewPictureWithoutName() {
  FFileName.clear();
  FAnnotationsStr.clear();
  ClearAnnotationDisplay();
  ClearSelection();
  DoNewGraphic(*FSourceGraphic);
  Redraw(true);
}

void TImageScrollBoxPicture::SetGraphic(const TDibGraphic& Value) {
  FSourceGraphic->Assign(&Value);
  ShowNewPictureWithoutName();
}

void TImageScrollBoxPicture::SetFileName(const std::string& Value) {
  if (Value.empty())
    Clear();
  else
    LoadFromFile(Value, 1);
}

// --- loading ------------------------------------------------------------------------------

void TImageScrollBoxPicture::LoadFromFile(const std::string& FileName, int ImageNo) {
  if (std::unique_ptr<TDibGraphic> ready = FReadAhead.Take(FileName, ImageNo)) {
    InstallGraphic(std::move(ready));
  } else {
    // Opened before the picture is dropped: a file that cannot be opened changes nothing.
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream, FileName, ImageNo);
  }
  FFileName = FileName;
}

void TImageScrollBoxPicture::LoadFromStream(TStream& Stream, const std::string& Extension, int ImageNo) {
  FSourceGraphic = std::make_unique<TDibGraphic>();
  ClearSelection();
  // An extension nothing can decode raises here and leaves the empty picture as well.
  std::unique_ptr<TDibGraphic> decoder = CreateGraphicForLoading(Extension);
  Decode(*decoder, Stream, ImageNo);
  InstallGraphic(std::move(decoder));
}

void TImageScrollBoxPicture::LoadFromStream(TStream& Stream, int ImageNo) {
  const TDibGraphicClass* graphicClass = GraphicClassFromStream(Stream);
  if (graphicClass == nullptr) throw EQuorrantError("Unable to determine graphic format");
  std::unique_ptr<TDibGraphic> decoder = graphicClass->Create();
  Decode(*decoder, Stream, ImageNo);
  InstallGraphic(std::move(decoder));
}

void TImageScrollBoxPicture::Decode(TDibGraphic& Decoder, TStream& Stream, int ImageNo) {
  Decoder.OnReadWriteProgress = OnReadWriteProgress;
  if (ImageNo != 0)
    Decoder.ImageToLoad = ImageNo;
  else
    Decoder.MultiLoad = true;
  Decoder.LoadFromStream(Stream);
}

void TImageScrollBoxPicture::InstallGraphic(std::unique_ptr<TDibGraphic> Graphic) {
  FSourceGraphic = std::move(Graphic);
  DoNewGraphic(*FSourceGraphic);
  Redraw(true);
}

void TImageScrollBoxPicture::DoNewGraphic(TDibGraphic& Graphic) {
  if (OnNewGraphic) OnNewGraphic(Graphic);
}

// --- saving -------------------------------------------------------------------------------

void TImageScrollBoxPicture::Encode(TDibGraphic& Encoder, TStream& Stream, bool Append,
                                    const TEncoderSetup& Setup) {
  TWaitCursor wait;
  // An encoder that only reads its picture saves ours, lent, rather than a copy: for a
  // photo the copy was a second picture's memory and a whole-picture memcpy. Not where
  // a handler may change the picture or see this one empty while it is lent, nor for
  // frames, which a loan does not carry.
  std::optional<TPictureLoan> loan;
  if (!Append && !OnBeforeSave && !OnReadWriteProgress && Encoder.SaveReadsPictureOnly() &&
      FSourceGraphic->FrameCount() == 0)
    loan.emplace(*FSourceGraphic, Encoder);
  else
    Encoder.Assign(FSourceGraphic.get());
  if (OnBeforeSave) OnBeforeSave(this, Encoder);
  if (Setup) Setup(Encoder);
  Encoder.OnReadWriteProgress = OnReadWriteProgress;
  if (Append)
    Encoder.AppendToStream(Stream);
  else
    Encoder.SaveToStream(Stream);
}

void TImageScrollBoxPicture::SaveToFile(const std::string& FileName) {
  // The encoder first: an extension without one must not even create the file.
  std::unique_ptr<TDibGraphic> encoder = CreateGraphicFromFileName(ExtractFileExt(FileName));
  TSafeFileWriter writer(FileName);
  Encode(*encoder, writer.Stream(), false);
  writer.Commit();
  FFileName = FileName;
}

void TImageScrollBoxPicture::SaveToStream(TStream& Stream, const std::string& Extension,
                                          const TEncoderSetup& Setup) {
  std::unique_ptr<TDibGraphic> encoder = CreateGraphicFromFileName(Extension);
  Encode(*encoder, Stream, false, Setup);
}

void TImageScrollBoxPicture::AppendToFile(const std::string& FileName) {
  std::unique_ptr<TDibGraphic> encoder = CreateGraphicFromFileName(ExtractFileExt(FileName));
  TFileStream original(FileName, TFileMode::fmOpenRead);
  TSafeFileWriter writer(FileName);
  writer.Stream().CopyFrom(original, 0);
  writer.Stream().SetPosition(0);
  Encode(*encoder, writer.Stream(), true);
  writer.Commit();
}

void TImageScrollBoxPicture::AppendToStream(TStream& Stream, const std::string& Extension) {
  std::unique_ptr<TDibGraphic> encoder = CreateGraphicFromFileName(Extension);
  // Codecs append by rewriting the whole stream; one failing half-way would leave it
  // cut short, so they work on a copy.
  TMemoryStream work;
  work.CopyFrom(Stream, 0);
  work.SetPosition(0);
  Encode(*encoder, work, true);
  Stream.SetPosition(0);
  Stream.WriteBuffer(work.Memory(), work.Size());
  // Cut only after the new content is in place; it is never shorter after an append.
  if (Stream.Size() > work.Size()) Stream.SetSize(work.Size());
  Stream.Seek(0, TSeekOrigin::soEnd);
}

// --- counting -----------------------------------------------------------------------------

int TImageScrollBoxPicture::ImageCountFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  return ImageCountFromStream(stream, FileName);
}

int TImageScrollBoxPicture::ImageCountFromStream(TStream& Stream, const std::string& Extension) {
  const TDibGraphicClass* graphicClass = GraphicClassFromFileName(Extension);
  if (graphicClass == nullptr) return 1;
  return graphicClass->Create()->GetImageCount(Stream);
}

// --- replacing the picture ----------------------------------------------------------------

void TImageScrollBoxPicture::Clear() {
  FSourceGraphic->ClearFrames();
  FSourceGraphic->Clear();
  ShowNewPictureWithoutName();
}

bool TImageScrollBoxPicture::AssignFromClipboard() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr && AssignFromClipboard(*clipboard);
}

bool TImageScrollBoxPicture::AssignFromClipboard(const QClipboard& Clipboard) {
  if (!ClipboardHasBitmap(Clipboard)) return false;
  auto pasted = std::make_unique<TDibGraphic>();
  tav::AssignFromClipboard(*pasted, Clipboard);
  FFileName.clear();
  FAnnotationsStr.clear();
  ClearAnnotationDisplay();
  InstallGraphic(std::move(pasted));
  return true;
}

void TImageScrollBoxPicture::SetCurrentFrame(int Value) {
  FSourceGraphic->SetCurrentFrame(Value);
  Redraw(true);
}

}  // namespace tav
