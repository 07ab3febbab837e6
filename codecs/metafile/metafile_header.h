#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tav::metafile {

enum class TMetafileKind { mkPlaceableWmf, mkStandardWmf, mkEmf };

/// An inclusive or exclusive rectangle as a header stores it.
struct TIntRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// What the player and the picture need of a metafile's header.
struct TMetafileHeader {
  TMetafileKind Kind = TMetafileKind::mkStandardWmf;
  /// Where the first record after the header starts, from the start of the data.
  std::size_t FirstRecord = 0;
  /// WMF: the logical rectangle the picture covers (placeable bbox, or the window origin
  /// and extent of a standard file), exclusive right and bottom.
  TIntRect Window;
  /// WMF: the object-table size the header states.
  int ObjectCount = 0;
  /// EMF: rclBounds (device pixels, inclusive), rclFrame (0.01 mm, inclusive), the
  /// reference device's size in pixels and millimetres, and the handle-table size.
  TIntRect Bounds, Frame;
  std::int32_t DevicePixelsX = 0, DevicePixelsY = 0, DeviceMillimetresX = 0, DeviceMillimetresY = 0;
  /// The picture's natural size in pixels (96 dpi for physical units).
  int Width = 0, Height = 0;

  /// EMF: whether rclBounds holds a picture (right >= left and bottom >= top).
  bool HasBounds() const { return Bounds.Right >= Bounds.Left && Bounds.Bottom >= Bounds.Top; }
  /// EMF: whether rclFrame has an area (exclusive right and bottom, as the device reads it).
  bool HasFrame() const { return Frame.Right > Frame.Left && Frame.Bottom > Frame.Top; }
  /// EMF: the reference device's pixels per millimetre, 96 dpi when the header gives none.
  double DevicePixelsPerMmX() const;
  double DevicePixelsPerMmY() const;
};

/// True when Data starts with an enhanced metafile header or a placeable WMF key.
bool HasMetafileSignature(std::span<const std::uint8_t> Data);

/// Reads the header of a placeable WMF, a standard WMF (memory or disk type, 9-word
/// header) or an EMF and works out the picture's pixel size:
/// - placeable: bbox extent x 96 / units-per-inch, rounded, at least 1 (0 units per inch
///   counts as 1440, the usual value);
/// - standard: the first SetWindowExt extent, one unit a pixel;
/// - EMF: rclFrame (0.01 mm) at 96 dpi, as a placeable WMF's bbox; without a frame,
///   rclBounds (inclusive) converted from the reference device's resolution to 96 dpi.
/// Raises EInvalidGraphic "Invalid metafile" when Data is none of them, and "The metafile
/// does not give its size" when no size can be found.
TMetafileHeader ReadMetafileHeader(std::span<const std::uint8_t> Data);

}  // namespace tav::metafile
