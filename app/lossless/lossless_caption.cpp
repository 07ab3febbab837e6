#include "app/lossless/lossless_caption.h"

#include <algorithm>
#include <cstring>

#include "app/caption_source.h"
#include "app/metadata/picture_metadata.h"
#include "app/picture_output.h"
#include "app/lossless/lossless_jpeg.h"
#include "app/lossless/lossless_orientation.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/str_to_int.h"

namespace tav {

namespace {

// The picture's rows hold blue, green, red; the codec's red, green, blue.
void SwapRedBlue(const std::uint8_t* From, std::uint8_t* To, int Width) {
  for (int x = 0; x < Width; ++x, From += 3, To += 3) {
    To[0] = From[2];
    To[1] = From[1];
    To[2] = From[0];
  }
}

// Damaged data is no reason to take the other path: it passes to the caller, which
// decides whether such a photo is captioned at all.
std::string Refusal(const ELosslessRefusal& Error) {
  if (const auto* damage = dynamic_cast<const ELosslessDamage*>(&Error)) throw *damage;
  return Error.what();
}

}  // namespace

bool IsJpegTarget(const std::string& Target) {
  const std::string extension = UpperCase(ExtractFileExt(Target));
  return extension == ".JPG" || extension == ".JPEG";
}

std::optional<std::string> TLosslessCaptioner::Caption(const std::string& Source, const std::string& Target,
                                                       const TCaptionOptions& Options, const std::string& CaptionRtf,
                                                       std::time_t Now, const TOutputRules& Rules) {
  try {
    TFileStream file(Source, TFileMode::fmOpenRead);
    FSource.resize(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(FSource.data(), static_cast<std::int64_t>(FSource.size()));
  } catch (const std::exception&) {
    return std::string();
  }
  const std::uint8_t* data = FSource.data();
  std::size_t size = FSource.size();

  TJpegLayout layout;
  try {
    layout = InspectJpeg(data, size);
  } catch (const ELosslessRefusal& e) {
    return Refusal(e);
  }
  if (!IsJpegTarget(Target)) return std::string("the target is not a .jpg or .jpeg file");
  TPictureMetadata metadata;
  metadata.LoadFromBytes(data, size);
  // The normal path captions photos as they are seen: a turned one is made upright first,
  // its blocks moved rather than recomputed.
  std::vector<std::uint8_t> upright;
  if (const auto orientation = TryStrToInt(metadata.Exif.ValueText("Exif.Image.Orientation"));
      orientation && *orientation >= 2 && *orientation <= 8) {
    try {
      upright = TurnUprightLosslessly(data, size, *orientation, layout.Progressive);
      layout = InspectJpeg(upright.data(), upright.size());
    } catch (const ELosslessRefusal& e) {
      return Refusal(e);
    }
    data = upright.data();
    size = upright.size();
  }

  // The caption as the normal path draws it: the same composer, told the photo's size.
  const bool inside = Options.Place == "InSide";
  const bool bottom = Options.VPlace == "Bottom";
  TCaptionJob job;
  job.CaptionRtf = CaptionRtf;
  job.Place = inside ? "InSide" : "OutSide";
  job.VPlace = inside ? Options.VPlace : "Bottom";
  job.HeightText = Options.HeightText;
  job.Source = CaptionSource(Source, Source, metadata, CaptionRtf);
  job.TheWidth = layout.Width;
  job.TheHeight = layout.Height;
  job.DesignWidth = Options.DesignWidth;
  TEncodedFile bytes;
  int height = layout.Height;
  if (inside) {
    const int captionHeight = std::min(FComposer.CaptionHeight(job, Now), layout.Height);
    const int first = bottom ? layout.Height - captionHeight : 0;
    // Drawn over the photo's own decoded rows, placed as on the whole picture.
    const auto draw = [&](TRgbRows& Rows, int Top) {
      TDibGraphic picture;
      picture.NewImage(Rows.Width, Rows.Height, TImageFormat::ifTrueColor, nullptr, 0, 0);
      const std::size_t rowBytes = static_cast<std::size_t>(Rows.Width) * 3;
      for (int y = 0; y < Rows.Height; ++y)
        SwapRedBlue(Rows.Pixels.data() + rowBytes * y, picture.ScanLine(y), Rows.Width);
      FComposer.Offsets = TCaptionOffsets{-Top, layout.Height - Top};
      FComposer.DrawCaption(picture, job, Now);
      for (int y = 0; y < Rows.Height; ++y)
        SwapRedBlue(picture.ScanLine(y), Rows.Pixels.data() + rowBytes * y, Rows.Width);
    };
    try {
      bytes.Head = RedrawRowsLosslessly(data, size, first, first + captionHeight, draw);
    } catch (const ELosslessRefusal& e) {
      return Refusal(e);
    }
  } else {
    // A band on a picture of the photo's width; the photo's height bounds the measured caption.
    TDibGraphic picture;
    picture.NewImage(layout.Width, 1, TImageFormat::ifTrueColor, nullptr, 0, 0);
    FComposer.ResetPlacement(layout.Height);
    FComposer.DrawCaption(picture, job, Now);
    TRgbRows band;
    band.Width = layout.Width;
    band.Height = picture.GetHeight() - 1;
    const std::size_t rowBytes = static_cast<std::size_t>(band.Width) * 3;
    band.Pixels.resize(rowBytes * static_cast<std::size_t>(band.Height));
    for (int y = 0; y < band.Height; ++y)
      SwapRedBlue(picture.ScanLine(y + 1), band.Pixels.data() + rowBytes * y, band.Width);
    picture.Clear();
    try {
      bytes = JoinBandLosslessly(data, size, band, bottom);
    } catch (const ELosslessRefusal& e) {
      return Refusal(e);
    }
    height += band.Height + (bottom ? 0 : TopBandPadding(band.Height, layout.McuHeight));
  }
  std::optional<std::string> description;
  if (Rules.Describe) description = CaptionPlainText(job, Now);
  WriteSavedPicture(bytes, std::move(metadata), static_cast<std::uint32_t>(layout.Width),
                    static_cast<std::uint32_t>(height), description, Source, Target, Rules);
  return std::nullopt;
}

}  // namespace tav
