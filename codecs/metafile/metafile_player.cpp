/*
 * Sends the data to the EMF or WMF player according to the kind ReadMetafileHeader recorded in
 * Header.
 */
#include "codecs/metafile/metafile_player.h"

namespace tav::metafile {

void PlayMetafile(std::span<const std::uint8_t> Data, const TMetafileHeader& Header, QPainter& Painter,
                  const QRect& Target) {
  if (Header.Kind == TMetafileKind::mkEmf)
    PlayEmf(Data, Header, Painter, Target);
  else
    PlayWmf(Data, Header, Painter, Target);
}

}  // namespace tav::metafile
