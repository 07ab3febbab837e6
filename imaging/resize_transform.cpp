#include "imaging/resize_transform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/pixel_access.h"
#include "platform/format.h"

namespace tav {

namespace {

/// Refuses a negative size before anything is read: NewImage would refuse it only after
/// the destination was emptied, and the anti-alias block tables would index outside the
/// source.
void CheckSize(const TImageTransform& Transform, int Width, int Height) {
  if (Width < 0) throw EQuorrantError(Format("Invalid size for %s: width %d", Transform.ClassName(), Width));
  if (Height < 0)
    throw EQuorrantError(Format("Invalid size for %s: height %d", Transform.ClassName(), Height));
}

// --- kernels -----------------------------------------------------------------------------------

float Sinc(float T) {
  if (T == 0.0f) return 1.0f;
  const float x = std::numbers::pi_v<float> * T;
  return std::sin(x) / x;
}

[[noreturn]] void InvalidFilter() {
  throw EQuorrantError("Internal error: Invalid interpolation filter");
}

// --- the resampler -----------------------------------------------------------------------------

// Lanes of one SSE register; GCC and clang compile arithmetic and shuffles on them to packed
// instructions, one operation for four (or sixteen) independent values.
using TFloat4 = float __attribute__((vector_size(16)));
using TInt4 = std::int32_t __attribute__((vector_size(16)));
using TShort8 = std::int16_t __attribute__((vector_size(16)));
using TWord8 = std::uint16_t __attribute__((vector_size(16)));
using TByte16 = std::uint8_t __attribute__((vector_size(16)));

/// Bytes move between rows and sums sixteen at a time; buffers are padded to match.
constexpr std::size_t kByteGroup = 16;

inline std::size_t PaddedToGroup(std::size_t Bytes) {
  return (Bytes + kByteGroup - 1) & ~(kByteGroup - 1);
}

inline TFloat4 LoadFloat4(const float* P) {
  TFloat4 v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

inline void StoreFloat4(float* P, TFloat4 V) {
  std::memcpy(P, &V, sizeof V);
}

/// Sixteen bytes from P as four vectors of four floats, widened by interleaving with zero.
inline void LoadBytesAsFloats(const std::uint8_t* P, TFloat4 (&Out)[4]) {
  TByte16 bytes;
  std::memcpy(&bytes, P, sizeof bytes);
  const TByte16 zero = {};
  const TWord8 zero8 = {};
  const auto low = std::bit_cast<TWord8>(
      __builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
  const auto high = std::bit_cast<TWord8>(
      __builtin_shufflevector(bytes, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
  Out[0] = __builtin_convertvector(
      std::bit_cast<TInt4>(__builtin_shufflevector(low, zero8, 0, 8, 1, 9, 2, 10, 3, 11)), TFloat4);
  Out[1] = __builtin_convertvector(
      std::bit_cast<TInt4>(__builtin_shufflevector(low, zero8, 4, 12, 5, 13, 6, 14, 7, 15)), TFloat4);
  Out[2] = __builtin_convertvector(
      std::bit_cast<TInt4>(__builtin_shufflevector(high, zero8, 0, 8, 1, 9, 2, 10, 3, 11)), TFloat4);
  Out[3] = __builtin_convertvector(
      std::bit_cast<TInt4>(__builtin_shufflevector(high, zero8, 4, 12, 5, 13, 6, 14, 7, 15)), TFloat4);
}

/// Limits four sums to 0..255 and rounds them, halves to even. Adding 2^23 leaves no room
/// for fraction bits, so the default rounding mode of the addition does the rounding: the
/// result of std::nearbyint without a call per value.
inline TInt4 RoundToBytes(TFloat4 Sums) {
  const TFloat4 zero = {}, top = {255.0f, 255.0f, 255.0f, 255.0f};
  const TFloat4 noFraction = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
  const TInt4 above = Sums > zero, below = Sums < top;
  const TInt4 clamped = (std::bit_cast<TInt4>(Sums) & above & below) | (std::bit_cast<TInt4>(top) & ~below);
  return __builtin_convertvector((std::bit_cast<TFloat4>(clamped) + noFraction) - noFraction, TInt4);
}

/// Sixteen sums from Sums, limited and rounded, as sixteen bytes at P.
inline void StoreRoundedBytes(std::uint8_t* P, const float* Sums) {
  TShort8 words[2];
  for (int h = 0; h < 2; ++h)
    words[h] = __builtin_shufflevector(std::bit_cast<TShort8>(RoundToBytes(LoadFloat4(Sums + 8 * h))),
                                       std::bit_cast<TShort8>(RoundToBytes(LoadFloat4(Sums + 8 * h + 4))), 0,
                                       2, 4, 6, 8, 10, 12, 14);
  const TByte16 bytes =
      __builtin_shufflevector(std::bit_cast<TByte16>(words[0]), std::bit_cast<TByte16>(words[1]), 0, 2, 4, 6,
                              8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  std::memcpy(P, &bytes, sizeof bytes);
}

/// Rows A, B, C, D in, columns out: column M is (A[M], B[M], C[M], D[M]).
inline void Transpose4(TFloat4& A, TFloat4& B, TFloat4& C, TFloat4& D) {
  const TFloat4 ab01 = __builtin_shufflevector(A, B, 0, 4, 1, 5),
                ab23 = __builtin_shufflevector(A, B, 2, 6, 3, 7);
  const TFloat4 cd01 = __builtin_shufflevector(C, D, 0, 4, 1, 5),
                cd23 = __builtin_shufflevector(C, D, 2, 6, 3, 7);
  A = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
  B = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
  C = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
  D = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

/// The source pixels and weights each destination pixel sums, in the order they are
/// summed: destination pixel D uses entries First[D] .. First[D + 1] - 1.
struct TContributions {
  std::vector<std::size_t> First;
  std::vector<int> Pixel;
  std::vector<float> Weight;
};

float ScaleFactor(int SrcLen, int DstLen) {
  if (SrcLen == 1) return static_cast<float>(DstLen);
  return static_cast<float>(DstLen - 1) / static_cast<float>(SrcLen - 1);
}

/// The contributions along one axis; OnPixel(D) is called before destination pixel D.
template <class TOnPixel>
TContributions MakeContributions(int SrcLen, int DstLen, float Scale, TInterpolationFilter Filter,
                                 TOnPixel&& OnPixel) {
  const float support = FilterSupport(Filter);
  const bool reduction = Scale < 1.0f;
  const float reach = reduction ? support / Scale : support;
  TContributions result;
  result.First.reserve(static_cast<std::size_t>(DstLen) + 1);
  for (int d = 0; d < DstLen; ++d) {
    OnPixel(d);
    result.First.push_back(result.Pixel.size());
    const float centre = static_cast<float>(d) / Scale;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - reach));
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + reach));
    for (std::int64_t j = lo; j <= hi; ++j) {
      const float distance = centre - static_cast<float>(j);
      const float weight =
          reduction ? FilterKernel(Filter, distance * Scale) * Scale : FilterKernel(Filter, distance);
      if (weight == 0.0f) continue;
      // Edges mirror. A pixel still outside after mirroring (a picture narrower than the
      // reach) weighs 0, and the rest keep their weights: the weights are never normalised
      // to add up to 1. Both are the written behaviour, so edges of small pictures and some
      // kernels come out slightly darker or lighter.
      const std::int64_t pixel = j < 0 ? -j : (j >= SrcLen ? 2 * std::int64_t{SrcLen} - j - 1 : j);
      if (pixel < 0 || pixel >= SrcLen) continue;
      result.Pixel.push_back(static_cast<int>(pixel));
      result.Weight.push_back(weight);
    }
  }
  result.First.push_back(result.Pixel.size());
  return result;
}

// The horizontal pass sums kBatchRows source rows at once, one row per float lane: the
// same weights apply to all of them, and each lane still adds its terms in the written
// order, so every sum is bit for bit the one of a pixel-by-pixel loop.
constexpr int kBatchRows = 8;

/// kBatchRows source rows as floats: component C (blue, green, red) of pixel X of batch
/// row R sits at (3 * X + C) * kBatchRows + R.
class TRowBatch {
 public:
  explicit TRowBatch(const TDibGraphic& Source) : FSource(Source) {
    const TImageFormat format = Source.ImageFormat();
    FBitCount = ImageFormatBitCount(format);
    if (HasPalette(format))
      for (int i = 0; i < 256; ++i) {
        // Entries past the palette's count are zero in the record: black, as GetRGB reads them.
        const TPaletteEntry& e = Source.Palette().palPalEntry[i];
        FColours[i][0] = e.peBlue;
        FColours[i][1] = e.peGreen;
        FColours[i][2] = e.peRed;
      }
    FRowBytes = static_cast<std::size_t>(Source.ScanLineSize());
    // Three components per pixel; true colour converts the row padding as well.
    const std::size_t components =
        FBitCount == 24 ? FRowBytes : 3 * static_cast<std::size_t>(Source.GetWidth());
    FFloats.resize(PaddedToGroup(components) * kBatchRows);
  }

  /// Converts source rows FirstRow .. FirstRow + Rows - 1. Lanes past the last row repeat
  /// it; their sums are dropped.
  const float* Load(int FirstRow, int Rows) {
    for (int r = 0; r < kBatchRows; ++r) FRows[r] = FSource.ScanLine(FirstRow + std::min(r, Rows - 1));
    switch (FBitCount) {
      case 1: ConvertPixels<1>(); break;
      case 4: ConvertPixels<4>(); break;
      case 8: ConvertPixels<8>(); break;
      default: ConvertBytes(); break;
    }
    return FFloats.data();
  }

 private:
  /// True colour: groups of kByteGroup bytes, transposed four rows at a time.
  void ConvertBytes() {
    std::uint8_t tail[kByteGroup] = {};
    float* out = FFloats.data();
    for (std::size_t k = 0; k < FRowBytes; k += kByteGroup, out += kByteGroup * kBatchRows) {
      // The last group may run past the row (and past the picture for the top row).
      const bool partial = k + kByteGroup > FRowBytes;
      for (int g = 0; g < kBatchRows / 4; ++g) {
        TFloat4 v[4][4];  // [r][q]: bytes 4q .. 4q + 3 of the group, of batch row 4g + r
        for (int r = 0; r < 4; ++r) {
          const std::uint8_t* bytes = FRows[4 * g + r] + k;
          if (partial) bytes = static_cast<const std::uint8_t*>(std::memcpy(tail, bytes, FRowBytes - k));
          LoadBytesAsFloats(bytes, v[r]);
        }
        for (int q = 0; q < 4; ++q) {
          TFloat4 a = v[0][q], b = v[1][q], c = v[2][q], d = v[3][q];
          Transpose4(a, b, c, d);
          float* column = out + 4 * q * kBatchRows + 4 * g;
          StoreFloat4(column, a);
          StoreFloat4(column + kBatchRows, b);
          StoreFloat4(column + 2 * kBatchRows, c);
          StoreFloat4(column + 3 * kBatchRows, d);
        }
      }
    }
  }

  /// Palette pictures: pixels through the colour table.
  template <int Bits>
  void ConvertPixels() {
    float* out = FFloats.data();
    for (int x = 0; x < FSource.GetWidth(); ++x, out += 3 * kBatchRows)
      for (int r = 0; r < kBatchRows; ++r) {
        const float* colour = FColours[ReadPixel<Bits>(FRows[r], x)];
        for (int c = 0; c < 3; ++c) out[c * kBatchRows + r] = colour[c];
      }
  }

  const TDibGraphic& FSource;
  int FBitCount = 24;
  std::size_t FRowBytes = 0;
  float FColours[256][3] = {};
  std::vector<float> FFloats;
  const std::uint8_t* FRows[kBatchRows] = {};
};

/// Horizontal pass over the floats of one batch: Rows rows of the temporary picture from
/// Out on.
void SumBatch(const float* Floats, const TContributions& Columns, int Rows, std::uint8_t* Out,
              std::size_t OutStride) {
  static_assert(kBatchRows == 8, "two vectors of sums per component");
  const int dstW = static_cast<int>(Columns.First.size()) - 1;
  for (int i = 0; i < dstW; ++i) {
    // Named sums, so that they stay in registers across the contributions.
    TFloat4 blue0 = {}, blue1 = {}, green0 = {}, green1 = {}, red0 = {}, red1 = {};
    for (std::size_t e = Columns.First[i]; e < Columns.First[i + 1]; ++e) {
      const float weight = Columns.Weight[e];
      const float* pixel = Floats + static_cast<std::ptrdiff_t>(Columns.Pixel[e]) * 3 * kBatchRows;
      blue0 += weight * LoadFloat4(pixel);
      blue1 += weight * LoadFloat4(pixel + 4);
      green0 += weight * LoadFloat4(pixel + 8);
      green1 += weight * LoadFloat4(pixel + 12);
      red0 += weight * LoadFloat4(pixel + 16);
      red1 += weight * LoadFloat4(pixel + 20);
    }
    std::int32_t bytes[3][kBatchRows];
    const TInt4 rounded[6] = {RoundToBytes(blue0),  RoundToBytes(blue1), RoundToBytes(green0),
                              RoundToBytes(green1), RoundToBytes(red0),  RoundToBytes(red1)};
    std::memcpy(bytes, rounded, sizeof bytes);
    std::uint8_t* out = Out + 3 * static_cast<std::size_t>(i);
    for (int r = 0; r < Rows; ++r, out += OutStride)
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(bytes[c][r]);
  }
}

/// Writes a row of blue-green-red bytes into a palette picture's row as nearest entries.
template <int Bits>
void PutPaletteRow(std::uint8_t* Row, const std::uint8_t* Bgr, int Count, TRgbToPaletteConverter& Converter) {
  for (int x = 0; x < Count; ++x, Bgr += 3)
    WritePixel<Bits>(Row, x, Converter.GetIndex(TRgb{Bgr[0], Bgr[1], Bgr[2], 0}));
}

using TPutPaletteRowProc = void (*)(std::uint8_t*, const std::uint8_t*, int, TRgbToPaletteConverter&);

TPutPaletteRowProc PutPaletteRowFor(int BitCount) {
  switch (BitCount) {
    case 1: return PutPaletteRow<1>;
    case 4: return PutPaletteRow<4>;
    default: return PutPaletteRow<8>;
  }
}

/// The two-pass resampler from Source into the new Dest, with the written progress.
template <class TProgress>
void Resample(const TDibGraphic& Source, TDibGraphic& Dest, TInterpolationFilter Filter,
              TProgress&& Progress) {
  if (Source.IsEmpty() || Source.GetWidth() < 1 || Source.GetHeight() < 1)
    throw EQuorrantError("Source graphic too small");
  if (Dest.GetWidth() < 2 || Dest.GetHeight() < 2) throw EQuorrantError("Destination graphic too small");
  FilterSupport(Filter);  // an invalid filter is refused before any work
  const int srcW = Source.GetWidth(), srcH = Source.GetHeight();
  const int dstW = Dest.GetWidth(), dstH = Dest.GetHeight();
  // The temporary picture (dstW x srcH) obeys the limit of any picture.
  CheckPictureLimits(dstW, srcH, 24);
  const std::int64_t w5 = 5 * (std::int64_t{dstW} - 1), h5 = 5 * (std::int64_t{srcH} - 1);

  const TContributions columns =
      MakeContributions(srcW, dstW, ScaleFactor(srcW, dstW), Filter, [&](int i) { Progress(i, w5); });

  // Horizontal pass into the temporary picture, blue-green-red rows padded for the
  // vertical pass.
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(dstW);
  const std::size_t tempStride = PaddedToGroup(rowBytes);
  std::vector<std::uint8_t> temp(tempStride * static_cast<std::size_t>(srcH));
  {
    TRowBatch batch(Source);
    for (int y = 0; y < srcH; y += kBatchRows) {
      const int rows = std::min(kBatchRows, srcH - y);
      SumBatch(batch.Load(y, rows), columns, rows, temp.data() + static_cast<std::size_t>(y) * tempStride,
               tempStride);
      for (int r = 0; r < rows; ++r) Progress(std::int64_t{srcH} + y + r, h5);
    }
  }

  const std::int64_t dh5 = 5 * (std::int64_t{dstH} - 1);
  const TContributions rows = MakeContributions(srcH, dstH, ScaleFactor(srcH, dstH), Filter,
                                                [&](int k) { Progress(2 * std::int64_t{dstH} + k, dh5); });

  // Vertical pass, row by row: each destination row sums whole rows of the temporary
  // picture, so memory is read in order. Every pixel still gets the written sum in the
  // written order; only the order in which pixels are finished differs.
  const bool palette = HasPalette(Dest.ImageFormat());
  const TPutPaletteRowProc putPalette = PutPaletteRowFor(ImageFormatBitCount(Dest.ImageFormat()));
  std::vector<float> sums(tempStride);
  std::vector<std::uint8_t> line(tempStride);
  // The written progress counts destination columns: column i of the column-by-column
  // order is reported once the rows done cover as large a share of the picture.
  const std::int64_t columnBase = static_cast<std::int64_t>(1.5 * dstW);
  const std::int64_t columnMax = static_cast<std::int64_t>(2.5 * (dstW - 1));
  std::int64_t columnsReported = 0;
  for (int k = 0; k < dstH; ++k) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (std::size_t e = rows.First[k]; e < rows.First[k + 1]; ++e) {
      const TFloat4 weight = TFloat4{} + rows.Weight[e];
      const std::uint8_t* t = temp.data() + static_cast<std::size_t>(rows.Pixel[e]) * tempStride;
      for (std::size_t x = 0; x < tempStride; x += kByteGroup) {
        TFloat4 v[4];
        LoadBytesAsFloats(t + x, v);
        for (int q = 0; q < 4; ++q)
          StoreFloat4(&sums[x + 4 * q], LoadFloat4(&sums[x + 4 * q]) + weight * v[q]);
      }
    }
    for (std::size_t x = 0; x < tempStride; x += kByteGroup) StoreRoundedBytes(&line[x], &sums[x]);
    if (palette)
      putPalette(Dest.ScanLine(k), line.data(), dstW, *Dest.RgbToPaletteConverter());
    else
      std::memcpy(Dest.ScanLine(k), line.data(), rowBytes);
    const std::int64_t columnsDone = (std::int64_t{k} + 1) * dstW / dstH;
    for (; columnsReported < columnsDone; ++columnsReported)
      Progress(columnBase + columnsReported, columnMax);
  }
}

// --- anti-aliasing -----------------------------------------------------------------------------

/// The set bits of each byte value.
constexpr auto kBitsSet = [] {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(i)));
  return table;
}();

/// Adds to Sums[b], for each pixel position Starts[b] of a packed row, the set bits (white
/// pixels) of the row before that position. BytePrefix is scratch room for a row.
void AddSetBitsBefore(const std::uint8_t* Row, const std::vector<int>& Starts,
                      std::vector<std::int64_t>& Sums, std::vector<std::int32_t>& BytePrefix) {
  std::int32_t count = 0;
  for (std::size_t i = 0; i < BytePrefix.size(); ++i) {
    BytePrefix[i] = count;
    count += kBitsSet[Row[i]];
  }
  for (std::size_t b = 0; b < Starts.size(); ++b) {
    const int x = Starts[b];
    const auto before = static_cast<std::uint8_t>(0xFF00u >> (x & 7));  // the pixels of its byte before x
    Sums[b] += BytePrefix[x >> 3] + kBitsSet[Row[x >> 3] & before];
  }
}

/// The grey of a block of N pixels of which Black are black, as written: nearly all white
/// or nearly all black (fewer than N div 8 of the other kind) snaps to the extreme.
std::uint8_t BlockGrey(std::int64_t N, std::int64_t Black) {
  if (Black == 0) return 255;
  if (Black == N) return 0;
  if (N / 8 > N - Black) return 0;
  if (N / 8 > Black) return 255;
  return static_cast<std::uint8_t>((N - Black) * 255 / N);
}

/// Block starts along one axis: Trunc(i * SrcLen / DstLen), and SrcLen - 1 at the end.
/// Integer division gives the same values as the written double-precision ratios: the
/// exact quotient is never closer to an integer than 1 / DstLen, far more than the error.
std::vector<int> BlockStarts(int SrcLen, int DstLen) {
  std::vector<int> starts(static_cast<std::size_t>(DstLen) + 1);
  for (int i = 0; i < DstLen; ++i) starts[i] = static_cast<int>(std::int64_t{i} * SrcLen / DstLen);
  starts[DstLen] = SrcLen - 1;
  return starts;
}

}  // namespace

float FilterKernel(TInterpolationFilter Filter, float X) {
  const float a = std::fabs(X);
  const float x2 = X * X;
  switch (Filter) {
    case TInterpolationFilter::ifTriangle: return a < 1.0f ? 1.0f - a : 0.0f;
    case TInterpolationFilter::ifHermite: return a < 1.0f ? (2.0f * a - 3.0f) * x2 + 1.0f : 0.0f;
    case TInterpolationFilter::ifBell:
      if (a < 0.5f) return 0.75f - x2;
      if (a < 1.5f) return 0.5f * (a - 1.5f) * (a - 1.5f);
      return 0.0f;
    case TInterpolationFilter::ifBSpline:
      if (a < 1.0f) return 0.5f * x2 * a - x2 + 2.0f / 3.0f;
      if (a < 2.0f) return (2.0f - a) * (2.0f - a) * (2.0f - a) / 6.0f;
      return 0.0f;
    case TInterpolationFilter::ifLanczos3: return a < 3.0f ? Sinc(X) * Sinc(X / 3.0f) : 0.0f;
    case TInterpolationFilter::ifMitchell:
      if (a < 1.0f) return (7.0f * x2 * a - 12.0f * x2 + 16.0f / 3.0f) / 6.0f;
      if (a < 2.0f) return (-7.0f / 3.0f * x2 * a + 12.0f * x2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
      return 0.0f;
  }
  InvalidFilter();
}

float FilterSupport(TInterpolationFilter Filter) {
  switch (Filter) {
    case TInterpolationFilter::ifTriangle:
    case TInterpolationFilter::ifHermite: return 1.0f;
    case TInterpolationFilter::ifBell: return 1.5f;
    case TInterpolationFilter::ifBSpline:
    case TInterpolationFilter::ifMitchell: return 2.0f;
    case TInterpolationFilter::ifLanczos3: return 3.0f;
  }
  InvalidFilter();
}

// --- TResizeTransform -----------------------------------------------------------------------

void TResizeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  CheckSize(*this, Width, Height);
  // Dest's NewImage would free the pixels being read.
  if (&Source == &Dest) return TImageTransform::Apply(Dest);
  BeginProgress();
  const TImageFormat format = OverrideDestFormat ? DestFormat : Source.ImageFormat();
  const TMaxLogPalette* palette = format == Source.ImageFormat() ? &Source.Palette() : nullptr;
  Dest.NewImage(Width, Height, format, palette, Source.XDotsPerInch(), Source.YDotsPerInch());
  if (Interpolated) {
    Resample(Source, Dest, Filter, [this](std::int64_t Position, std::int64_t Max) {
      Progress(static_cast<int>(Position), static_cast<int>(Max));
    });
  } else {
    Progress(50, 100);
    TCanvas& canvas = *Dest.Canvas();
    const std::int64_t pixels = std::int64_t{Source.GetWidth()} * Source.GetHeight();
    canvas.StretchMode = Source.ImageFormat() == TImageFormat::ifTrueColor && pixels > 1024
                             ? TStretchMode::smHalftone
                             : TStretchMode::smColorOnColor;
    // The canvas's area average uses no brush pattern, so there is no brush origin to set.
    canvas.StretchDIBits(0, 0, Width, Height, 0, 0, Source.GetWidth(), Source.GetHeight(), Source.Bits(),
                         Source.BitmapInfo());
  }
  EndProgress();
}

// --- TAntiAliasTransform --------------------------------------------------------------------

void TAntiAliasTransform::Apply(TDibGraphic& DibGraphic) {
  CheckSize(*this, Width, Height);
  if (DibGraphic.ImageFormat() == TImageFormat::ifBlackWhite) TImageTransform::Apply(DibGraphic);
}

void TAntiAliasTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  CheckSize(*this, Width, Height);
  // Dest's NewImage would free the pixels being read.
  if (&Source == &Dest) return Apply(Dest);
  BeginProgress();
  if (Source.ImageFormat() != TImageFormat::ifBlackWhite) {
    Dest.Assign(&Source);
    EndProgress();
    return;
  }
  const int srcW = Source.GetWidth(), srcH = Source.GetHeight();
  const int dstW = Width == 0 ? srcW : Width;
  const int dstH = Height == 0 ? srcH : Height;
  Dest.NewImage(dstW, dstH, TImageFormat::ifGray256, nullptr, Source.XDotsPerInch(), Source.YDotsPerInch());

  if (Source.IsEmpty()) {
    // A picture without pixels (only reached with an explicit size) has no pixel in any
    // block: every block is empty and white, as an empty block of a real picture is.
    for (int k = 0; k < dstH; ++k) {
      Progress(k, dstH - 1);
      std::memset(Dest.ScanLine(k), 255, static_cast<std::size_t>(dstW));
    }
    EndProgress();
    return;
  }

  // Written behaviour, kept: a block takes rows p[k] .. p[k + 1] inclusive (so a boundary
  // row counts in two blocks) but columns q[l] .. q[l + 1] - 1, and q[dstW] is srcW - 1,
  // so the last source column never belongs to a block. Bit 0 (palette index 0) counts as
  // black whatever the palette says.
  const std::vector<int> q = BlockStarts(srcW, dstW);
  const std::vector<int> p = BlockStarts(srcH, dstH);
  // White pixels of a block: the difference of the white pixels before its two column
  // starts, summed over its rows, so each row is read once per block row, not per block.
  std::vector<std::int64_t> whiteBefore(q.size());
  std::vector<std::int32_t> bytePrefix(static_cast<std::size_t>(q.back() / 8) + 1);
  for (int k = 0; k < dstH; ++k) {
    Progress(k, dstH - 1);
    std::fill(whiteBefore.begin(), whiteBefore.end(), 0);
    for (int y = p[k]; y <= p[k + 1]; ++y) AddSetBitsBefore(Source.ScanLine(y), q, whiteBefore, bytePrefix);
    const std::int64_t blockRows = std::int64_t{p[k + 1]} - p[k] + 1;
    std::uint8_t* out = Dest.ScanLine(k);
    for (int l = 0; l < dstW; ++l) {
      const std::int64_t n = blockRows * (q[l + 1] - q[l]);
      out[l] = BlockGrey(n, n - (whiteBefore[l + 1] - whiteBefore[l]));
    }
  }
  EndProgress();
}

}  // namespace tav
