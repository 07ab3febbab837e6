#include "app/lossless/lossless_caption.h"

#include <cstring>

#include "app/metadata/exif_data.h"
#include "app/metadata/iptc_data.h"
#include "app/lossless/lossless_jpeg.h"
#include "app/lossless/lossless_orientation.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"
#include "platform/stream.h"
#include "platform/str_to_int.h"

namespace tav {

bool IsJpegTarget(const std::string& Target) {
  const std::string extension = UpperCase(ExtractFileExt(Target));
  return extension == ".JPG" || extension == ".JPEG";
}

std::optional<std::string> TLosslessCaptioner::Caption(const std::string& Source, const std::string& Target,
                                                       const TCaptionOptions& Options, const std::string& CaptionRtf,
                                                       std::time_t Now) {
  if (Options.Place == "InSide") return std::string("inside captions are drawn over the photo");
  TMemoryStream file;
  try {
    file.LoadFromFile(Source);
  } catch (const std::exception&) {
    return std::string();
  }
  const std::uint8_t* data = file.Memory();
  std::size_t size = static_cast<std::size_t>(file.Size());

  TJpegLayout layout;
  try {
    layout = InspectJpeg(data, size);
  } catch (const ELosslessRefusal& e) {
    return std::string(e.what());
  }
  if (!IsJpegTarget(Target)) return std::string("the target is not a .jpg or .jpeg file");
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromBytes(data, size);
  iptc.LoadFromBytes(data, size);
  // The normal path captions photos as they are seen: a turned one is made upright first,
  // its blocks moved rather than recomputed.
  std::vector<std::uint8_t> upright;
  if (const auto orientation = TryStrToInt(exif.ValueText("Exif.Image.Orientation"));
      orientation && *orientation >= 2 && *orientation <= 8) {
    try {
      upright = TurnUprightLosslessly(data, size, *orientation, layout.Progressive);
      layout = InspectJpeg(upright.data(), upright.size());
    } catch (const ELosslessRefusal& e) {
      return std::string(e.what());
    }
    file.Clear();
    data = upright.data();
    size = upright.size();
  }

  // The band as the normal path draws it: the same composer on a picture of the photo's
  // width, told the photo's height (it bounds the measured caption).
  TCaptionJob job;
  job.CaptionRtf = CaptionRtf;
  job.Place = "OutSide";
  job.VPlace = "Bottom";
  job.HeightText = Options.HeightText;
  job.Source = TCaptionSource{Source, Source};
  job.TheWidth = layout.Width;
  job.TheHeight = layout.Height;
  TDibGraphic picture;
  picture.NewImage(layout.Width, 1, TImageFormat::ifTrueColor, nullptr, 0, 0);
  FComposer.ResetPlacement(layout.Height);
  FComposer.DrawCaption(picture, job, Now);
  TRgbRows band;
  band.Width = layout.Width;
  band.Height = picture.GetHeight() - 1;
  band.Pixels.resize(static_cast<std::size_t>(band.Width) * 3 * static_cast<std::size_t>(band.Height));
  std::uint8_t* out = band.Pixels.data();
  for (int y = 1; y < picture.GetHeight(); ++y) {
    const std::uint8_t* bgr = picture.ScanLine(y);
    for (int x = 0; x < band.Width; ++x, bgr += 3, out += 3) {
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
  picture.Clear();

  const bool bottom = Options.VPlace == "Bottom";
  std::vector<std::uint8_t> bytes;
  try {
    bytes = JoinBandLosslessly(data, size, band, bottom);
  } catch (const ELosslessRefusal& e) {
    return std::string(e.what());
  }
  const int height = layout.Height + band.Height + (bottom ? 0 : TopBandPadding(band.Height, layout.McuHeight));
  if (!exif.IsEmpty() || !iptc.IsEmpty()) {
    exif.PrepareForSavedPicture(static_cast<std::uint32_t>(layout.Width), static_cast<std::uint32_t>(height));
    WriteMetadataToMemory(bytes, {&exif, &iptc});
  }
  TSafeFileWriter writer(Target);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  writer.Commit();
  return std::nullopt;
}

}  // namespace tav
