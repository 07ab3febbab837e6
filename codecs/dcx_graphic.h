#pragma once

#include <string>

#include "codecs/pcx_graphic.h"
#include "platform/exceptions.h"

namespace tav {

/// A damaged or full DCX page table.
class EDcxError : public Exception {
 public:
  using Exception::Exception;
};

/// Multi-page PCX files: the magic number, a table of 1024 absolute page offsets (ended
/// by the first 0; appending keeps one, so at most 1023 pages are written) and one
/// complete PCX file per page. The table is trusted only where it makes sense: entries
/// lie at 4100 or later, each one past the one before and before the end of the stream.
class TDcxGraphic : public TPcxGraphic {
 public:
  static constexpr const char* kClassName = "TDcxGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TDcxGraphic>(); }

  /// The number of pages; the position is restored, also on failure. A stream shorter
  /// than the magic number raises EReadError; a wrong magic number or a table that is
  /// cut short or holds an implausible offset raises EDcxError "The DCX file header is
  /// not valid".
  int GetImageCount(TStream& Stream) override;
  using TDibGraphic::GetImageCount;
  /// Loads page ImageToLoad (from 1) of the container at the stream's position; its
  /// palette is the one at the end of the page. A missing page or a page shorter than
  /// the table says raises EDcxError "The DCX file header is not valid"; a damaged page
  /// raises the PCX reader's error.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes a new container holding the picture as its only page.
  void SaveToStream(TStream& Stream) override;
  /// Adds the picture as the last page of the container in the stream, or writes a new
  /// container into an empty stream. A table without room raises EDcxError "The DCX file
  /// header is full"; then, as on any other failure, the stream is unchanged.
  void AppendToStream(TStream& Stream) override;

  /// True when the stream starts with the magic number; the position is kept.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "dcx"; }
};

}  // namespace tav
