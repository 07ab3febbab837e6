#pragma once

#include <QPainter>
#include <QRect>
#include <cstdint>
#include <span>

#include "codecs/metafile/metafile_header.h"

namespace tav::metafile {

/// Plays the records of Data (a metafile described by Header) into Target of Painter's
/// device: the placeable bbox or window extent (WMF), rclFrame or else rclBounds (EMF)
/// fills Target. Unknown records are skipped; playback ends at the end record, at a
/// record smaller than its header (3 words WMF, 8 bytes EMF) or one running past the data.
void PlayMetafile(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
                  const QRect& Target);

void PlayWmf(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
             const QRect& Target);
void PlayEmf(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
             const QRect& Target);

}  // namespace tav::metafile
