#pragma once

// What the caption drawing tests share: a job and a picture to draw on.

#include <string>

#include "caption/caption_composer.h"
#include "imaging/dib_graphic.h"

namespace tav::testing_caption {

/// An outside caption at the bottom of a Width x Height picture; HeightText "0" measures.
inline TCaptionJob Job(const std::string& Rtf, int Width, int Height, const std::string& HeightText = "0") {
  TCaptionJob job;
  job.CaptionRtf = Rtf;
  job.Place = "OutSide";
  job.VPlace = "Bottom";
  job.HeightText = HeightText;
  job.TheWidth = Width;
  job.TheHeight = Height;
  return job;
}

/// Picture made a white true-colour picture of Width x Height.
inline void WhitePicture(TDibGraphic& Picture, int Width, int Height) {
  Picture.NewImage(Width, Height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  Picture.Fill(MakeRgb(255, 255, 255));
}

}  // namespace tav::testing_caption
