#include "imaging/canvas.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"
#include "imaging/pixel_access.h"

namespace tav {

namespace {

// A destination value that must not be written (a transparent source pixel). Real values
// are palette indices or 0x00RRGGBB, so they never reach the top byte.
constexpr std::uint32_t kSkip = 0xFFFFFFFF;
// A key no colour equals: colours are compared as 0x00RRGGBB, without a top byte.
constexpr std::uint32_t kNoKey = 0xFF000000;

// --- runs of bits --------------------------------------------------------------------------
// Packed rows keep the first pixel in the high bits of a byte, so a run of pixels is a run
// of bits counted from the top of the first byte.

/// Count bits starting First bits below the top of a byte (First + Count <= 8).
inline std::uint8_t BitMask(int First, int Count) {
  return static_cast<std::uint8_t>(((0xFF00u >> Count) & 0xFFu) >> First);
}

inline void StoreMasked(std::uint8_t& Byte, std::uint8_t Mask, unsigned Bits) {
  Byte = static_cast<std::uint8_t>((Byte & ~Mask) | (Bits & Mask));
}

/// Copies Count bits from bit SrcBit of Src to bit DstBit of Dst, keeping the other bits of
/// the end bytes. Whole bytes go by memmove once both sides are byte aligned; no source
/// byte past the last bit copied is read.
void CopyBits(std::uint8_t* Dst, std::int64_t DstBit, const std::uint8_t* Src, std::int64_t SrcBit,
              std::int64_t Count) {
  Dst += DstBit >> 3;
  Src += SrcBit >> 3;
  int dstShift = static_cast<int>(DstBit & 7);
  int srcShift = static_cast<int>(SrcBit & 7);
  while (Count > 0) {
    if (dstShift == 0 && srcShift == 0 && Count >= 8) {
      const std::int64_t bytes = Count >> 3;
      std::memmove(Dst, Src, static_cast<std::size_t>(bytes));
      Dst += bytes;
      Src += bytes;
      Count -= bytes * 8;
      continue;
    }
    // Fill the rest of the current destination byte from the next source bits, which
    // may straddle two source bytes.
    const int take = static_cast<int>(std::min<std::int64_t>(8 - dstShift, Count));
    unsigned bits = static_cast<unsigned>(Src[0]) << srcShift;
    if (srcShift + take > 8) bits |= static_cast<unsigned>(Src[1]) >> (8 - srcShift);
    StoreMasked(*Dst, BitMask(dstShift, take), bits >> dstShift);
    srcShift += take;
    Src += srcShift >> 3;
    srcShift &= 7;
    dstShift += take;
    Dst += dstShift >> 3;
    dstShift &= 7;
    Count -= take;
  }
}

/// Sets Count bits from bit DstBit of Dst to the repeating byte Pattern.
void FillBits(std::uint8_t* Dst, std::int64_t DstBit, std::int64_t Count, std::uint8_t Pattern) {
  Dst += DstBit >> 3;
  const int shift = static_cast<int>(DstBit & 7);
  if (shift != 0 && Count > 0) {
    const int take = static_cast<int>(std::min<std::int64_t>(8 - shift, Count));
    StoreMasked(*Dst++, BitMask(shift, take), Pattern);
    Count -= take;
  }
  if (Count >= 8) {
    std::memset(Dst, Pattern, static_cast<std::size_t>(Count >> 3));
    Dst += Count >> 3;
  }
  if ((Count & 7) != 0) StoreMasked(*Dst, BitMask(0, static_cast<int>(Count & 7)), Pattern);
}

/// Writes Value (a palette index or 0x00RRGGBB) into pixels X0..X1-1 of a row.
void FillSpan(std::uint8_t* Row, int BitCount, int X0, int X1, std::uint32_t Value) {
  const std::int64_t count = X1 - X0;
  switch (BitCount) {
    case 1: FillBits(Row, X0, count, Value != 0 ? 0xFF : 0x00); break;
    case 4: FillBits(Row, 4 * std::int64_t{X0}, 4 * count, static_cast<std::uint8_t>((Value & 0x0F) * 0x11)); break;
    case 8: std::memset(Row + X0, static_cast<std::uint8_t>(Value), static_cast<std::size_t>(count)); break;
    default: {
      // One pixel, then the filled part doubles by memcpy: a few calls per row, not one
      // store per byte.
      if (count <= 0) return;
      std::uint8_t* first = Row + 3 * static_cast<std::ptrdiff_t>(X0);
      WritePixel<24>(first, 0, Value);
      const std::int64_t bytes = 3 * count;
      for (std::int64_t done = 3; done < bytes; done *= 2)
        std::memcpy(first + done, first, static_cast<std::size_t>(std::min(done, bytes - done)));
    }
  }
}

// --- colour mapping ---------------------------------------------------------------------------

/// Turns source pixel values into destination values, set up once per call: palette
/// indices through a 256-entry table, true colours through the key test and, for a palette
/// target, the target's converter. Transparent pixels become kSkip.
struct TColourMap {
  std::uint32_t Table[256] = {};
  TRgbToPaletteConverter* Converter = nullptr;  ///< null: the destination takes colours
  std::uint32_t Key = kNoKey;                   ///< 0x00RRGGBB left transparent
  bool SamePalette = false;                     ///< indices map to themselves
  // Photos and captions repeat colours in runs; this spares most converter look-ups.
  std::uint32_t LastColour = kNoKey;
  std::uint32_t LastValue = 0;

  std::uint32_t Direct(std::uint32_t Rgb) {
    if (Rgb == Key) return kSkip;
    if (Converter == nullptr) return Rgb;
    if (Rgb != LastColour) {
      LastColour = Rgb;
      LastValue = Converter->GetIndex(TRgb::FromValue(Rgb));
    }
    return LastValue;
  }
};

/// SourceTable: the colours of a palette source, null for true colour. TargetPalette and
/// Converter: the palette target's, null for a destination that takes colours.
TColourMap MakeColourMap(const TMaxLogPalette* SourceTable, const TMaxLogPalette* TargetPalette,
                         TRgbToPaletteConverter* Converter, std::uint32_t Key) {
  TColourMap map;
  map.Converter = Converter;
  map.Key = Key;
  if (SourceTable != nullptr) {
    // Same colours in the same places: keeping the index is the only way a palette with
    // duplicate colours survives a copy (the converter would pick the first duplicate).
    map.SamePalette = TargetPalette != nullptr && SamePaletteColors(*SourceTable, *TargetPalette);
    for (int i = 0; i < 256; ++i) {
      // Entries past the table's count are zero in the record: black.
      const TPaletteEntry& e = SourceTable->palPalEntry[i];
      const std::uint32_t rgb = MakeRgb(e.peRed, e.peGreen, e.peBlue).Value();
      if (rgb == Key)
        map.Table[i] = kSkip;
      else if (map.SamePalette)
        map.Table[i] = static_cast<std::uint32_t>(i);
      else
        map.Table[i] = map.Direct(rgb);
    }
  }
  return map;
}

/// The map from source values to what the target's rows hold.
TColourMap MakeTargetMap(TDibGraphic& Target, const TMaxLogPalette* SourceTable, std::uint32_t Key) {
  const bool palette = HasPalette(Target.ImageFormat());
  return MakeColourMap(SourceTable, palette ? &Target.Palette() : nullptr, Target.RgbToPaletteConverter(), Key);
}

std::uint32_t TargetValue(TDibGraphic& Target, TColorRef Color) {
  const TRgb rgb = ColorRefToRgb(Color);
  if (HasPalette(Target.ImageFormat())) return Target.RgbToPaletteConverter()->GetIndex(rgb);
  return rgb.Value();
}

// --- rows -------------------------------------------------------------------------------------

/// Reads the source pixels at Cols of one row and maps them into Out.
using TGatherRowProc = void (*)(const std::uint8_t* Row, const int* Cols, int Count, TColourMap& Map,
                                std::uint32_t* Out);
/// Writes Count values into a destination row from pixel X on, leaving kSkip pixels alone.
using TPutRowProc = void (*)(std::uint8_t* Row, int X, const std::uint32_t* Values, int Count);

template <int Bits>
void GatherRow(const std::uint8_t* Row, const int* Cols, int Count, TColourMap& Map, std::uint32_t* Out) {
  if constexpr (Bits <= 8) {
    const std::uint32_t* table = Map.Table;
    for (int i = 0; i < Count; ++i) Out[i] = table[ReadPixel<Bits>(Row, Cols[i])];
  } else {
    for (int i = 0; i < Count; ++i) Out[i] = Map.Direct(ReadPixel<Bits>(Row, Cols[i]));
  }
}

template <int Bits>
void PutRow(std::uint8_t* Row, int X, const std::uint32_t* Values, int Count) {
  for (int i = 0; i < Count; ++i)
    if (Values[i] != kSkip) WritePixel<Bits>(Row, X + i, Values[i]);
}

TGatherRowProc GatherRowFor(int BitCount) {
  switch (BitCount) {
    case 1: return GatherRow<1>;
    case 4: return GatherRow<4>;
    case 8: return GatherRow<8>;
    case 24: return GatherRow<24>;
    default: return GatherRow<32>;
  }
}

TPutRowProc PutRowFor(int BitCount) {
  switch (BitCount) {
    case 1: return PutRow<1>;
    case 4: return PutRow<4>;
    case 8: return PutRow<8>;
    default: return PutRow<24>;
  }
}

/// Rows of a source picture, row 0 at the top whichever way they lie in memory.
struct TSourceRows {
  const std::uint8_t* Top = nullptr;
  std::ptrdiff_t Step = 0;  ///< bytes to the row below; negative for a bottom-up DIB
  int BitCount = 0;         ///< 1, 4, 8, 24 or 32

  const std::uint8_t* Row(int Y) const { return Top + static_cast<std::ptrdiff_t>(Y) * Step; }
};

/// A source rectangle shown in a destination rectangle, all sizes positive.
struct TStretch {
  int DstX, DstY, DstW, DstH;
  int SrcX, SrcY, SrcW, SrcH;
};

/// The destination pixels inside the target: X0..X1-1, Y0..Y1-1.
struct TClip {
  int X0, Y0, X1, Y1;
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

TClip ClipToTarget(const TDibGraphic& Target, std::int64_t Left, std::int64_t Top, std::int64_t Right,
                   std::int64_t Bottom) {
  return TClip{static_cast<int>(std::max<std::int64_t>(Left, 0)), static_cast<int>(std::max<std::int64_t>(Top, 0)),
               static_cast<int>(std::min<std::int64_t>(Right, Target.GetWidth())),
               static_cast<int>(std::min<std::int64_t>(Bottom, Target.GetHeight()))};
}

TClip ClipToTarget(const TDibGraphic& Target, const TStretch& S) {
  return ClipToTarget(Target, S.DstX, S.DstY, std::int64_t{S.DstX} + S.DstW, std::int64_t{S.DstY} + S.DstH);
}

/// Fills Rect (right and bottom excluded) of the target with Color, clipped.
void FillArea(TDibGraphic& Target, const TRect& Rect, TColorRef Color) {
  const TClip clip = ClipToTarget(Target, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  if (clip.Empty()) return;
  const std::uint32_t value = TargetValue(Target, Color);
  const int bitCount = ImageFormatBitCount(Target.ImageFormat());
  for (int y = clip.Y0; y < clip.Y1; ++y) FillSpan(Target.ScanLine(y), bitCount, clip.X0, clip.X1, value);
}

/// The source pixel under the centre of destination pixel D when DstLen pixels show SrcLen:
/// floor((D + 0.5) * SrcLen / DstLen), in integers.
inline int NearestSource(std::int64_t D, int SrcLen, int DstLen) {
  if (SrcLen == DstLen) return static_cast<int>(D);
  return static_cast<int>(((2 * D + 1) * SrcLen) / (2 * std::int64_t{DstLen}));
}

/// Calls Fn(S, Weight) for each source pixel S that destination pixel D covers when DstLen
/// pixels show SrcLen. Weights count in 1/DstLen of a source pixel, so they add up to SrcLen.
template <class TFn>
void ForEachCovered(std::int64_t D, int SrcLen, int DstLen, TFn&& Fn) {
  const std::int64_t lo = D * SrcLen;
  const std::int64_t hi = lo + SrcLen;
  for (std::int64_t s = lo / DstLen; s * DstLen < hi; ++s) {
    const std::int64_t w = std::min(hi, (s + 1) * DstLen) - std::max(lo, s * DstLen);
    Fn(static_cast<int>(s), static_cast<std::uint32_t>(w));
  }
}

/// Nearest-pixel stretch, shared by every copy but the area-averaging one.
void StretchNearest(TDibGraphic& Target, const TSourceRows& Source, const TStretch& S, TColourMap& Map) {
  const TClip clip = ClipToTarget(Target, S);
  if (clip.Empty()) return;
  const int count = clip.X1 - clip.X0;
  const int targetBits = ImageFormatBitCount(Target.ImageFormat());

  // Same layout, same values and no scaling: rows are copied as runs of bits.
  const bool sameValues = targetBits == 24 ? Source.BitCount == 24 : Map.SamePalette;
  if (sameValues && Source.BitCount == targetBits && Map.Key == kNoKey && S.SrcW == S.DstW && S.SrcH == S.DstH) {
    const std::int64_t srcBit = (S.SrcX + (std::int64_t{clip.X0} - S.DstX)) * targetBits;
    for (int y = clip.Y0; y < clip.Y1; ++y)
      CopyBits(Target.ScanLine(y), std::int64_t{clip.X0} * targetBits,
               Source.Row(static_cast<int>(S.SrcY + (std::int64_t{y} - S.DstY))), srcBit,
               std::int64_t{count} * targetBits);
    return;
  }

  std::vector<int> cols(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) cols[i] = S.SrcX + NearestSource(std::int64_t{clip.X0} - S.DstX + i, S.SrcW, S.DstW);
  std::vector<std::uint32_t> values(static_cast<std::size_t>(count));
  const TGatherRowProc gather = GatherRowFor(Source.BitCount);
  const TPutRowProc put = PutRowFor(targetBits);
  int lastRow = -1;
  for (int y = clip.Y0; y < clip.Y1; ++y) {
    const int sy = S.SrcY + NearestSource(std::int64_t{y} - S.DstY, S.SrcH, S.DstH);
    // Enlarging repeats source rows; their values are already at hand.
    if (sy != lastRow) gather(Source.Row(sy), cols.data(), count, Map, values.data());
    lastRow = sy;
    put(Target.ScanLine(y), clip.X0, values.data(), count);
  }
}

/// Sums[k] += Weight * Bytes[k] for k below Count.
template <class TSum>
void AddWeightedRow(TSum* __restrict Sums, const std::uint8_t* __restrict Bytes, std::size_t Count, TSum Weight) {
  // Groups of a fixed size: the compiler turns each into vector instructions.
  constexpr std::size_t kGroup = 16;
  std::size_t k = 0;
  for (; k + kGroup <= Count; k += kGroup)
    for (std::size_t j = 0; j < kGroup; ++j) Sums[k + j] += Weight * static_cast<TSum>(Bytes[k + j]);
  for (; k < Count; ++k) Sums[k] += Weight * static_cast<TSum>(Bytes[k]);
}

/// (N + Total / 2) div Total for a mean of bytes (at most 255): a double estimate, off by
/// at most one, then corrected. Much cheaper than a 64-bit division per component.
struct TRoundedMean {
  std::uint64_t Total, Half;
  double Inverse;
  explicit TRoundedMean(std::uint64_t ATotal) : Total(ATotal), Half(ATotal / 2), Inverse(1.0 / static_cast<double>(ATotal)) {}
  std::uint32_t operator()(double Sum) const {
    const std::uint64_t n = static_cast<std::uint64_t>(Sum) + Half;
    auto q = static_cast<std::uint64_t>(static_cast<double>(n) * Inverse);
    if (q * Total > n)
      --q;
    else if ((q + 1) * Total <= n)
      ++q;
    return static_cast<std::uint32_t>(q);
  }
};

/// Area-averaging stretch: each destination pixel is the weighted mean of the source area
/// it covers, rounded to nearest. All sums are of whole numbers, so their order does not
/// matter: each destination row first adds up the source rows it covers, column by column,
/// then each destination pixel weighs the columns it covers. TColumnSum holds the column
/// sums exactly (float below 2^24, double below 2^53); the pixel sums, at most
/// 255 * SrcW * SrcH, stay below 2^53 for any picture that fits in memory, so double holds
/// them exactly too. Both vectorise where 64-bit integers do not.
template <class TColumnSum>
void StretchAreaWith(TDibGraphic& Target, const TSourceRows& Source, const TStretch& S,
                     const TMaxLogPalette* SourceTable) {
  const TClip clip = ClipToTarget(Target, S);
  if (clip.Empty()) return;
  const int count = clip.X1 - clip.X0;

  // The source columns (relative to SrcX) and weights of each destination column, once.
  struct TCover {
    int Column;
    std::uint32_t Weight;
  };
  std::vector<TCover> covers;
  std::vector<std::size_t> firstCover(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    firstCover[i] = covers.size();
    ForEachCovered(std::int64_t{clip.X0} - S.DstX + i, S.SrcW, S.DstW, [&](int s, std::uint32_t w) {
      covers.push_back(TCover{s, w});
    });
  }
  firstCover[count] = covers.size();
  const int firstColumn = covers.front().Column;
  const int span = covers.back().Column - firstColumn + 1;
  const std::size_t spanBytes = 3 * static_cast<std::size_t>(span);

  // Source rows as blue-green-red bytes: true colour rows as they are, others through
  // their colour table.
  const bool trueColour = Source.BitCount == 24;
  std::vector<int> cols(trueColour ? 0 : static_cast<std::size_t>(span));
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) cols[i] = S.SrcX + firstColumn + i;
  TColourMap toRgb = MakeColourMap(SourceTable, nullptr, nullptr, kNoKey);
  const TGatherRowProc gather = GatherRowFor(Source.BitCount);
  std::vector<std::uint32_t> colours(cols.size());
  std::vector<std::uint8_t> bgr(trueColour ? 0 : spanBytes);
  const auto sourceBytes = [&](int Row) -> const std::uint8_t* {
    const std::uint8_t* row = Source.Row(Row);
    if (trueColour) return row + 3 * (static_cast<std::ptrdiff_t>(S.SrcX) + firstColumn);
    gather(row, cols.data(), span, toRgb, colours.data());
    for (int i = 0; i < span; ++i) WritePixel<24>(bgr.data(), i, colours[i]);
    return bgr.data();
  };

  TColourMap toTarget = MakeTargetMap(Target, nullptr, kNoKey);
  const TPutRowProc put = PutRowFor(ImageFormatBitCount(Target.ImageFormat()));
  std::vector<TColumnSum> columnSums(spanBytes);
  std::vector<std::uint32_t> values(static_cast<std::size_t>(count));
  const TRoundedMean mean(std::uint64_t{static_cast<std::uint32_t>(S.SrcW)} * static_cast<std::uint32_t>(S.SrcH));

  for (int y = clip.Y0; y < clip.Y1; ++y) {
    std::fill(columnSums.begin(), columnSums.end(), TColumnSum{0});
    ForEachCovered(std::int64_t{y} - S.DstY, S.SrcH, S.DstH, [&](int s, std::uint32_t rowWeight) {
      AddWeightedRow(columnSums.data(), sourceBytes(S.SrcY + s), spanBytes, static_cast<TColumnSum>(rowWeight));
    });
    for (int i = 0; i < count; ++i) {
      double b = 0, g = 0, r = 0;
      for (std::size_t c = firstCover[i]; c < firstCover[i + 1]; ++c) {
        const TColumnSum* sum = &columnSums[3 * static_cast<std::size_t>(covers[c].Column - firstColumn)];
        const double w = covers[c].Weight;
        b += w * static_cast<double>(sum[0]);
        g += w * static_cast<double>(sum[1]);
        r += w * static_cast<double>(sum[2]);
      }
      values[i] = toTarget.Direct(mean(b) | (mean(g) << 8) | (mean(r) << 16));
    }
    put(Target.ScanLine(y), clip.X0, values.data(), count);
  }
}

void StretchArea(TDibGraphic& Target, const TSourceRows& Source, const TStretch& S, const TMaxLogPalette* SourceTable) {
  // A column sum is at most 255 * SrcH, and so is each of its terms.
  if (255 * std::int64_t{S.SrcH} < (std::int64_t{1} << 24))
    StretchAreaWith<float>(Target, Source, S, SourceTable);
  else
    StretchAreaWith<double>(Target, Source, S, SourceTable);
}

/// The rows of a DIB, or nothing for a header StretchDIBits does not take or a source
/// rectangle that leaves the picture.
std::optional<TSourceRows> DibSourceRows(const std::uint8_t* Bits, const TBitmapInfo& Info, const TStretch& S) {
  const TBitmapInfoHeader& h = Info.BmpHeader;
  const int bitCount = h.biBitCount;
  if (Bits == nullptr || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight <= 0) return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return std::nullopt;
  if (S.SrcX < 0 || S.SrcY < 0 || std::int64_t{S.SrcX} + S.SrcW > h.biWidth ||
      std::int64_t{S.SrcY} + S.SrcH > h.biHeight)
    return std::nullopt;
  const auto stride = static_cast<std::ptrdiff_t>(DibScanLineSize(h.biWidth, bitCount));
  // Bottom-up: the top row is the last one in memory.
  return TSourceRows{Bits + (h.biHeight - 1) * stride, -stride, bitCount};
}

/// The colour table of a palette DIB as a palette record; biClrUsed 0 means 2^bits.
TMaxLogPalette DibColourTable(const TBitmapInfo& Info) {
  const int bitCount = Info.BmpHeader.biBitCount;
  const std::uint32_t full = 1u << bitCount;
  const std::uint32_t used = Info.BmpHeader.biClrUsed;
  const int count = static_cast<int>(used == 0 || used > full ? full : used);
  TMaxLogPalette table{};
  table.palVersion = kPaletteVersion;
  table.palNumEntries = static_cast<std::uint16_t>(count);
  for (int i = 0; i < count; ++i) {
    const TRgbQuad& q = Info.Palette[i];
    table.palPalEntry[i] = TPaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return table;
}

/// StretchDIBits and its transparent form. Answers SrcH, or 0 when nothing was copied.
int StretchDib(TDibGraphic& Target, const TStretch& S, const std::uint8_t* Bits, const TBitmapInfo& Info,
               bool AreaAverage, std::uint32_t Key) {
  if (Target.IsEmpty() || S.DstW <= 0 || S.DstH <= 0 || S.SrcW <= 0 || S.SrcH <= 0) return 0;
  const std::optional<TSourceRows> source = DibSourceRows(Bits, Info, S);
  if (!source) return 0;
  std::optional<TMaxLogPalette> table;
  if (source->BitCount <= 8) table = DibColourTable(Info);
  const TMaxLogPalette* sourceTable = table ? &*table : nullptr;
  // A 1:1 copy averages nothing; the plain copy also keeps palette indices exactly.
  if (AreaAverage && (S.SrcW != S.DstW || S.SrcH != S.DstH)) {
    StretchArea(Target, *source, S, sourceTable);
  } else {
    TColourMap map = MakeTargetMap(Target, sourceTable, Key);
    StretchNearest(Target, *source, S, map);
  }
  return S.SrcH;
}

}  // namespace

// --- shapes and pixels ------------------------------------------------------------------------

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (FTarget.IsEmpty()) return;
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // Clamping to just outside the picture changes nothing visible and keeps the +-1
  // arithmetic below away from the ends of int.
  const auto clampX = [&](int v) { return std::clamp(v, -1, FTarget.GetWidth() + 1); };
  const auto clampY = [&](int v) { return std::clamp(v, -1, FTarget.GetHeight() + 1); };
  X1 = clampX(X1);
  X2 = clampX(X2);
  Y1 = clampY(Y1);
  Y2 = clampY(Y2);
  const bool pen = Pen.Style == TPenStyle::psSolid;
  if (Brush.Style == TBrushStyle::bsSolid) {
    if (pen)
      FillArea(FTarget, TRect{X1 + 1, Y1 + 1, X2 - 1, Y2 - 1}, Brush.Color);
    else
      FillArea(FTarget, TRect{X1, Y1, X2 - 1, Y2 - 1}, Brush.Color);
  }
  if (pen && X1 < X2 && Y1 < Y2) {
    FillArea(FTarget, TRect{X1, Y1, X2, Y1 + 1}, Pen.Color);
    FillArea(FTarget, TRect{X1, Y2 - 1, X2, Y2}, Pen.Color);
    FillArea(FTarget, TRect{X1, Y1 + 1, X1 + 1, Y2 - 1}, Pen.Color);
    FillArea(FTarget, TRect{X2 - 1, Y1 + 1, X2, Y2 - 1}, Pen.Color);
  }
}

void TCanvas::FillRect(const TRect& Rect) {
  if (!FTarget.IsEmpty()) FillArea(FTarget, Rect, Brush.Color);
}

TColorRef TCanvas::Pixel(int X, int Y) const {
  if (FTarget.IsEmpty() || X < 0 || Y < 0 || X >= FTarget.GetWidth() || Y >= FTarget.GetHeight()) return kInvalidColor;
  return RgbToColorRef(FTarget.GetRGB(X, Y));
}

void TCanvas::SetPixel(int X, int Y, TColorRef Color) {
  if (FTarget.IsEmpty() || X < 0 || Y < 0 || X >= FTarget.GetWidth() || Y >= FTarget.GetHeight()) return;
  FTarget.SetRGB(X, Y, ColorRefToRgb(Color));
}

// --- pictures ---------------------------------------------------------------------------------

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  Graphic.Draw(*this, TRect{X, Y, X + Graphic.Width(), Y + Graphic.Height()});
}

void TCanvas::StretchDraw(const TRect& Rect, const TGraphic& Graphic) { Graphic.Draw(*this, Rect); }

int TCanvas::StretchDIBits(int DstX, int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW, int SrcH,
                           const std::uint8_t* Bits, const TBitmapInfo& Info) {
  return StretchDib(FTarget, TStretch{DstX, DstY, DstW, DstH, SrcX, SrcY, SrcW, SrcH}, Bits, Info,
                    StretchMode == TStretchMode::smHalftone, kNoKey);
}

void TCanvas::TransparentStretchDIBits(int DstX, int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW, int SrcH,
                                       const std::uint8_t* Bits, const TBitmapInfo& Info, TColorRef TransparentColor) {
  StretchDib(FTarget, TStretch{DstX, DstY, DstW, DstH, SrcX, SrcY, SrcW, SrcH}, Bits, Info, false,
             ColorRefToRgb(TransparentColor).Value());
}

void TCanvas::StretchBits32(const TRect& Dest, const TBitmap32View& Source, std::optional<TColorRef> TransparentColor) {
  const std::int64_t dstW = std::int64_t{Dest.Right} - Dest.Left;
  const std::int64_t dstH = std::int64_t{Dest.Bottom} - Dest.Top;
  if (FTarget.IsEmpty() || Source.Bits == nullptr || Source.Width <= 0 || Source.Height <= 0 || dstW <= 0 ||
      dstH <= 0 || dstW > std::numeric_limits<int>::max() || dstH > std::numeric_limits<int>::max())
    return;
  const TSourceRows source{Source.Bits, Source.Stride, 32};
  const TStretch s{Dest.Left, Dest.Top, static_cast<int>(dstW), static_cast<int>(dstH),
                   0,         0,        Source.Width,           Source.Height};
  TColourMap map =
      MakeTargetMap(FTarget, nullptr, TransparentColor ? ColorRefToRgb(*TransparentColor).Value() : kNoKey);
  StretchNearest(FTarget, source, s, map);
}

}  // namespace tav
