// The lossless caption path: photo blocks copied bit for bit, the band encoded like the
// photo, files it cannot take refused with a reason.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "app/caption_workflow.h"
#include "app/metadata/exif_data.h"
#include "app/tests/picture_libraries.h"
#include "caption/caption_fonts.h"
#include "app/lossless/lossless_caption.h"
#include "app/lossless/lossless_jpeg.h"
#include "cli/silent_prompter.h"
#include "testing/damaged_jpeg.h"

namespace tav::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// --- libjpeg in the test: errors raise, warnings are counted --------------------------

struct TTestErrors {
  // Mgr must stay the first member: CountWarning casts the jpeg_error_mgr pointer in Info->err
  // back to the whole TTestErrors.
  jpeg_error_mgr Mgr;
  // Counted by CountWarning, which replaces libjpeg's emit_message; ReadCoefficients adds
  // libjpeg's own num_warnings to it.
  int Warnings = 0;
};

// libjpeg expects error_exit never to return; throwing the formatted message unwinds out of
// libjpeg to the test, which fails or catches it.
[[noreturn]] void Raise(j_common_ptr Info) {
  char text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, text);
  throw std::runtime_error(text);
}

// In libjpeg a negative level is a warning and zero or more is a trace message, so only warnings
// are counted.
void CountWarning(j_common_ptr Info, int Level) {
  if (Level < 0) ++reinterpret_cast<TTestErrors*>(Info->err)->Warnings;
}

// Must run before jpeg_create_compress or jpeg_create_decompress, which need err set; it replaces
// the default exit and message handlers of the standard manager.
void Install(TTestErrors& Errors, j_common_ptr Info) {
  Info->err = jpeg_std_error(&Errors.Mgr);
  Errors.Mgr.error_exit = Raise;
  Errors.Mgr.emit_message = CountWarning;
}

// The default photo is 61 by 40 in 4:2:0 baseline at quality 85: 61 is not a multiple of 16, so
// the last MCU column is partial, and 40 rows leave a partial MCU row.
struct TSourceShape {
  int Width = 61;
  int Height = 40;
  int H = 2, V = 2;  ///< luma sampling factors; chroma 1x1
  bool Progressive = false;
  // Becomes libjpeg's restart_in_rows: a restart interval measured in MCU rows, 0 for none.
  int RestartRows = 0;
  bool Optimize = false;
  J_COLOR_SPACE Colour = JCS_YCbCr;
  bool Arithmetic = false;
  int Quality = 85;
};

// Photo-like pixels: gradients and a little texture, so every block has AC terms.
std::uint8_t Sample(int X, int Y, int Channel) {
  // The value wraps to a byte; for example X 1, Y 0, channel 0 gives 3 + 0 + (7 % 23) * 3 = 24.
  const int v = (X * (3 + Channel) + Y * (5 - Channel) + ((X * 7 + Y * 13 + Channel * 29) % 23) * 3) & 0xFF;
  return static_cast<std::uint8_t>(v);
}

// Shape's photo, or Pixels (red-green-blue, Shape's size) encoded as Shape says.
Bytes MakeJpeg(const TSourceShape& Shape, const std::vector<std::pair<int, std::string>>& Markers = {},
               const TRgbRows* Pixels = nullptr) {
  // Zero-initialised so libjpeg sees no stale fields before jpeg_create_compress.
  jpeg_compress_struct info{};
  TTestErrors errors;
  Install(errors, reinterpret_cast<j_common_ptr>(&info));
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  // Given Pixels are always three-channel RGB, so CMYK and grey input only apply to the generated
  // photo; jpeg_set_colorspace then converts RGB to Shape.Colour.
  const bool cmyk = !Pixels && (Shape.Colour == JCS_CMYK || Shape.Colour == JCS_YCCK);
  const bool grey = !Pixels && Shape.Colour == JCS_GRAYSCALE;
  info.image_width = static_cast<JDIMENSION>(Shape.Width);
  info.image_height = static_cast<JDIMENSION>(Shape.Height);
  info.input_components = grey ? 1 : cmyk ? 4 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so that must be set first, and the chosen colour space
  // and sampling are then set over the defaults.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, Shape.Colour);
  // force_baseline TRUE keeps every quantization step within 1 to 255.
  jpeg_set_quality(&info, Shape.Quality, TRUE);
  // A grey JPEG has a single component, so sampling factors are only set for colour; the other
  // components keep the defaults' 1x1.
  if (Shape.Colour != JCS_GRAYSCALE) {
    info.comp_info[0].h_samp_factor = Shape.H;
    info.comp_info[0].v_samp_factor = Shape.V;
  }
  // Progression is set after the colour space, since the script depends on the number of
  // components.
  if (Shape.Progressive) jpeg_simple_progression(&info);
  info.restart_in_rows = Shape.RestartRows;
  info.optimize_coding = Shape.Optimize ? TRUE : FALSE;
  info.arith_code = Shape.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  // libjpeg requires extra markers after jpeg_start_compress and before the first scanline.
  for (const auto& [marker, data] : Markers)
    jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET*>(data.data()), static_cast<unsigned>(data.size()));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Shape.Width * info.input_components));
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < Shape.Width; ++x)
      for (int c = 0; c < info.input_components; ++c)
        row[static_cast<std::size_t>(x * info.input_components + c)] =
            Pixels ? Pixels->Pixels[(info.next_scanline * Shape.Width + x) * 3 + c]
                   : Sample(x, static_cast<int>(info.next_scanline), c);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated the buffer with malloc, so the bytes are copied out and the buffer
  // freed.
  Bytes result(buffer, buffer + size);
  std::free(buffer);
  return result;
}

// The quantized DCT blocks of a JPEG, read without decoding to pixels, so tests can compare blocks
// of two files exactly.
struct TCoefficients {
  int Width = 0, Height = 0;
  bool Progressive = false;
  unsigned RestartInterval = 0;
  struct TComponent {
    int V = 1;
    JDIMENSION WidthInBlocks = 0, HeightInBlocks = 0;
    std::vector<std::vector<JCOEF>> Rows;  ///< each row: WidthInBlocks * 64 values
  };
  std::vector<TComponent> Components;
  // max_v_samp_factor times 8: 16 for 4:2:0, 8 for 4:4:4, 4:2:2 and grey.
  int McuHeight = 8;
  long Mcus = 0;  ///< MCUs of the photo's single scan
  std::vector<std::uint8_t> AcTable;  ///< BITS and HUFFVAL of AC table 0
};

// Reads every component's coefficient blocks; libjpeg errors throw, and the warning count is
// written to Warnings only if it is given.
TCoefficients ReadCoefficients(const Bytes& Jpeg, int* Warnings = nullptr) {
  jpeg_decompress_struct info{};
  TTestErrors errors;
  Install(errors, reinterpret_cast<j_common_ptr>(&info));
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Jpeg.data(), static_cast<unsigned long>(Jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // Reads every scan into libjpeg's virtual block arrays, so progressive files are complete here
  // too.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  TCoefficients result;
  result.Width = static_cast<int>(info.image_width);
  result.Height = static_cast<int>(info.image_height);
  result.Progressive = info.progressive_mode != 0;
  result.RestartInterval = info.restart_interval;
  result.McuHeight = info.max_v_samp_factor * DCTSIZE;
  // A lone component is coded without interleaving, one block per MCU; a 2048 by 2048 grey photo
  // has 256 * 256 = 65536 MCUs.
  if (info.num_components == 1)
    result.Mcus = long(info.comp_info[0].width_in_blocks) * long(info.comp_info[0].height_in_blocks);
  else
    result.Mcus = long((info.image_width + info.max_h_samp_factor * DCTSIZE - 1) / (info.max_h_samp_factor * DCTSIZE)) *
                  long((info.image_height + result.McuHeight - 1) / result.McuHeight);
  // Only AC table 0 is kept; a file without one leaves AcTable empty.
  if (const JHUFF_TBL* table = info.ac_huff_tbl_ptrs[0]) {
    // 17 BITS entries (index 0 unused) then all 256 HUFFVAL bytes, the layout CodeLengths reads:
    // counts at indices 1 to 16, symbols from index 17.
    result.AcTable.assign(table->bits, table->bits + 17);
    result.AcTable.insert(result.AcTable.end(), table->huffval, table->huffval + 256);
  }
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    TCoefficients::TComponent component;
    component.V = comp.v_samp_factor;
    component.WidthInBlocks = comp.width_in_blocks;
    component.HeightInBlocks = comp.height_in_blocks;
    for (JDIMENSION r = 0; r < comp.height_in_blocks; ++r) {
      // One block row per call; the blocks of that row sit next to each other, so width_in_blocks
      // * 64 coefficients copy straight from the first block.
      JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], r, 1, FALSE);
      const JCOEF* first = rows[0][0];
      component.Rows.emplace_back(first, first + comp.width_in_blocks * DCTSIZE2);
    }
    result.Components.push_back(std::move(component));
  }
  jpeg_finish_decompress(&info);
  // The counts are read before the decompressor is destroyed.
  if (Warnings) *Warnings = errors.Mgr.num_warnings + errors.Warnings;
  jpeg_destroy_decompress(&info);
  return result;
}

// Decoded red-green-blue rows; Warnings counts libjpeg's.
TRgbRows Decode(const Bytes& Jpeg, int& Warnings) {
  jpeg_decompress_struct info{};
  TTestErrors errors;
  Install(errors, reinterpret_cast<j_common_ptr>(&info));
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Jpeg.data(), static_cast<unsigned long>(Jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  TRgbRows result;
  result.Width = static_cast<int>(info.output_width);
  result.Height = static_cast<int>(info.output_height);
  result.Pixels.resize(static_cast<std::size_t>(result.Width * result.Height * 3));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.Pixels.data() + static_cast<std::size_t>(info.output_scanline) * result.Width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  Warnings = errors.Warnings;
  return result;
}

// Mean absolute difference over rows [FirstA, FirstA + Count) of A and [FirstB, ...) of B.
double MeanDifference(const TRgbRows& A, int FirstA, const TRgbRows& B, int FirstB, int Count) {
  // Both pictures are read with A's row length, so B must be at least as wide; zero rows gives 0
  // rather than a division by zero.
  const std::size_t rowBytes = static_cast<std::size_t>(A.Width) * 3;
  double sum = 0;
  for (int y = 0; y < Count; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i)
      sum += std::abs(int(A.Pixels[(FirstA + y) * rowBytes + i]) - int(B.Pixels[(FirstB + y) * rowBytes + i]));
  return Count > 0 ? sum / (double(rowBytes) * Count) : 0.0;
}

// Rows of A over rows of B, as one picture.
TRgbRows Stack(const TRgbRows& A, const TRgbRows& B) {
  // Rows are joined as raw bytes, so B must have A's width.
  TRgbRows result{A.Width, A.Height + B.Height, A.Pixels};
  result.Pixels.insert(result.Pixels.end(), B.Pixels.begin(), B.Pixels.end());
  return result;
}

// A white picture, used as the padding rows above a top band.
TRgbRows White(int Width, int Height) {
  return TRgbRows{Width, Height, Bytes(static_cast<std::size_t>(Width * Height * 3), 0xFF)};
}

// A band like a caption: white with dark letters-like strokes.
TRgbRows MakeBand(int Width, int Height) {
  // Dark strokes fall where (x / 2 + y) % 5 is 0 inside a 2-row and 3-column margin; on row 2 that
  // is columns 6 and 7, giving diagonal stripes.
  TRgbRows band{Width, Height, Bytes(static_cast<std::size_t>(Width * Height * 3), 0xFF)};
  for (int y = 2; y < Height - 2; ++y)
    for (int x = 3; x < Width - 3; ++x)
      if ((x / 2 + y) % 5 == 0) {
        std::uint8_t* p = &band.Pixels[static_cast<std::size_t>((y * Width + x) * 3)];
        p[0] = 20, p[1] = 30, p[2] = 120;
      }
  return band;
}

// The entropy-coded bytes of a JPEG's first scan, restart markers included, up to the
// marker that ends it.
Bytes ScanData(const Bytes& Jpeg) {
  // Starts after SOI and skips marker segments by their length fields, which count their own two
  // bytes, until SOS.
  std::size_t i = 2;
  while (i + 4 <= Jpeg.size() && Jpeg[i] == 0xFF && Jpeg[i + 1] != 0xDA) i += 2 + std::size_t(Jpeg[i + 2] << 8 | Jpeg[i + 3]);
  // No SOS: empty, which CopiedUnread treats as not copied.
  if (i + 4 > Jpeg.size()) return {};
  // Entropy-coded data starts after the SOS header.
  const std::size_t start = i + 2 + std::size_t(Jpeg[i + 2] << 8 | Jpeg[i + 3]);
  std::size_t end = start;
  // Stops at the first 0xFF followed by neither a stuffed 0x00 nor RST0 to RST7; those pairs are
  // stepped over two bytes at a time.
  while (end + 1 < Jpeg.size() &&
         !(Jpeg[end] == 0xFF && Jpeg[end + 1] != 0x00 && (Jpeg[end + 1] < 0xD0 || Jpeg[end + 1] > 0xD7)))
    end += Jpeg[end] == 0xFF ? 2 : 1;
  return Bytes(Jpeg.begin() + static_cast<std::ptrdiff_t>(start), Jpeg.begin() + static_cast<std::ptrdiff_t>(end));
}

// Whether Output's scan starts with every entropy-coded byte of Source's, then a restart
// marker: the photo copied unread.
bool CopiedUnread(const Bytes& Source, const Bytes& Output) {
  // True only if Output's scan starts with all of Source's entropy data and a marker with the 0xF8
  // mask equal to 0xD0, that is RST0 to RST7, comes next.
  const Bytes from = ScanData(Source), to = ScanData(Output);
  return !from.empty() && to.size() > from.size() + 1 && std::equal(from.begin(), from.end(), to.begin()) &&
         to[from.size()] == 0xFF && (to[from.size() + 1] & 0xF8) == 0xD0;
}

// --- the join, over sampling, heights, progression, restarts and sides -----------------

struct TJoinCase {
  const char* Name;
  int H, V;
  int Height;
  bool Progressive;
  int RestartRows;
  bool Optimize;
  // True joins the band under the photo, false above it with white padding.
  bool Bottom;
  J_COLOR_SPACE Colour = JCS_YCbCr;
};

// gtest prints a parameter through PrintTo, so failures name the case.
void PrintTo(const TJoinCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LosslessJoin : public ::testing::TestWithParam<TJoinCase> {};

// For each case: the header and restart interval as expected, the photo's blocks unchanged, and
// the band and re-encoded rows close to the intended picture.
TEST_P(LosslessJoin, PhotoBlocksAreCopiedAndTheBandDecodesAsGiven) {
  const TJoinCase& c = GetParam();
  TSourceShape shape;
  shape.H = c.H, shape.V = c.V, shape.Height = c.Height, shape.Progressive = c.Progressive;
  shape.RestartRows = c.RestartRows, shape.Optimize = c.Optimize, shape.Colour = c.Colour;
  const Bytes source = MakeJpeg(shape);
  // 21 rows is a multiple of neither 8 nor 16, so a top band always needs padding to keep the
  // photo on the MCU grid.
  const TRgbRows band = MakeBand(shape.Width, 21);
  const Bytes output = JoinBandLosslessly(source.data(), source.size(), band, c.Bottom).Joined();

  const TCoefficients before = ReadCoefficients(source);
  int warnings = -1;
  const TCoefficients after = ReadCoefficients(output, &warnings);
  EXPECT_EQ(warnings, 0);
  const int mcu = before.McuHeight;
  // At the top, white rows fill the band up to whole MCU rows so the photo's blocks start on an
  // MCU boundary: 11 rows for a 16-row MCU, 3 for an 8-row one; at the bottom none.
  const int padding = c.Bottom ? 0 : TopBandPadding(band.Height, mcu);
  EXPECT_EQ(padding, c.Bottom ? 0 : (mcu - 21 % mcu) % mcu);
  ASSERT_EQ(after.Width, shape.Width);
  // For example 41 + 21 + 11 = 73 rows for a 4:2:0 photo at the top.
  ASSERT_EQ(after.Height, shape.Height + band.Height + padding);
  EXPECT_EQ(after.Progressive, c.Progressive);
  // A photo copied unread is followed by a restart: its interval stays, or becomes the
  // photo's MCU count.
  if (CopiedUnread(source, output))
    EXPECT_EQ(after.RestartInterval, before.RestartInterval != 0 ? before.RestartInterval : unsigned(before.Mcus));
  else
    EXPECT_EQ(after.RestartInterval, before.RestartInterval);
  // Restart intervals were checked above; the same components must be present before blocks are
  // compared.
  ASSERT_EQ(after.Components.size(), before.Components.size());
  // The photo's Huffman tables are kept where they code the band (the standard ones
  // always do); otherwise the tables are made for the picture.
  if (!c.Progressive && !c.Optimize) {
    // Baseline photos with standard tables must keep AC table 0 exactly.
    EXPECT_EQ(after.AcTable, before.AcTable);
  }

  // Every photo block above the joining MCU row (at the top: every photo block) is the
  // source's, moved down by the band's whole MCU rows.
  const int fullMcuRows = shape.Height / mcu;
  // Block rows are compared per component, since chroma has half the block rows of luma in 4:2:0.
  for (std::size_t k = 0; k < before.Components.size(); ++k) {
    const auto& from = before.Components[k];
    const auto& to = after.Components[k];
    ASSERT_EQ(to.WidthInBlocks, from.WidthInBlocks);
    // At the top the photo moves down by whole MCU rows: (21 + 11) / 16 = 2 MCU rows, or 4 luma
    // and 2 chroma block rows in 4:2:0.
    const std::size_t shift = c.Bottom ? 0 : static_cast<std::size_t>((band.Height + padding) / mcu * to.V);
    // At the bottom only whole MCU rows are compared, since the partial last row is re-encoded
    // with the band: 41 rows at 16 give 2 MCU rows, 4 luma block rows.
    const std::size_t copied = c.Bottom ? static_cast<std::size_t>(fullMcuRows * from.V) : from.Rows.size();
    // Block rows compare as vectors, so every coefficient must match.
    for (std::size_t r = 0; r < copied; ++r) ASSERT_EQ(to.Rows[r + shift], from.Rows[r]) << "component " << k << " block row " << r;
  }

  // The band and the re-encoded partial MCU row within JPEG tolerance: no further from
  // the intended picture (the decoded photo with the band) than that picture encoded
  // whole, as the normal path does, at the photo's quality and sampling.
  const TRgbRows photo = Decode(source, warnings);
  // Both decodes share the warnings variable, so the check below covers the last decode, the
  // joined file.
  const TRgbRows joined = Decode(output, warnings);
  EXPECT_EQ(warnings, 0);
  // The picture the join should show: the decoded photo with the band, with white padding first
  // when the band is on top.
  const TRgbRows intended = c.Bottom ? Stack(photo, band) : Stack(Stack(White(shape.Width, padding), band), photo);
  TSourceShape whole = shape;
  whole.Height = intended.Height;
  // The reference encodes the intended picture whole with the photo's sampling, quality and
  // progression.
  const TRgbRows normal = Decode(MakeJpeg(whole, {}, &intended), warnings);
  // The join may be half as far again from the intended picture as the whole encode, plus one
  // level: a reference of 2.0 allows 4.0.
  const auto withinTolerance = [&](int First, int Count, const char* What) {
    const double ours = MeanDifference(joined, First, intended, First, Count);
    const double reference = MeanDifference(normal, First, intended, First, Count);
    EXPECT_LE(ours, reference * 1.5 + 1.0) << What << ": the whole picture encoded differs by " << reference;
  };
  // The band and any padding occupy the rows from bandTop.
  const int bandTop = c.Bottom ? shape.Height : 0;
  withinTolerance(bandTop, band.Height + padding, "band");
  if (c.Bottom) {
    // The re-encoded partial MCU row: from the last whole MCU row to the photo's end, rows 32 to
    // 40 for 41 rows at 16.
    withinTolerance(fullMcuRows * mcu, shape.Height - fullMcuRows * mcu, "joining rows");
  } else {
    // Only the photo's first row, whose upsampling sees the band above, may differ.
    EXPECT_LT(MeanDifference(joined, padding + band.Height + 1, photo, 1, shape.Height - 1), 0.01);
  }

  // Qt reads it too, at the joined size.
  QImage image;
  // Qt's reader is a second decoder with its own checks.
  ASSERT_TRUE(image.loadFromData(output.data(), static_cast<int>(output.size()), "JPEG"));
  EXPECT_EQ(image.height(), after.Height);
}

// 4:4:4, 4:2:2 and 4:2:0 with heights on and off the MCU grid; baseline and progressive;
// restart markers; standard and optimized tables; both sides; grey and RGB photos.
INSTANTIATE_TEST_SUITE_P(
    Cases, LosslessJoin,
    ::testing::Values(TJoinCase{"s444_on_grid_bottom", 1, 1, 40, false, 0, false, true},
                      TJoinCase{"s444_off_grid_bottom", 1, 1, 43, false, 0, true, true},
                      TJoinCase{"s444_off_grid_top", 1, 1, 43, true, 0, false, false},
                      TJoinCase{"s422_on_grid_bottom", 2, 1, 48, true, 0, false, true},
                      TJoinCase{"s422_off_grid_bottom_restarts", 2, 1, 45, false, 1, false, true},
                      TJoinCase{"s422_off_grid_top", 2, 1, 45, false, 0, true, false},
                      TJoinCase{"s420_on_grid_bottom", 2, 2, 48, false, 0, false, true},
                      TJoinCase{"s420_off_grid_bottom", 2, 2, 41, false, 0, true, true},
                      TJoinCase{"s420_off_grid_bottom_progressive", 2, 2, 41, true, 0, false, true},
                      TJoinCase{"s420_off_grid_bottom_progressive_restarts", 2, 2, 55, true, 2, false, true},
                      TJoinCase{"s420_on_grid_top_restarts", 2, 2, 32, false, 2, true, false},
                      TJoinCase{"s420_off_grid_top_progressive", 2, 2, 41, true, 0, true, false},
                      TJoinCase{"s440_off_grid_bottom", 1, 2, 37, false, 0, false, true},
                      TJoinCase{"grey_off_grid_bottom", 1, 1, 29, false, 0, false, true, JCS_GRAYSCALE},
                      TJoinCase{"grey_off_grid_top_progressive", 1, 1, 29, true, 0, false, false, JCS_GRAYSCALE},
                      TJoinCase{"rgb_off_grid_bottom", 1, 1, 35, false, 0, false, true, JCS_RGB}),
    [](const ::testing::TestParamInfo<TJoinCase>& Info) { return std::string(Info.param.Name); });

// The marker codes of a JPEG up to SOS, and whether anything follows its EOI.
std::vector<std::pair<int, std::string>> MarkersOf(const Bytes& Jpeg) {
  // Each marker's code and at most its first 8 payload bytes, which is why prefixes such as "a
  // commen" and "ICC_PROF" are cut to eight characters.
  std::vector<std::pair<int, std::string>> markers;
  std::size_t i = 2;
  while (i + 4 <= Jpeg.size() && Jpeg[i] == 0xFF) {
    const int code = Jpeg[i + 1];
    // The length field counts its own two bytes, so the payload is length - 2 bytes.
    const std::size_t length = static_cast<std::size_t>(Jpeg[i + 2] << 8 | Jpeg[i + 3]);
    markers.emplace_back(code, std::string(reinterpret_cast<const char*>(&Jpeg[i + 4]), std::min<std::size_t>(length - 2, 8)));
    // Stops after recording SOS, so nothing in the scan or after it is read.
    if (code == 0xDA) break;
    i += 2 + length;
  }
  return markers;
}

// Counts markers with Code whose payload starts with Prefix; an empty Prefix counts every marker
// of that code.
int CountMarkers(const std::vector<std::pair<int, std::string>>& Markers, int Code, const std::string& Prefix) {
  int n = 0;
  for (const auto& [code, data] : Markers) n += code == Code && data.rfind(Prefix, 0) == 0;
  return n;
}

// --- the photo's entropy-coded bytes copied unread, where the file allows it ------------

enum class TPath { Unread, Coefficients, Refused };

// A source shape, the path the join must take, and a change to the file made after encoding.
struct TUnreadCase {
  const char* Name;
  TSourceShape Shape;
  TPath Expected;
  bool Flat = false;  ///< a flat grey photo, whose optimized tables lack the band's symbols
  // Sof1 relabels the frame as extended sequential, Trailer adds bytes after EOI,
  // CutAtLastRestartKeepingEoi removes the last restart interval, and Truncated keeps two thirds
  // of the file.
  enum { None, Sof1, Trailer, CutAtLastRestartKeepingEoi, Truncated } Change = None;
  // Band rows: the bottom band follows the photo directly, so no padding applies in this suite.
  int BandHeight = 21;
};

void PrintTo(const TUnreadCase& Case, std::ostream* Out) { *Out << Case.Name; }

// A default shape with the given sampling and size, for the case table.
TSourceShape Shape(int H, int V, int Height, int Width = 61) {
  TSourceShape shape;
  shape.H = H, shape.V = V, shape.Height = Height, shape.Width = Width;
  return shape;
}

// Applies a captureless lambda, converted to a function pointer, to a copy of Shape.
TSourceShape With(TSourceShape Shape, void (*Change)(TSourceShape&)) {
  Change(Shape);
  return Shape;
}

class LosslessUnreadJoin : public ::testing::TestWithParam<TUnreadCase> {};

// Each case must take its expected path; a joined file must then read without warnings, keep the
// photo's whole MCU rows, drop the APP2 MPF marker and end at EOI.
TEST_P(LosslessUnreadJoin, ThePhotosBytesAreCopiedUnreadExactlyWhenTheFileAllowsIt) {
  const TUnreadCase& c = GetParam();
  const TSourceShape& shape = c.Shape;
  // A uniform mid-grey photo, used only for Flat cases.
  const TRgbRows flat{shape.Width, shape.Height, Bytes(std::size_t(shape.Width) * shape.Height * 3, 0x80)};
  // The Trailer case also carries an APP2 marker starting "MPF" and a comment, to check which
  // markers the output keeps.
  Bytes source = c.Change == TUnreadCase::Trailer
                     ? MakeJpeg(shape, {{JPEG_APP0 + 2, std::string("MPF\0MM\0*", 8)}, {JPEG_COM, "kept"}})
                     : MakeJpeg(shape, {}, c.Flat ? &flat : nullptr);
  switch (c.Change) {
    case TUnreadCase::Sof1:
      // Relabels the first SOF0 as SOF1; the output must copy the photo unread and keep one SOF1
      // marker.
      for (std::size_t i = 2; i + 1 < source.size(); ++i)
        if (source[i] == 0xFF && source[i + 1] == 0xC0) {
          source[i + 1] = 0xC1;
          break;
        }
      break;
    case TUnreadCase::Trailer: {
      // Bytes after EOI, starting with an SOI, that the output must not contain.
      const std::string trailer = "\xFF\xD8 a second picture";
      source.insert(source.end(), trailer.begin(), trailer.end());
      break;
    }
    case TUnreadCase::CutAtLastRestartKeepingEoi:
      // Searches back for the last restart marker, cuts there and puts EOI back, so the file ends
      // properly with the last interval missing.
      for (std::size_t i = source.size() - 2; i > 2; --i)
        if (source[i] == 0xFF && (source[i + 1] & 0xF8) == 0xD0) {
          source.resize(i);
          source.insert(source.end(), {0xFF, 0xD9});
          break;
        }
      break;
    case TUnreadCase::Truncated:
      source.resize(source.size() * 2 / 3);
      break;
    case TUnreadCase::None:
      break;
  }
  const TRgbRows band = MakeBand(shape.Width, c.BandHeight);
  Bytes output;
  // Set through the pointer by the join; the initial value is overwritten on success.
  TJoinPath path = TJoinPath::Coefficients;
  try {
    output = JoinBandLosslessly(source.data(), source.size(), band, true, &path).Joined();
  } catch (const ELosslessRefusal& e) {
    EXPECT_EQ(c.Expected, TPath::Refused) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("damaged JPEG data: ", 0), 0u) << e.what();
    return;
  }
  ASSERT_NE(c.Expected, TPath::Refused);
  EXPECT_EQ(path, c.Expected == TPath::Unread ? TJoinPath::Unread : TJoinPath::Coefficients);
  // The bytes confirm the reported path independently: Unread exactly when the photo's scan data
  // heads the output's scan.
  EXPECT_EQ(CopiedUnread(source, output), c.Expected == TPath::Unread);

  // libjpeg reads it without a warning (restart markers out of sequence would raise one),
  // every photo block above the joining MCU row as it was.
  const TCoefficients before = ReadCoefficients(source);
  int warnings = -1;
  const TCoefficients after = ReadCoefficients(output, &warnings);
  EXPECT_EQ(warnings, 0);
  // Bottom join with no padding: photo rows plus band rows.
  ASSERT_EQ(after.Height, shape.Height + band.Height);
  ASSERT_EQ(after.Width, shape.Width);
  const int fullMcuRows = shape.Height / before.McuHeight;
  for (std::size_t k = 0; k < before.Components.size(); ++k)
    for (std::size_t r = 0; r < std::size_t(fullMcuRows * before.Components[k].V); ++r)
      ASSERT_EQ(after.Components[k].Rows[r], before.Components[k].Rows[r]) << "component " << k << " block row " << r;
  if (c.Expected == TPath::Unread) {
    // An unread copy keeps the photo's interval, or uses the photo's MCU count when it had none,
    // so a restart marker closes the photo's data before the band's.
    EXPECT_EQ(after.RestartInterval, before.RestartInterval != 0 ? before.RestartInterval : unsigned(before.Mcus));
    EXPECT_EQ(after.AcTable, before.AcTable);  // the band coded with the photo's tables
  }
  if (c.Change == TUnreadCase::Sof1) {
    EXPECT_EQ(CountMarkers(MarkersOf(output), 0xC1, ""), 1);
  }
  const auto markers = MarkersOf(output);
  // The APP2 marker starting "MPF" is absent from every output.
  EXPECT_EQ(CountMarkers(markers, 0xE2, "MPF"), 0);
  if (c.Change == TUnreadCase::Trailer) {
    EXPECT_EQ(CountMarkers(markers, 0xFE, "kept"), 1);
  }
  ASSERT_GE(output.size(), 2u);
  // The output ends with EOI, so the trailer was dropped.
  EXPECT_EQ(output[output.size() - 2], 0xFF);
  EXPECT_EQ(output[output.size() - 1], 0xD9);  // nothing after EOI

  // The band decodes as given, within JPEG tolerance.
  const TRgbRows joined = Decode(output, warnings);
  EXPECT_EQ(warnings, 0);
  // The band starts right after the photo's rows.
  EXPECT_LT(MeanDifference(joined, shape.Height, band, 0, band.Height), 8.0);
  QImage image;
  ASSERT_TRUE(image.loadFromData(output.data(), static_cast<int>(output.size()), "JPEG"));
  EXPECT_EQ(image.height(), after.Height);
}

// Cases and paths: on-grid baseline YCbCr and grey photos are copied unread; off-grid heights,
// progression, optimized tables lacking the band's symbols, RGB, an interval of 8 against 12 MCUs
// and 65536 MCUs without restarts take the coefficient path; damaged files are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, LosslessUnreadJoin,
    ::testing::Values(
        TUnreadCase{"s420_on_grid", Shape(2, 2, 48), TPath::Unread},
        TUnreadCase{"s422_on_grid", Shape(2, 1, 40), TPath::Unread},
        TUnreadCase{"s444_on_grid", Shape(1, 1, 40), TPath::Unread},
        TUnreadCase{"grey_on_grid", With(Shape(1, 1, 40), [](TSourceShape& S) { S.Colour = JCS_GRAYSCALE; }), TPath::Unread},
        // One MCU row: the band spans several restart intervals of the photo's size.
        TUnreadCase{"s420_one_mcu_row", Shape(2, 2, 16), TPath::Unread},
        TUnreadCase{"s420_restarts_dividing", With(Shape(2, 2, 48), [](TSourceShape& S) { S.RestartRows = 1; }), TPath::Unread},
        // Ten intervals in the photo: the markers after it wrap past RST7.
        TUnreadCase{"grey_restarts_wrapping",
                    With(Shape(1, 1, 80, 64), [](TSourceShape& S) { S.Colour = JCS_GRAYSCALE, S.RestartRows = 1; }), TPath::Unread,
                    false, TUnreadCase::None, 37},
        TUnreadCase{"s420_extended_sequential", Shape(2, 2, 48), TPath::Unread, false, TUnreadCase::Sof1},
        TUnreadCase{"s420_trailer_and_multi_picture_index", Shape(2, 2, 48), TPath::Unread, false, TUnreadCase::Trailer},
        TUnreadCase{"s420_off_grid", Shape(2, 2, 41), TPath::Coefficients},
        TUnreadCase{"s444_off_grid", Shape(1, 1, 43), TPath::Coefficients},
        TUnreadCase{"s420_progressive", With(Shape(2, 2, 48), [](TSourceShape& S) { S.Progressive = true; }), TPath::Coefficients},
        TUnreadCase{"s420_optimized_tables_lacking_symbols", With(Shape(2, 2, 48, 64), [](TSourceShape& S) { S.Optimize = true; }),
                    TPath::Coefficients, true},
        // Three MCU rows of four MCUs, restarts every eight.
        TUnreadCase{"s420_restarts_not_dividing", With(Shape(2, 2, 48), [](TSourceShape& S) { S.RestartRows = 2; }),
                    TPath::Coefficients},
        TUnreadCase{"rgb_on_grid", With(Shape(1, 1, 40), [](TSourceShape& S) { S.Colour = JCS_RGB; }), TPath::Coefficients},
        // 65536 MCUs, more than a restart interval can hold.
        TUnreadCase{"grey_too_many_mcus_for_one_interval",
                    With(Shape(1, 1, 2048, 2048), [](TSourceShape& S) { S.Colour = JCS_GRAYSCALE; }), TPath::Coefficients},
        TUnreadCase{"grey_many_mcus_with_restarts",
                    With(Shape(1, 1, 2048, 2048), [](TSourceShape& S) { S.Colour = JCS_GRAYSCALE, S.RestartRows = 1; }),
                    TPath::Unread},
        TUnreadCase{"s420_truncated", Shape(2, 2, 48), TPath::Refused, false, TUnreadCase::Truncated},
        // An EOI where the scan's last restart interval should be.
        TUnreadCase{"s420_last_interval_cut", With(Shape(2, 2, 48), [](TSourceShape& S) { S.RestartRows = 1; }), TPath::Refused,
                    false, TUnreadCase::CutAtLastRestartKeepingEoi}),
    [](const ::testing::TestParamInfo<TUnreadCase>& Info) { return std::string(Info.param.Name); });

// An empty band on either side leaves the height and every block as they were; no padding is added
// for an empty top band.
TEST(LosslessJoin, NoBandCopiesThePhoto) {
  TSourceShape shape;
  shape.Height = 41;
  const Bytes source = MakeJpeg(shape);
  for (bool bottom : {true, false}) {
    const Bytes output =
        JoinBandLosslessly(source.data(), source.size(), TRgbRows{shape.Width, 0, {}}, bottom).Joined();
    const TCoefficients before = ReadCoefficients(source), after = ReadCoefficients(output);
    EXPECT_EQ(after.Height, shape.Height);
    for (std::size_t k = 0; k < before.Components.size(); ++k) EXPECT_EQ(after.Components[k].Rows, before.Components[k].Rows);
  }
}

// Code lengths of a table read back: symbol -> length (0: no code).
std::vector<int> CodeLengths(const std::vector<std::uint8_t>& Table) {
  std::vector<int> lengths(256, 0);
  for (int length = 1, k = 0; length <= 16; ++length)
    for (int i = 0; i < Table[static_cast<std::size_t>(length)]; ++i, ++k) lengths[Table[17 + static_cast<std::size_t>(k)]] = length;
  return lengths;
}

// A flat grey photo with optimized tables, joined with and without restarts on both sides, must
// keep its codes and gain the band's symbols.
TEST(LosslessJoin, ThePhotosOwnTablesAreKeptAndCompletedForTheBand) {
  // A flat photo with optimized tables has codes for almost nothing the band needs: not
  // the big AC values of letters, not the DC steps from grey to white.
  TSourceShape shape;
  // 37 rows in 4:2:0 leaves a partial last MCU row.
  shape.Width = 64, shape.Height = 37, shape.Optimize = true;
  const TRgbRows grey{shape.Width, shape.Height, Bytes(static_cast<std::size_t>(shape.Width * shape.Height * 3), 0x80)};
  for (const int restartRows : {0, 1})
    for (const bool bottom : {true, false}) {
      shape.RestartRows = restartRows;
      const Bytes source = MakeJpeg(shape, {}, &grey);
      const TRgbRows band = MakeBand(shape.Width, 24);
      const Bytes output = JoinBandLosslessly(source.data(), source.size(), band, bottom).Joined();
      int warnings = -1;
      const TCoefficients before = ReadCoefficients(source), after = ReadCoefficients(output, &warnings);
      EXPECT_EQ(warnings, 0);
      // Every code of the photo keeps its length, but the few split to make room (one bit
      // longer); the band's symbols were added.
      const std::vector<int> from = CodeLengths(before.AcTable), to = CodeLengths(after.AcTable);
      // Symbols new to the table are counted as added, photo symbols whose codes grew as
      // lengthened.
      int lengthened = 0, added = 0;
      for (std::size_t symbol = 0; symbol < 256; ++symbol) {
        if (from[symbol] == 0) {
          added += to[symbol] != 0;
          continue;
        }
        EXPECT_GE(to[symbol], from[symbol]);
        lengthened += to[symbol] != from[symbol];
      }
      EXPECT_GT(added, 0);
      // At most one lengthened code per added symbol.
      EXPECT_LE(lengthened, added);
      // At the top, 24 band rows plus 8 padding make 2 MCU rows of 16, which is 4 luma block rows.
      const int rows = bottom ? 0 : (band.Height + TopBandPadding(band.Height, before.McuHeight)) / before.McuHeight * 2;
      // At the bottom, 37 rows give 2 whole MCU rows, 4 luma block rows; at the top every luma
      // block row.
      const std::size_t copied = bottom ? 4 : before.Components[0].Rows.size();
      for (std::size_t r = 0; r < copied; ++r) EXPECT_EQ(after.Components[0].Rows[r + rows], before.Components[0].Rows[r]);
      const TRgbRows joined = Decode(output, warnings);
      EXPECT_EQ(warnings, 0);
      // A top band starts after the padding rows.
      const int bandTop = bottom ? shape.Height : TopBandPadding(band.Height, before.McuHeight);
      EXPECT_LT(MeanDifference(joined, bandTop, band, 0, band.Height), 8.0);
      QImage image;
      EXPECT_TRUE(image.loadFromData(output.data(), static_cast<int>(output.size()), "JPEG"));
    }
}

// --- markers -----------------------------------------------------------------------------

TEST(LosslessJoin, MarkersAreCopiedButNotDuplicatedAndTheMultiPictureIndexAndTrailerAreDropped) {
  // Four extra markers: a comment, an APP2 starting "MPF", an ICC profile APP2 and an APP13;
  // libjpeg writes a JFIF APP0 by default.
  TSourceShape shape;
  Bytes source = MakeJpeg(shape, {{JPEG_COM, "a comment"},
                                 {JPEG_APP0 + 2, std::string("MPF\0MM\0*", 8)},
                                 {JPEG_APP0 + 2, std::string("ICC_PROFILE\0", 12)},
                                 {JPEG_APP0 + 13, "Photoshop 3.0"}});
  // Bytes after EOI, starting with an SOI.
  const std::string trailer = "\xFF\xD8 a second picture";
  source.insert(source.end(), trailer.begin(), trailer.end());
  const Bytes output = JoinBandLosslessly(source.data(), source.size(), MakeBand(shape.Width, 16), true).Joined();
  const auto markers = MarkersOf(output);
  // Each kept marker appears exactly once.
  EXPECT_EQ(CountMarkers(markers, 0xE0, "JFIF"), 1);
  EXPECT_EQ(CountMarkers(markers, 0xFE, "a commen"), 1);
  EXPECT_EQ(CountMarkers(markers, 0xE2, "MPF"), 0);
  EXPECT_EQ(CountMarkers(markers, 0xE2, "ICC_PROF"), 1);
  EXPECT_EQ(CountMarkers(markers, 0xED, "Photosho"), 1);
  ASSERT_GE(output.size(), 2u);
  EXPECT_EQ(output[output.size() - 2], 0xFF);
  EXPECT_EQ(output[output.size() - 1], 0xD9);  // nothing after EOI
}

// libjpeg writes an Adobe APP14 marker for RGB JPEGs; after the join there must be exactly one.
TEST(LosslessJoin, AnRgbPhotoKeepsOneAdobeMarker) {
  TSourceShape shape;
  shape.Colour = JCS_RGB;
  const Bytes source = MakeJpeg(shape);
  const Bytes output = JoinBandLosslessly(source.data(), source.size(), MakeBand(shape.Width, 8), false).Joined();
  EXPECT_EQ(CountMarkers(MarkersOf(output), 0xEE, "Adobe"), 1);
}

// --- refusals ------------------------------------------------------------------------------

std::string RefusalOf(const Bytes& Source, int BandHeight = 8) {
  try {
    JoinBandLosslessly(Source.data(), Source.size(), MakeBand(61, BandHeight), true);
  } catch (const ELosslessRefusal& e) {
    return e.what();
  }
  return "(joined)";
}

// Gives an empty vector for a missing file.
Bytes ReadFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each file the join cannot take must be refused with a fixed reason.
TEST(LosslessJoin, FilesTheCoefficientPathCannotTakeAreRefusedWithAReason) {
  TSourceShape cmyk;
  cmyk.Colour = JCS_CMYK;
  TSourceShape ycck;
  ycck.Colour = JCS_YCCK;
  TSourceShape arithmetic;
  arithmetic.Arithmetic = true;
  // After the SOF marker and its two-byte length comes the precision byte; with 12 set, the marker
  // becomes SOF1.
  Bytes twelveBit = MakeJpeg(TSourceShape{});
  for (std::size_t i = 2; i + 4 < twelveBit.size(); ++i)
    if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
      twelveBit[i + 4] = 12;  // the SOF's sample precision
      twelveBit[i + 1] = 0xC1;
      break;
    }
  // 65490 rows plus an 11-row band is 65501, one over the limit; a 10-row band reaches exactly
  // 65500 and is joined.
  TSourceShape tall;
  tall.Width = 16;
  tall.Height = 65490;
  tall.Colour = JCS_GRAYSCALE;
  const Bytes png = ReadFile(TAVLUME_PICTURES "basn0g01.png");
  ASSERT_FALSE(png.empty());

  EXPECT_EQ(RefusalOf(png), "not a JPEG");
  // A bare SOI with nothing after it counts as not a JPEG, just as a PNG does.
  EXPECT_EQ(RefusalOf(Bytes{0xFF, 0xD8}), "not a JPEG");
  EXPECT_EQ(RefusalOf(MakeJpeg(cmyk)), "CMYK colour");
  EXPECT_EQ(RefusalOf(MakeJpeg(ycck)), "YCCK colour");
  EXPECT_EQ(RefusalOf(MakeJpeg(arithmetic)), "arithmetic coding");
  // A real arithmetic-coded file gives the same reason as a generated one.
  EXPECT_EQ(RefusalOf(ReadFile(TAVLUME_PICTURES "testimgari.jpg")), "arithmetic coding");
  EXPECT_EQ(RefusalOf(twelveBit), "12-bit samples");
  const Bytes tallPhoto = MakeJpeg(tall);
  try {
    JoinBandLosslessly(tallPhoto.data(), tallPhoto.size(), MakeBand(16, 11), true);
    ADD_FAILURE() << "joined past the height limit";
  } catch (const ELosslessRefusal& e) {
    EXPECT_STREQ(e.what(), "the captioned picture would be taller than 65500 rows");
  }
  EXPECT_EQ(
      ReadCoefficients(JoinBandLosslessly(tallPhoto.data(), tallPhoto.size(), MakeBand(16, 10), true).Joined()).Height,
      65500);

  // A zero step decodes, but coding the band with it would divide by zero.
  Bytes zeroStep = MakeJpeg(TSourceShape{});
  // Offset 5 is past the marker, its two length bytes and the table's precision and number byte.
  for (std::size_t i = 2; i + 5 < zeroStep.size(); ++i)
    if (zeroStep[i] == 0xFF && zeroStep[i + 1] == 0xDB) {
      zeroStep[i + 5] = 0;  // the first table's DC step
      break;
    }
  EXPECT_EQ(RefusalOf(zeroStep), "a quantization table has a zero step");
  // A scan naming Huffman table 15 of 4: libjpeg checks it only once decoding starts.
  Bytes tableFifteen = MakeJpeg(TSourceShape{});
  // Offset 6 is past the marker, its length, the component count and the first component's id;
  // 0xFF sets its DC and AC table numbers to 15.
  for (std::size_t i = 2; i + 6 < tableFifteen.size(); ++i)
    if (tableFifteen[i] == 0xFF && tableFifteen[i + 1] == 0xDA) {
      tableFifteen[i + 6] = 0xFF;  // the first component's DC and AC table numbers
      break;
    }
  EXPECT_EQ(RefusalOf(tableFifteen), "damaged JPEG data: a Huffman table number out of range");

  Bytes truncated = MakeJpeg(TSourceShape{});
  truncated.resize(truncated.size() * 2 / 3);
  // Only the prefix is fixed, so any libjpeg message for a cut file is accepted.
  EXPECT_EQ(RefusalOf(truncated).rfind("damaged JPEG data: ", 0), 0u) << RefusalOf(truncated);
}

// The path reads every libjpeg warning, not only a file's first as libjpeg shows them: a
// camera's padding bytes cost the photo nothing and are joined as any photo is, while a
// cut or corrupt photo is named as damaged even behind them, and nothing is joined.
TEST(LosslessJoin, DamagedPhotosAreNamedAndACamerasPaddingIsNoReason) {
  using namespace testing_support;
  // A real camera JPEG for both the padded join and the damaged variants.
  const Bytes photo = ReadFile(TAVLUME_PICTURES "NIKON-D100.JPG");
  ASSERT_FALSE(photo.empty());
  int warnings = 0;
  const TRgbRows original = Decode(photo, warnings);
  const TRgbRows band = MakeBand(original.Width, 16);
  for (const bool bottom : {true, false}) {
    SCOPED_TRACE(bottom ? "bottom" : "top");
    // The padded variant must join, and the result must decode without a warning.
    const Bytes padded = WithExtraneousBytes(photo);
    const Bytes joined = JoinBandLosslessly(padded.data(), padded.size(), band, bottom).Joined();
    const TRgbRows decoded = Decode(joined, warnings);
    EXPECT_EQ(warnings, 0);
    // The photo's MCU height gives the padding a top band needs.
    const int mcuHeight = ReadCoefficients(photo).McuHeight;
    ASSERT_EQ(decoded.Height, original.Height + 16 + (bottom ? 0 : TopBandPadding(16, mcuHeight)));
    // At the top the photo sits under the band and its padding.
    const int photoTop = bottom ? 0 : decoded.Height - original.Height;
    // Away from the band's seam (chroma is upsampled across it) the photo decodes as before.
    EXPECT_LT(MeanDifference(decoded, photoTop + 16, original, 16, original.Height - 32), 0.01);

    // Each damaged variant pairs with the exact libjpeg message expected as its reason.
    const std::pair<Bytes, const char*> damaged[] = {
        {CutShort(photo), "Premature end of JPEG file"},
        {CutShort(padded), "Premature end of JPEG file"},
        {WithMarkerInScan(photo), "Corrupt JPEG data: premature end of data segment"},
    };
    for (const auto& [bytes, reason] : damaged) {
      try {
        JoinBandLosslessly(bytes.data(), bytes.size(), band, bottom);
        ADD_FAILURE() << "joined a damaged photo";
      } catch (const ELosslessDamage& e) {
        // The exception carries the bare libjpeg message, and what() gives it with the "damaged
        // JPEG data: " prefix.
        EXPECT_EQ(e.Reason, reason);
        EXPECT_EQ(std::string(e.what()), std::string("damaged JPEG data: ") + reason);
      }
    }
  }
}

// An Exif block holding only Orientation.
std::string ExifWithOrientation(int Orientation) {
  const char block[] = {'E', 'x', 'i', 'f', 0, 0,                   // signature
                        'I', 'I', 42, 0, 8, 0, 0, 0,                 // little-endian TIFF, IFD at 8
                        1, 0,                                        // one entry
                        0x12, 0x01, 3, 0, 1, 0, 0, 0,                // Orientation, SHORT, 1
                        static_cast<char>(Orientation), 0, 0, 0,     // its value
                        0, 0, 0, 0};                                 // no next IFD
  // The length is given explicitly, so the zero bytes inside the block stay in the string.
  return std::string(block, sizeof block);
}

// --- the whole file against the normal path ---------------------------------------------

class LosslessCaptioner : public ::testing::Test {
 protected:
  // The static local runs font registration once per process; every test asserts its result is
  // empty.
  void SetUp() override {
    testing_support::SetUpPictureLibraries();
    static const std::string fonts = RegisterCaptionFonts();
    ASSERT_EQ(fonts, "");
    // Process id and test name keep each test's folder apart.
    FFolder = fs::temp_directory_path() / ("tavlume-lossless-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  std::string Path(const std::string& Name) const { return (FFolder / Name).string(); }
  // Copies a picture into the test folder under its own file name and returns the new path.
  std::string Copy(const std::string& Picture) const {
    const std::string target = Path(fs::path(Picture).filename().string());
    fs::copy_file(Picture, target, fs::copy_options::overwrite_existing);
    return target;
  }
  static std::string Caption() { return "Lossless %name"; }

  // The normal path's output for Source with Options.
  Bytes Normal(const std::string& Source, const TCaptionOptions& Options, const std::string& Target) {
    TImageScrollBoxPicture working, pristine;
    TSilentPrompter prompter;
    TCaptionWorkflow workflow(working, pristine, prompter);
    workflow.Options = Options;
    workflow.KeepPristineCopy = false;
    workflow.CaptionRtf = [] { return Caption(); };
    workflow.Clock = [] { return std::time_t{1700000000}; };
    EXPECT_TRUE(workflow.LoadAnyPic(Source, false));
    workflow.PictureDrawExecute();
    workflow.SavePictureTo(Target);
    return ReadFile(Target);
  }

  fs::path FFolder;
};

TEST_F(LosslessCaptioner, WritesTheNormalPathsPictureWithThePhotoUntouched) {
  const std::string source = Copy(TAVLUME_PICTURES "iptc-exif.jpg");
  for (const char* side : {"Bottom", "Top"}) {
    TCaptionOptions options;
    // Height "0", with the caption outside, lets the band take the caption's measured height,
    // asserted below to be over 8 rows.
    options.HeightText = "0";
    options.Place = "OutSide";
    options.VPlace = side;
    TLosslessCaptioner captioner;
    const std::string target = Path(std::string("lossless-") + side + ".jpg");
    // nullopt means the file was written losslessly; otherwise the captioner returns why it was
    // not.
    EXPECT_EQ(captioner.Caption(source, target, options, Caption(), 1700000000), std::nullopt);
    const Bytes lossless = ReadFile(target);
    const Bytes normal = Normal(source, options, Path(std::string("normal-") + side + ".jpg"));

    int warnings = -1;
    const TRgbRows a = Decode(lossless, warnings);
    EXPECT_EQ(warnings, 0);
    const TRgbRows b = Decode(normal, warnings);
    const TCoefficients photo = ReadCoefficients(ReadFile(source));
    // The normal path adds only the band, so its extra rows are the band's height.
    const int band = b.Height - photo.Height;
    ASSERT_GT(band, 8) << "the caption is measured";
    const int padding = std::string(side) == "Top" ? TopBandPadding(band, photo.McuHeight) : 0;
    // The lossless file is taller only by the top padding it needs to keep the photo on the MCU
    // grid.
    ASSERT_EQ(a.Height, b.Height + padding);
    ASSERT_EQ(a.Width, b.Width);
    // The band within JPEG tolerance of the normal path's (which also re-encodes it).
    const int bandTop = std::string(side) == "Top" ? 0 : photo.Height;
    // The lossless band starts after its padding, the normal one without.
    EXPECT_LT(MeanDifference(a, bandTop + padding, b, bandTop, band), 3.0) << side;

    // Exif and IPTC as the normal path writes them: the new size, the IPTC kept.
    TExifData exif;
    exif.LoadFromBytes(lossless.data(), lossless.size());
    // Exif height is the lossless file's own, padding included.
    EXPECT_EQ(exif.ValueText("Exif.Photo.PixelYDimension"), std::to_string(a.Height));
    TExifData normalExif;
    normalExif.LoadFromBytes(normal.data(), normal.size());
    EXPECT_EQ(exif.ValueText("Exif.Image.Model"), normalExif.ValueText("Exif.Image.Model"));
    TIptcData iptc, normalIptc;
    iptc.LoadFromBytes(lossless.data(), lossless.size());
    normalIptc.LoadFromBytes(normal.data(), normal.size());
    EXPECT_FALSE(iptc.IsEmpty());
    EXPECT_EQ(iptc.Entries(), normalIptc.Entries());

    // Qt decodes it without a warning.
    static int qtWarnings;
    qtWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++qtWarnings; });
    QImage image;
    const bool loaded = image.loadFromData(lossless.data(), static_cast<int>(lossless.size()), "JPEG");
    // The previous handler is put back before any assertion can return early.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(qtWarnings, 0);
    EXPECT_EQ(image.height(), a.Height);
  }
}

TEST_F(LosslessCaptioner, ATurnedPhotoIsMadeUprightByMovingItsBlocks) {
  // Orientation 3 is a half turn; 6 and 8 are quarter turns that swap width and height.
  for (const int orientation : {3, 6, 8}) {
    // 4:2:0 on the MCU grid both ways, so every turn is exact.
    TSourceShape shape;
    // 4 by 3 MCUs of 16 by 16 pixels.
    shape.Width = 64, shape.Height = 48;
    const Bytes source = MakeJpeg(shape, {{JPEG_APP0 + 1, ExifWithOrientation(orientation)}});
    const std::string name = Path("turned" + std::to_string(orientation) + ".jpg");
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    TCaptionOptions options;
    // A fixed 20-row band below the turned photo.
    options.HeightText = "20";
    TLosslessCaptioner captioner;
    const std::string target = Path("out" + std::to_string(orientation) + ".jpg");
    ASSERT_EQ(captioner.Caption(name, target, options, Caption(), 0), std::nullopt) << orientation;
    const Bytes output = ReadFile(target);

    int warnings = -1;
    const TRgbRows stored = Decode(source, warnings);
    const TRgbRows joined = Decode(output, warnings);
    EXPECT_EQ(warnings, 0);
    // Quarter turns swap the photo's width and height.
    const bool quarter = orientation != 3;
    ASSERT_EQ(joined.Width, quarter ? shape.Height : shape.Width);
    ASSERT_EQ(joined.Height, (quarter ? shape.Width : shape.Height) + 20);
    // The upright photo shows the stored pixels turned (decoding may differ by a step
    // where the colour planes are interpolated across moved block edges).
    double sum = 0;
    for (int y = 0; y < joined.Height - 20; ++y)
      for (int x = 0; x < joined.Width; ++x) {
        // Maps each upright pixel to its stored one: for 6, upright (0, 0) comes from stored
        // column 0, row 47, the stored picture's bottom-left.
        const int sx = orientation == 3 ? shape.Width - 1 - x : orientation == 6 ? y : shape.Width - 1 - y;
        const int sy = orientation == 3 ? shape.Height - 1 - y : orientation == 6 ? shape.Height - 1 - x : x;
        for (int c = 0; c < 3; ++c)
          sum += std::abs(int(joined.Pixels[(static_cast<std::size_t>(y) * joined.Width + x) * 3 + c]) -
                          int(stored.Pixels[(static_cast<std::size_t>(sy) * shape.Width + sx) * 3 + c]));
      }
    // The mean difference per channel over the photo's rows must stay under one level.
    EXPECT_LT(sum / (3.0 * joined.Width * (joined.Height - 20)), 1.0) << orientation;
    TExifData exif;
    exif.LoadFromBytes(output.data(), output.size());
    // The pixels are turned, so the Exif must say upright.
    EXPECT_EQ(exif.ValueText("Exif.Image.Orientation"), "1");
  }
}

// An inside caption must keep the size, re-encode only the MCU rows it covers and leave every
// other block as it was.
TEST_F(LosslessCaptioner, AnInsideCaptionReencodesOnlyTheMcuRowsItCovers) {
  struct TCase {
    int H, V, Height;
    bool Progressive;
    const char* Side;
    const char* CaptionHeight;
  };
  // Heights on and off the MCU grid, both sides, baseline and progressive, caption heights also
  // off the grid.
  const TCase cases[] = {
      {2, 2, 48, false, "Top", "20"},    {2, 2, 48, false, "Bottom", "20"}, {2, 2, 45, false, "Top", "13"},
      {2, 2, 45, false, "Bottom", "13"}, {1, 1, 40, false, "Top", "16"},    {1, 1, 40, false, "Bottom", "16"},
      {1, 1, 37, false, "Top", "11"},    {1, 1, 37, false, "Bottom", "11"}, {2, 2, 45, true, "Bottom", "0"},
      {1, 1, 37, true, "Top", "0"},
  };
  for (const TCase& test : cases) {
    TSourceShape shape;
    shape.H = test.H, shape.V = test.V, shape.Height = test.Height, shape.Progressive = test.Progressive;
    // High quality keeps the reference close to the photo.
    shape.Quality = 95;
    const std::string label = std::to_string(test.H) + "x" + std::to_string(test.V) + " " +
                              std::to_string(test.Height) + " rows " + test.Side + " " + test.CaptionHeight +
                              (test.Progressive ? " progressive" : "");
    // A smooth photo, so the normal path's re-encoding of it costs little.
    TRgbRows smooth{shape.Width, shape.Height, Bytes(static_cast<std::size_t>(shape.Width * shape.Height * 3))};
    for (int y = 0; y < shape.Height; ++y)
      for (int x = 0; x < shape.Width; ++x)
        for (int c = 0; c < 3; ++c)
          smooth.Pixels[static_cast<std::size_t>((y * shape.Width + x) * 3 + c)] =
              static_cast<std::uint8_t>(40 + x * (c + 1) + y * (3 - c));
    const Bytes sourceBytes = MakeJpeg(shape, {}, &smooth);
    const std::string source = Path("inside.jpg");
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(sourceBytes.data()),
                                                  static_cast<std::streamsize>(sourceBytes.size()));
    TCaptionOptions options;
    options.Place = "InSide";
    options.VPlace = test.Side;
    options.HeightText = test.CaptionHeight;
    TLosslessCaptioner captioner;
    const std::string target = Path("lossless-inside.jpg");
    // Only the caption's MCU rows are re-encoded, so the file keeps the photo's size.
    ASSERT_EQ(captioner.Caption(source, target, options, Caption(), 1700000000), std::nullopt) << label;
    const Bytes output = ReadFile(target);
    const Bytes normal = Normal(source, options, Path("normal-inside.jpg"));

    int warnings = -1;
    const TRgbRows a = Decode(output, warnings);
    EXPECT_EQ(warnings, 0) << label;
    const TRgbRows b = Decode(normal, warnings);
    // An inside caption adds no rows.
    ASSERT_EQ(a.Height, test.Height) << label;
    ASSERT_EQ(a.Width, b.Width) << label;
    ASSERT_EQ(a.Height, b.Height) << label;

    // The caption's rows: where the normal path's picture differs from the photo.
    const TRgbRows photo = Decode(sourceBytes, warnings);
    // The caption's rows are those where the normal path's picture differs from the photo by more
    // than 8 levels on average.
    int first = a.Height, last = 0;
    for (int y = 0; y < a.Height; ++y)
      if (MeanDifference(photo, y, b, y, 1) > 8.0) first = std::min(first, y), last = y + 1;
    // At least six rows of caption must show.
    ASSERT_LT(first + 4, last) << label << ": the caption shows";
    const bool bottom = std::string(test.Side) == "Bottom";
    // Within the tolerance of two encodings of letters' edges (the normal path re-encodes
    // at its own quality), and far from the caption one row off.
    const int count = last - first - 2;
    const double here = MeanDifference(a, first, b, first, count);
    EXPECT_LT(here, 8.0) << label;
    // One row off must differ at least twice as much, showing the caption lines up row for row.
    for (const int off : {-1, 1}) EXPECT_GT(MeanDifference(a, first, b, first + off, count), 2 * here) << label;

    // Every block outside the caption's MCU rows is the photo's own.
    const TCoefficients from = ReadCoefficients(sourceBytes), to = ReadCoefficients(output);
    EXPECT_EQ(to.Progressive, test.Progressive) << label;
    // The composer measures the caption as the captioner does, giving the MCU rows it covers.
    TCaptionComposer composer;
    TCaptionJob job;
    job.CaptionRtf = Caption();
    job.Place = options.Place;
    job.VPlace = options.VPlace;
    job.HeightText = options.HeightText;
    job.Source = TCaptionSource{source, source};
    job.TheWidth = shape.Width;
    job.TheHeight = shape.Height;
    const int captionHeight = composer.CaptionHeight(job, 1700000000);
    ASSERT_LT(captionHeight, shape.Height) << label;
    const int mcu = from.McuHeight;
    // Bottom, 48 rows, a 20-row caption at 16: MCU rows 28 / 16 = 1 to 3, so row 0 stays; top
    // covers rows 0 to ceil(20 / 16) = 2.
    const int coveredFirst = bottom ? (shape.Height - captionHeight) / mcu : 0;
    const int coveredEnd = bottom ? (shape.Height + mcu - 1) / mcu : (captionHeight + mcu - 1) / mcu;
    int changed = 0;
    for (std::size_t c = 0; c < from.Components.size(); ++c) {
      const auto& f = from.Components[c];
      const auto& t = to.Components[c];
      ASSERT_EQ(f.Rows.size(), t.Rows.size()) << label;
      for (std::size_t r = 0; r < f.Rows.size(); ++r) {
        // Block row to MCU row: luma has V block rows per MCU row.
        const int mcuRow = static_cast<int>(r) / f.V;
        if (mcuRow >= coveredFirst && mcuRow < coveredEnd)
          changed += f.Rows[r] != t.Rows[r];
        else
          EXPECT_EQ(f.Rows[r], t.Rows[r]) << label << ", component " << c << ", block row " << r;
      }
    }
    // At least one covered block must change, so the caption was drawn into the photo's blocks.
    EXPECT_GT(changed, 0) << label;
  }
}

TEST_F(LosslessCaptioner, SaysWhyAFileTakesTheNormalPath) {
  const std::string jpeg = Copy(TAVLUME_PICTURES "exif-orientation-1.jpg");
  // Turned, 4:2:0 and 41 rows high: a quarter turn would move the partial MCU row.
  TSourceShape shape;
  shape.Height = 41;
  const std::string turned = Path("turned.jpg");
  // A quarter-turned 4:2:0 photo 41 rows high, which the test expects to be refused.
  const Bytes turnedBytes = MakeJpeg(shape, {{JPEG_APP0 + 1, ExifWithOrientation(6)}});
  std::ofstream(turned, std::ios::binary).write(reinterpret_cast<const char*>(turnedBytes.data()),
                                                static_cast<std::streamsize>(turnedBytes.size()));
  const std::string png = Copy(TAVLUME_PICTURES "basn0g01.png");
  TCaptionOptions outside;
  outside.Place = "OutSide";
  outside.VPlace = "Bottom";
  TCaptionOptions inside = outside;
  inside.Place = "InSide";
  TLosslessCaptioner captioner;
  const auto refusal = [&](const std::string& Source, const std::string& Target, const TCaptionOptions& Options) {
    // value_or maps a successful write to "(written)" so each outcome compares as a string.
    return captioner.Caption(Source, Target, Options, Caption(), 0).value_or("(written)");
  };
  EXPECT_EQ(refusal(png, Path("a.jpg"), outside), "not a JPEG");
  EXPECT_EQ(refusal(jpeg, Path("b.jpg"), inside), "(written)");
  EXPECT_EQ(refusal(jpeg, Path("c.png"), outside), "the target is not a .jpg or .jpeg file");
  EXPECT_EQ(refusal(turned, Path("d.jpg"), outside),
            "Exif orientation 6, and the photo's size does not allow turning it losslessly");
  EXPECT_EQ(refusal(Path("missing.jpg"), Path("e.jpg"), outside), "");  // the normal path reports it
  // Refused files are not written by the lossless path.
  for (const char* name : {"a.jpg", "c.png", "d.jpg", "e.jpg"}) EXPECT_FALSE(fs::exists(Path(name))) << name;
  // The .jpg check ignores case, so .JPEG is accepted.
  EXPECT_EQ(refusal(jpeg, Path("f.JPEG"), outside), "(written)");
  EXPECT_TRUE(fs::exists(Path("f.JPEG")));
}

// --- the command line ------------------------------------------------------------------------

TEST_F(LosslessCaptioner, TheCommandLineAnnouncesFallbacksOncePerFileWithoutFailing) {
  const std::string jpeg = Copy(TAVLUME_PICTURES "exif-orientation-1.jpg");
  const std::string png = Copy(TAVLUME_PICTURES "basn0g01.png");
  const std::string caption = Path("caption.txt");
  std::ofstream(caption) << "Caption";
  const std::string out = Path("out");
  const std::string errors = Path("errors.txt");
  // --lossless with a JPEG and a PNG under two jobs: the PNG falls back to the normal path with
  // one notice, and both count as captioned.
  const std::string command = "XDG_CONFIG_HOME=" + Path("config") + " " TAVLUME_CLI " caption --lossless --quiet --jobs 2 --place outside --side bottom --height 0 --caption " +
                              caption + " --target " + out + " " + jpeg + " " + png + " 2>" + errors;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Exactly one notice line, for the PNG, then the summary; the JPEG gets none.
  EXPECT_EQ(text, png + ": not captioned losslessly: not a JPEG\n2 captioned, 0 failed\n");
  EXPECT_TRUE(fs::exists(out + "/exif-orientation-1.jpg"));
  // The fallback still writes the PNG in its own format.
  EXPECT_TRUE(fs::exists(out + "/basn0g01.png"));
}

// An inside caption is taken losslessly on both sides without a notice, and the height stays the
// source's.
TEST_F(LosslessCaptioner, TheCommandLineCaptionsInsideLosslesslyWithoutANotice) {
  const std::string jpeg = Copy(TAVLUME_PICTURES "exif-orientation-1.jpg");
  const std::string caption = Path("caption.txt");
  std::ofstream(caption) << "Caption";
  const std::string out = Path("out");
  const std::string errors = Path("errors.txt");
  for (const char* side : {"top", "bottom"}) {
    const std::string command =
        "XDG_CONFIG_HOME=" + Path("config") + " " TAVLUME_CLI " caption --lossless --quiet --place inside --side " + side +
        " --height 0 --caption " + caption + " --target " + out + " " + jpeg + " 2>" + errors;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "1 captioned, 0 failed\n") << side;
    int warnings = -1;
    const TRgbRows written = Decode(ReadFile(out + "/exif-orientation-1.jpg"), warnings);
    EXPECT_EQ(warnings, 0) << side;
    // The written height equals the source's, as an inside caption adds no rows.
    EXPECT_EQ(written.Height, ReadCoefficients(ReadFile(jpeg)).Height) << side;
  }
}

}  // namespace
}  // namespace tav::cli
