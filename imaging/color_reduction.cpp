#include "imaging/color_reduction.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "imaging/palettes.h"
#include "imaging/pixel_access.h"

namespace tav {

namespace {

constexpr int kKeyCount = 32768;
constexpr std::uint16_t kCounterFull = 0xFFFF;
// Numerator of a chosen colour's repulsion term; a remaining candidate whose summed
// terms reach it is never chosen.
constexpr std::uint32_t kScoreLimit = 0x40000000;

/// The 15-bit histogram key: five bits of blue, green and red, blue highest.
inline int ColorKey(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
  return ((Blue >> 3) << 10) | ((Green >> 3) << 5) | (Red >> 3);
}

struct TCandidate {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  int Key = 0;
  std::int64_t Score = 0;  // sum of the chosen colours' terms (64 bits: up to 255 x 2^24)
};

/// The colour a key stands for (low three bits of each component zero); the choice of
/// well-spread colours measures distances between these.
TCandidate KeyColor(int Key) {
  return TCandidate{static_cast<std::uint8_t>((Key & 31) * 8), static_cast<std::uint8_t>(((Key >> 5) & 31) * 8),
                    static_cast<std::uint8_t>(((Key >> 10) & 31) * 8), Key};
}

/// The exact colours that fell into one key: their sums and number, without the
/// counter's saturation.
struct TBucketSum {
  std::uint64_t Red = 0;
  std::uint64_t Green = 0;
  std::uint64_t Blue = 0;
  std::uint64_t Count = 0;
};

/// The rounded mean colour of a bucket, so a palette entry is exactly the colour of
/// its pixels when they all have one.
TPaletteEntry MeanColor(const TBucketSum& Sum) {
  const auto mean = [&](std::uint64_t Total) {
    return static_cast<std::uint8_t>((Total + Sum.Count / 2) / Sum.Count);
  };
  return TPaletteEntry{mean(Sum.Red), mean(Sum.Green), mean(Sum.Blue), 0};
}

inline int Distance2(const TCandidate& A, int Red, int Green, int Blue) {
  const int dr = A.Red - Red;
  const int dg = A.Green - Green;
  const int db = A.Blue - Blue;
  return dr * dr + dg * dg + db * db;
}

inline int Clamp255(int Value) {
  return Value < 0 ? 0 : (Value > 255 ? 255 : Value);
}

template <int Bits, class TVisit>
inline void VisitPaletteRow(const std::uint8_t* Row, int Width, const TPaletteEntry* Palette, TVisit& Visit) {
  for (int x = 0; x < Width; ++x) {
    const TPaletteEntry& e = Palette[ReadPixel<Bits>(Row, x)];
    Visit(x, e.peRed, e.peGreen, e.peBlue);
  }
}

/// Calls Visit(X, Red, Green, Blue) for each pixel of row Y, left to right, with the
/// colours GetRGB answers (palette pictures: the entry of the stored index).
template <class TVisit>
inline void VisitRow(const TDibGraphic& Graphic, int Y, TVisit&& Visit) {
  const std::uint8_t* row = Graphic.ScanLine(Y);
  const int width = Graphic.GetWidth();
  const TPaletteEntry* palette = Graphic.Palette().palPalEntry;
  switch (ImageFormatBitCount(Graphic.ImageFormat())) {
    case 1: VisitPaletteRow<1>(row, width, palette, Visit); break;
    case 4: VisitPaletteRow<4>(row, width, palette, Visit); break;
    case 8: VisitPaletteRow<8>(row, width, palette, Visit); break;
    default:
      for (int x = 0; x < width; ++x, row += 3) Visit(x, row[2], row[1], row[0]);
      break;
  }
}

int ThresholdFor(int DistinctKeys) {
  if (DistinctKeys < 1250) return 2;
  if (DistinctKeys < 2500) return 5;
  if (DistinctKeys < 5000) return 10;
  if (DistinctKeys < 10000) return 15;
  return 20;
}

/// Moves the ColorCount best-spread candidates to the front, in the order of choice.
void ChooseSpreadColors(std::vector<TCandidate>& Candidates, int ColorCount, std::int8_t& LastPercent,
                        const TQuorrantProgressEvent& OnProgress) {
  const std::size_t count = Candidates.size();
  for (int i = 0; i < ColorCount; ++i) {
    LastPercent =
        static_cast<std::int8_t>(ReportProgress(nullptr, i, 0, LastPercent, ColorCount, OnProgress));
    const auto first = static_cast<std::size_t>(i);
    std::size_t best = first;
    if (i == 0) {
      int bestDistance = std::numeric_limits<int>::max();
      for (std::size_t p = 0; p < count; ++p) {
        const int d = Distance2(Candidates[p], 255, 255, 255);
        if (d < bestDistance) {
          bestDistance = d;
          best = p;
        }
      }
    } else {
      // Nothing at or above the limit is taken; then the first remaining one stays.
      std::int64_t bestScore = kScoreLimit;
      for (std::size_t p = first; p < count; ++p) {
        if (Candidates[p].Score < bestScore) {
          bestScore = Candidates[p].Score;
          best = p;
        }
      }
    }
    std::swap(Candidates[first], Candidates[best]);
    if (i + 1 == ColorCount) break;
    // Each remaining score is a sum over the chosen colours; adding the newest colour's
    // term now gives the same sums as recomputing them all before every choice. A
    // distance of 0 cannot occur between distinct keys; were it to, the limit added here
    // keeps that candidate out just as a score of exactly the limit would.
    const TCandidate& chosen = Candidates[first];
    for (std::size_t p = first + 1; p < count; ++p) {
      const auto d =
          static_cast<std::uint32_t>(Distance2(Candidates[p], chosen.Red, chosen.Green, chosen.Blue));
      Candidates[p].Score += d == 0 ? kScoreLimit : kScoreLimit / d;
    }
  }
}

/// Appends up to FreeSlots colours of the keys at or below the threshold that occur at
/// all, most frequent first, ties by key, so that pictures with few or only rare colours
/// do not lose them to black entries.
void AddRareColors(const std::vector<std::uint16_t>& Counts, int Threshold, int FreeSlots,
                   std::vector<TCandidate>& Candidates) {
  std::vector<int> keys;
  for (int key = 0; key < kKeyCount; ++key)
    if (Counts[key] != 0 && Counts[key] <= Threshold) keys.push_back(key);
  const auto take = std::min<std::size_t>(static_cast<std::size_t>(FreeSlots), keys.size());
  std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(take), keys.end(),
                    [&](int a, int b) { return Counts[a] != Counts[b] ? Counts[a] > Counts[b] : a < b; });
  for (std::size_t j = 0; j < take; ++j) Candidates.push_back(KeyColor(keys[j]));
}

/// Error diffusion of one row into a palette row of Bits bits. Current and Next hold red,
/// green and blue per pixel (the current and next row buffers of the three components).
/// Each pixel is written through the converter and its error measured against the
/// palette colour actually stored; the first and last pixel pass nothing on.
template <int Bits>
void DiffuseRow(std::uint8_t* Row, int Width, int* Current, int* Next, TRgbToPaletteConverter& Converter,
                const TPaletteEntry* Palette) {
  const auto put = [&](int x) -> const TPaletteEntry& {
    const int* c = Current + 3 * x;
    WritePixel<Bits>(
        Row, x,
        Converter.GetIndex(MakeRgb(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                   static_cast<std::uint8_t>(c[2]))));
    return Palette[ReadPixel<Bits>(Row, x)];
  };
  put(0);
  for (int x = 1; x < Width - 1; ++x) {
    const TPaletteEntry& a = put(x);
    const int stored[3] = {a.peRed, a.peGreen, a.peBlue};
    int* c = Current + 3 * x;
    int* n = Next + 3 * x;
    for (int k = 0; k < 3; ++k) {
      // Clamped after every addition, so negative errors never reach the next row.
      const int e = c[k] - stored[k];
      c[3 + k] = Clamp255(c[3 + k] + (7 * e) / 16);
      n[k - 3] = Clamp255(n[k - 3] + (3 * e) / 16);
      n[k] = Clamp255(n[k] + (5 * e) / 16);
      n[3 + k] = Clamp255(n[3 + k] + e / 16);
    }
  }
  if (Width > 1) put(Width - 1);
}

}  // namespace

void BuildOptimizedPalette(const TDibGraphic& Graphic, TMaxLogPalette& Palette, std::uint16_t ColorCount,
                           std::int8_t& LastPercent, const TQuorrantProgressEvent& OnProgress) {
  const int colorCount = std::min<int>(ColorCount, 256);

  std::vector<TBucketSum> sums(kKeyCount);
  for (int y = 0; y < Graphic.GetHeight(); ++y)
    VisitRow(Graphic, y, [&](int, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      TBucketSum& sum = sums[static_cast<std::size_t>(ColorKey(r, g, b))];
      sum.Red += r;
      sum.Green += g;
      sum.Blue += b;
      ++sum.Count;
    });
  // The 16-bit counters of the histogram, saturating; every comparison below is with
  // a threshold of at most 20, so the full counts above give the same answers.
  std::vector<std::uint16_t> counts(kKeyCount);
  for (int key = 0; key < kKeyCount; ++key)
    counts[key] = static_cast<std::uint16_t>(std::min<std::uint64_t>(sums[key].Count, kCounterFull));
  const auto distinct =
      static_cast<int>(std::count_if(counts.begin(), counts.end(), [](auto c) { return c != 0; }));
  const int threshold = ThresholdFor(distinct);

  std::vector<TCandidate> candidates;
  for (int key = 0; key < kKeyCount; ++key)
    if (counts[key] > threshold) candidates.push_back(KeyColor(key));
  const int frequent = static_cast<int>(candidates.size());
  if (frequent > colorCount)
    ChooseSpreadColors(candidates, colorCount, LastPercent, OnProgress);
  else if (frequent < colorCount)
    AddRareColors(counts, threshold, colorCount - frequent, candidates);

  Palette = TMaxLogPalette{};
  Palette.palVersion = kPaletteVersion;
  Palette.palNumEntries = static_cast<std::uint16_t>(colorCount);
  const int used = std::min(colorCount, static_cast<int>(candidates.size()));
  // The buckets are chosen by their key colours; each entry is its bucket's mean colour
  // rather than the key colour, which would drift by up to 7 levels a component.
  for (int j = 0; j < used; ++j)
    Palette.palPalEntry[j] = MeanColor(sums[static_cast<std::size_t>(candidates[static_cast<std::size_t>(j)].Key)]);
}

void TImageFormatTransform::Apply(TDibGraphic& DibGraphic) {
  if (DibGraphic.ImageFormat() == ImageFormat) return;
  TImageTransform::Apply(DibGraphic);
}

void TImageFormatTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  BeginProgress();

  const TMaxLogPalette* targetPalette = nullptr;
  if (ImageFormat == TImageFormat::ifColor16 || ImageFormat == TImageFormat::ifColor256) {
    const bool sixteen = ImageFormat == TImageFormat::ifColor16;
    if (Quantize) {
      // The optimizer counts 0..99 %; with dithering it fills the first half of ours.
      // It keeps its own percentage in FLastPercent, which this handler also writes.
      const int scaledMax = Dither ? 200 : 99;
      BuildOptimizedPalette(
          Source, Palette, sixteen ? 16 : 256, FLastPercent,
          [this, scaledMax](TObject*, std::uint8_t Percent) { Progress(Percent, scaledMax); });
    } else if (Palette.palNumEntries == 0) {
      Palette = sixteen ? PaletteColor16() : PaletteColor256();
    }
    targetPalette = &Palette;
  }

  const int width = Source.GetWidth();
  const int height = Source.GetHeight();
  Dest.NewImage(width, height, ImageFormat, targetPalette, Source.XDotsPerInch(), Source.YDotsPerInch());

  if (Dither && ImageFormat != TImageFormat::ifTrueColor) {
    Diffuse(Source, Dest);
  } else {
    TCanvas& canvas = *Dest.Canvas();
    canvas.StretchMode = TStretchMode::smColorOnColor;
    canvas.StretchDIBits(0, 0, width, height, 0, 0, width, height, Source.Bits(), Source.BitmapInfo());
  }
  EndProgress();
}

void TImageFormatTransform::Diffuse(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int width = Dest.GetWidth();
  const int height = Dest.GetHeight();
  // Red, green and blue side by side per pixel: the six row buffers in two arrays.
  std::vector<int> current(static_cast<std::size_t>(width) * 3, 0);
  std::vector<int> next(static_cast<std::size_t>(width) * 3, 0);
  TRgbToPaletteConverter& converter = *Dest.RgbToPaletteConverter();
  const TPaletteEntry* palette = Dest.Palette().palPalEntry;
  const int bitCount = ImageFormatBitCount(Dest.ImageFormat());

  for (int y = 0; y < height; ++y) {
    // After quantizing, the rows report the second half.
    Progress(Quantize ? y + ((height - 1) - y) / 2 : y, height - 1);
    VisitRow(Source, y, [&](int x, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      int* c = &current[static_cast<std::size_t>(x) * 3];
      int* n = &next[static_cast<std::size_t>(x) * 3];
      c[0] = Clamp255(n[0] + r);
      c[1] = Clamp255(n[1] + g);
      c[2] = Clamp255(n[2] + b);
      n[0] = n[1] = n[2] = 0;
    });
    std::uint8_t* row = Dest.ScanLine(y);
    switch (bitCount) {
      case 1: DiffuseRow<1>(row, width, current.data(), next.data(), converter, palette); break;
      case 4: DiffuseRow<4>(row, width, current.data(), next.data(), converter, palette); break;
      default: DiffuseRow<8>(row, width, current.data(), next.data(), converter, palette); break;
    }
  }
}

std::unique_ptr<TDibGraphic> ConvertGraphicFormat(const TDibGraphic& Graphic, TImageFormat ImageFormat,
                                                  const TDibGraphicClass& GraphicClass) {
  std::unique_ptr<TDibGraphic> result = GraphicClass.Create();
  if (Graphic.ImageFormat() == ImageFormat) {
    result->Assign(&Graphic);
  } else {
    TImageFormatTransform transform;
    transform.ImageFormat = ImageFormat;
    transform.Quantize = true;
    transform.Dither = true;
    transform.ApplyOnDest(Graphic, *result);
  }
  return result;
}

}  // namespace tav
