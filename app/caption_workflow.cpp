#include "app/caption_workflow.h"

#include <filesystem>
#include <optional>

#include "app/caption_source.h"
#include "app/jpeg_quality_choice.h"
#include "app/lossless/lossless_caption.h"
#include "app/output_format.h"
#include "app/picture_files.h"
#include "codecs/container_formats.h"
#include "freeimage/jpeg_damage.h"
#include "imaging/geometric_transforms.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"
#include "platform/str_to_int.h"
#include "platform/unsupported_picture.h"

namespace tav {

namespace {

// Tried in this order after the file's own name.
constexpr const char* kAlternativeExtensions[] = {"jpg", "bmp", "dcx", "eps", "ico", "pcx", "pdf",
                                                  "ppm", "tga", "tif", "tiff", "wmf", "png"};

std::string LoadFailedText(const std::string& FileName) {
  return "Tried loading [" + FileName + "] --" + "\r\n" + "failed when trying all the following extensions:" +
         "\r\n" + "(jpg|bmp|dcx|eps|ico|pcx|pdf|png|ppm|tga|tif|tiff|wmf)" + "\r\n" + "\r\n" +
         "check that and let me know!";
}

const char* const kNoTargetDirectory =
    "Target Directory does not exist.\r\nPlease specify directory in the EditField target directory Below.";

// Decoders whose pictures come as stored, turned upright by their Exif orientation here;
// HEIF, JPEG XL and raw decoders turn theirs by the file's own means, and TIFF pages
// arrive turned.
bool TurnedByExif(const TDibGraphic& Graphic) {
  const std::string name = Graphic.ClassName();
  return name == "TJpegGraphic" || name == "TWebpGraphic";
}

std::string Trim(const std::string& Text) {
  const std::size_t first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

// A path as the file system would resolve it, for telling whether two targets are one.
std::string NormalPath(const std::string& Path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
  return (error ? std::filesystem::path(Path) : absolute).lexically_normal().string();
}

}  // namespace

TCaptionWorkflow::TCaptionWorkflow(TImageScrollBoxPicture& Working, TImageScrollBoxPicture& Pristine,
                                   TPrompter& Prompter)
    : FWorking(Working), FPristine(Pristine), FPrompter(Prompter) {}

TCaptionWorkflow::~TCaptionWorkflow() = default;

std::string DamagedText(const std::string& Reason) { return "damaged (" + Reason + ")"; }

bool TCaptionWorkflow::LoadAnyPic(const std::string& FileName, bool Draw) {
  FLastLoadedPic = FileName;
  FMetadata.Clear();
  FUnsupportedReason.clear();
  FDamage.clear();
  FPhotoJpeg.reset();
  // The file is read once; every extension is tried on those bytes, so no copies are
  // written beside it.
  std::optional<TMemoryStream> bytes;
  try {
    bytes.emplace();
    bytes->LoadFromFile(FileName);
  } catch (const std::exception&) {
    bytes.reset();
  }
  auto attempt = [&](const std::string& Name) {
    if (!bytes) return false;
    try {
      // Caught while decoding: only the attempt that loaded names the damage.
      TJpegDamageWatch damage;
      bytes->SetPosition(0);
      FWorking.LoadFromStream(*bytes, Name, 0);
      FDamage = damage.Reason();
      return true;
    } catch (const EUnsupportedPicture& e) {
      if (FUnsupportedReason.empty()) FUnsupportedReason = e.Message();
      return false;
    } catch (const std::exception&) {
      return false;
    }
  };

  std::string current = FileName;
  bool loaded = attempt(current);
  for (const char* extension : kAlternativeExtensions) {
    if (loaded) break;
    current = FileName + "." + extension;
    loaded = attempt(current);
  }
  // Last, a HEIF, WebP or JPEG XL file under a name that belies it, told by its signature.
  if (!loaded && bytes) {
    bytes->SetPosition(0);
    if (const TDibGraphicClass* container = ContainerClassFromContent(*bytes)) {
      current = FileName + "." + container->PrimaryFileExt();
      loaded = attempt(current);
    }
  }

  if (loaded) {
    FMetadata.LoadFromBytes(bytes->Memory(), static_cast<std::size_t>(bytes->Size()));
    // A raw file's Exif describes its sensor data; the saved picture is a developed photo.
    if (FWorking.Graphic().ClassName() == "TRawGraphic") FMetadata.Exif.DropRawPictureTags();
    // Told by the bytes, not the name: a JPEG named .png is still one.
    FPhotoJpeg = EstimateJpegSaveSettings(bytes->Memory(), static_cast<std::size_t>(bytes->Size()));
    // A photo is captioned as it is seen: JPEG pixels are stored as the camera held it and
    // the Exif orientation tells viewers how to turn them.
    if (TurnedByExif(FWorking.Graphic())) {
      if (const auto orientation = TryStrToInt(FMetadata.Exif.ValueText("Exif.Image.Orientation"))) {
        ApplyOrientation(FWorking.Graphic(), *orientation);
        FWorking.RedrawKeepingView();
      }
    }
    if (KeepPristineCopy) FPristine.Graphic().Assign(&FWorking.Graphic());
  } else {
    // Neither view may keep the previous picture: it would be captioned and saved again.
    FWorking.Clear();
    FPristine.Clear();
  }
  TheHeight = FWorking.Graphic().GetHeight();
  TheWidth = FWorking.Graphic().GetWidth();
  TheFilename = current;
  if (!loaded) FPrompter.ShowError(LoadFailedText(FileName));
  if (Draw) PictureDrawExecute();
  return loaded;
}

TCaptionJob TCaptionWorkflow::CurrentJob() const {
  TCaptionJob job;
  job.CaptionRtf = CaptionRtf();
  job.Place = Options.Place;
  job.VPlace = Options.VPlace;
  job.HeightText = Options.HeightText;
  job.Source = CaptionSource(TheFilename, FLastLoadedPic, FMetadata, job.CaptionRtf);
  job.TheWidth = TheWidth;
  job.TheHeight = TheHeight;
  job.DesignWidth = Options.DesignWidth;
  return job;
}

void TCaptionWorkflow::DrawCaptionOnWorking() {
  FDrawnJob = CurrentJob();
  FDrawnAt = Clock();
  FComposer.DrawCaption(FWorking.Graphic(), FDrawnJob, FDrawnAt);
}

void TCaptionWorkflow::PictureDrawExecute() {
  if (KeepPristineCopy) FWorking.Graphic().Assign(&FPristine.Graphic());
  FComposer.ResetPlacement(TheHeight);
  DrawCaptionOnWorking();
  // Still the same photo: a view zoomed onto the caption stays there.
  FWorking.RedrawKeepingView();
}

std::string TCaptionWorkflow::TargetFor(const std::string& Source) const {
  const std::string name = Options.TargetDirectoryChecked
                               ? IncludeTrailingPathDelimiter(Options.TargetDirectory) + ExtractFileName(Source)
                               : Source;
  return NameInFormat(name, ChosenSaveFormat(Options.SaveAsText));
}

bool TCaptionWorkflow::CheckTargetDirectory() {
  if (!Options.TargetDirectoryChecked) return true;
  if (!Trim(Options.TargetDirectory).empty() && DirectoryExists(Options.TargetDirectory)) return true;
  FPrompter.Warn(kNoTargetDirectory);
  return false;
}

void TCaptionWorkflow::SavePictureTo(const std::string& Target) {
  CheckWritableTarget(Target);
  if (Options.Lossless && IsJpegTarget(Target)) {
    // The same caption as the last drawing, joined to the photo's own compressed data;
    // files that cannot take it are saved the normal way. Placed and sized as drawn: the
    // option fields may have been edited since without a redraw.
    if (!FLossless) FLossless = std::make_unique<TLosslessCaptioner>();
    TCaptionOptions drawn = Options;
    drawn.Place = FDrawnJob.Place;
    drawn.VPlace = FDrawnJob.VPlace;
    drawn.HeightText = FDrawnJob.HeightText;
    try {
      if (!FLossless->Caption(FLastLoadedPic, Target, drawn, FDrawnJob.CaptionRtf, FDrawnAt, Output)) return;
    } catch (const ELosslessDamage& e) {
      // Saved only when the damage was accepted; the lossless path sees damage the
      // decoder's first warning can hide, which nobody has accepted yet.
      if (FDamage.empty()) throw Exception(DamagedText(e.Reason));
    }
  }
  TDibGraphic& picture = FWorking.Graphic();
  if (picture.IsEmpty()) throw Exception(std::string(kEmptyPictureText) + ": there is nothing to save");
  std::optional<std::string> description;
  if (Output.Describe) description = CaptionPlainText(FDrawnJob, FDrawnAt);
  // Made before encoding: container formats take their blocks into the encoder.
  const TPictureMetadata metadata =
      MetadataForSavedPicture(FMetadata, static_cast<std::uint32_t>(picture.GetWidth()),
                              static_cast<std::uint32_t>(picture.GetHeight()), description);
  TMemoryStream encoded;
  FWorking.SaveToStream(encoded, Target, [&](TDibGraphic& Encoder) {
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(&Encoder)) {
      ApplyJpegQualityChoice(JpegQualityChoiceOf(Options.JpegQualityText), FPhotoJpeg, *jpeg);
    } else if (auto* container = dynamic_cast<TContainerGraphic*>(&Encoder)) {
      container->SaveQuality = ContainerQualityFor(JpegQualityChoiceOf(Options.JpegQualityText), FPhotoJpeg);
      container->SaveMetadata = metadata.Embedded();
    }
  });
  WritePictureFile(TEncodedFile{encoded.TakeBytes(), {}, {}}, metadata, FLastLoadedPic, Target, Output);
}

void TCaptionWorkflow::FileSaveAsPictureExecute() {
  if (!CheckTargetDirectory()) return;
  const std::string target = TargetFor(FLastLoadedPic);
  if (FWorking.Graphic().IsEmpty())
    throw Exception("There is no picture to save: load a picture first.");
  if (!FDamage.empty() && !FPrompter.AskYesNo("The picture is damaged (" + FDamage + "). Save it anyway?")) return;
  if (FileExists(target) && !FPrompter.AskYesNo(target + "\r\n" + "Exists... Overwrite?")) return;
  SavePictureTo(target);
}

std::vector<TBatchFailure> TCaptionWorkflow::BatchExecute() {
  std::vector<TBatchFailure> failures;
  FLastBatchEntry.reset();
  if (!FPrompter.ConfirmOkCancel(
          "Warning!", "This function will save selected files!\r\nWith the text that you have entered, Procceed?"))
    return failures;
  if (!CheckTargetDirectory()) return failures;

  std::vector<std::pair<std::string, std::string>> written;  // normalised target, entry
  const std::size_t count = Files.size();
  for (std::size_t i = 0; i < count && i < Files.size(); ++i) {
    if (OnBatchProgress) OnBatchProgress(i, count);
    const std::string entry = Files[i];
    try {
      // The load's own drawing is skipped: Draw Current follows at once.
      FLastBatchEntry = i;
      if (!LoadAnyPic(entry, false)) {
        failures.push_back({entry, "The picture could not be loaded"});
        continue;
      }
      if (!FDamage.empty()) {
        failures.push_back({entry, DamagedText(FDamage)});
        continue;
      }
      PictureDrawExecute();
      const std::string target = TargetFor(entry);
      const std::string normal = NormalPath(target);
      const auto same = std::find_if(written.begin(), written.end(), [&](const auto& W) { return W.first == normal; });
      if (same != written.end()) {
        failures.push_back({entry, "same target as " + same->second});
        continue;
      }
      SavePictureTo(target);
      written.emplace_back(normal, entry);
    } catch (const std::exception& e) {
      failures.push_back({entry, e.what()});
    }
  }
  if (OnBatchProgress) OnBatchProgress(count, count);
  if (!failures.empty()) {
    std::string text = "These pictures were not saved:";
    for (const TBatchFailure& f : failures) text += "\r\n" + f.Entry + ": " + f.Message;
    FPrompter.ShowError(text);
  }
  return failures;
}

void TCaptionWorkflow::Button2Click() {
  if (const auto folder = FPrompter.PickFolder(Options.TargetDirectory)) Options.TargetDirectory = *folder;
}

void TCaptionWorkflow::AddPictureFiles(const std::string& Mask) { tav::AddPictureFiles(Mask, Files); }

void TCaptionWorkflow::tbAddFilesClick() {
  if (AddChosenPictures() && !Files.empty()) LoadAnyPic(Files.front());
}

bool TCaptionWorkflow::AddChosenPictures() {
  const TPictureChoice choice = FPrompter.PickPictureFiles();
  for (const std::string& name : choice.Names) {
    // Files picked under "All pictures" are taken whatever their extension; folders are
    // still searched for JPEGs.
    std::error_code error;
    if (choice.AllPictures && !std::filesystem::is_directory(name, error))
      Files.push_back(name);
    else
      AddPictureFiles(name);
  }
  return !choice.Names.empty();
}

void TCaptionWorkflow::btnReplaceClick(const std::string& ReplaceThis, const std::string& ReplaceWith) {
  if (!FPrompter.ConfirmOkCancel("Warning!", "This function will rename selected files!\r\nProcceed?")) return;
  if (ReplaceWith.find('/') != std::string::npos) {
    FPrompter.Warn("The replacement text must not contain \"/\": files are renamed within their folders.");
    return;
  }
  for (std::string& entry : Files) entry = RenameListedFile(entry, ReplaceThis, ReplaceWith).NewName;
}

bool TCaptionWorkflow::FileSaveDataAccept(const std::string& FileName) {
  std::string list;
  for (const std::string& entry : Files) {
    // Read back, such an entry would come apart into two entries.
    if (entry.find_first_of("\r\n") != std::string::npos) {
      FPrompter.Warn("The list entry \"" + entry +
                     "\" holds a line break, so the list file cannot keep it as one line.\r\nNothing was saved.");
      return false;
    }
    list += entry + "\n";
  }
  const std::string caption = CaptionRtf();
  // Both work files are made and written before either name is replaced, so a folder
  // that refuses one leaves both files as they were.
  TSafeFileWriter captionFile(FileName);
  TSafeFileWriter listFile(FileName + ".FilesList");
  captionFile.Stream().WriteBuffer(caption.data(), static_cast<std::int64_t>(caption.size()));
  listFile.Stream().WriteBuffer(list.data(), static_cast<std::int64_t>(list.size()));
  listFile.Commit();
  captionFile.Commit();
  return true;
}

void TCaptionWorkflow::FileOpenDataAccept(const std::string& FileName) {
  SetCaptionRtf(ReadCaptionFile(FileName));
  const std::string listFile = FileName + ".FilesList";
  if (FileExists(listFile)) Files = ReadTextLines(listFile);
}

}  // namespace tav
