#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/caption_workflow.h"
#include "app/lossless/lossless_jpeg.h"
#include "caption/caption_composer.h"

namespace tav {

/// True for a target the JPEG codec writes: .jpg or .jpeg in any case.
bool IsJpegTarget(const std::string& Target);

/// `caption --lossless`: captions JPEG photos by copying the photo's DCT coefficients and
/// encoding only the band, or for an inside caption only the MCU rows it covers. Holds a caption renderer, so one object per
/// worker thread.
class TLosslessCaptioner {
 public:
  /// Captions Source into Target as the normal path would (the same band, drawn by the
  /// same composer; metadata prepared and written the same way; one safe write by Rules),
  /// except that a top band is padded above to whole MCU rows. An inside caption is drawn
  /// over the covered MCU rows as decoded from the photo's blocks, the size kept. A photo turned by its
  /// Exif orientation is made upright by moving its blocks, where its size allows. Answers nothing when it
  /// wrote the file, else why the file must take the normal path: an empty text for a
  /// file that cannot be read (the normal path reports it), a reason to announce
  /// otherwise. Raises ELosslessDamage, writing nothing, when libjpeg finds the photo's
  /// data cut short or corrupt. Errors of the caption (an invalid height) and of writing
  /// raise as on the normal path.
  std::optional<std::string> Caption(const std::string& Source, const std::string& Target,
                                     const TCaptionOptions& Options, const std::string& CaptionRtf, std::time_t Now,
                                     const TOutputRules& Rules = {});

 private:
  TCaptionComposer FComposer;
  /// The photo's bytes, kept between photos: a batch's photos are alike in size, so the
  /// memory is neither cleared nor faulted in again for each.
  std::vector<std::uint8_t> FSource;
};

}  // namespace tav
