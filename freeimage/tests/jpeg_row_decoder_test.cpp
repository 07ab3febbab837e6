#include "freeimage/jpeg_row_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "freeimage/freeimage_bridge.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/tests/bind_freeimage.h"
#include "freeimage/jpeg_damage.h"
#include "freeimage/jpeg_graphic.h"
#include "testing/damaged_jpeg.h"

namespace tav {
namespace {

using testing_support::TJpegBytes;

const std::string kData = std::string(TAVLUME_TEST_DATA) + "/";

TJpegBytes FileBytes(const std::string& Name) {
  TMemoryStream s;
  s.LoadFromFile(kData + Name);
  return s.Bytes();
}

// How a test picture is encoded: sampling factors of the first component (the others 1x1),
// and what else libjpeg is asked for.
struct TEncoding {
  int H = 2, V = 2;
  bool Progressive = false;
  int RestartRows = 0;
  bool RgbComponents = false;
  int DensityUnit = 0;  // 0 none, 1 dots per inch, 2 dots per cm
  int XDensity = 1, YDensity = 1;
};

// A noisy gradient of an odd size, so the edges of the MCUs and the chroma upsampling's
// last columns and rows are decoded, not only whole blocks.
TJpegBytes Encode(const TEncoding& E, int Width = 203, int Height = 77) {
  std::vector<JSAMPLE> rgb(static_cast<std::size_t>(Width) * Height * 3);
  std::mt19937 random(7);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int base = c == 0 ? x * 255 / Width : c == 1 ? y * 255 / Height : (x + y) % 256;
        rgb[(static_cast<std::size_t>(y) * Width + x) * 3 + c] =
            static_cast<JSAMPLE>(std::clamp(base + static_cast<int>(random() % 41) - 20, 0, 255));
      }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (E.RgbComponents) jpeg_set_colorspace(&info, JCS_RGB);
  jpeg_set_quality(&info, 85, TRUE);
  info.comp_info[0].h_samp_factor = E.H;
  info.comp_info[0].v_samp_factor = E.V;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (E.Progressive) jpeg_simple_progression(&info);
  info.restart_in_rows = E.RestartRows;
  info.density_unit = static_cast<UINT8>(E.DensityUnit);
  info.X_density = static_cast<UINT16>(E.XDensity);
  info.Y_density = static_cast<UINT16>(E.YDensity);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * Width * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  TJpegBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// A picture as a load left it, with the damage the thread's watch kept and the progress
// reported.
struct TDecoded {
  TDibGraphic Picture;
  std::string Damage;
  std::vector<int> Progress;
  bool Decoded = false;
  std::int64_t PositionAfter = 0;
};

// Decodes Bytes placed at Offset in a stream, with the library (JPEG_ACCURATE, as the JPEG
// codec loads) or with the row decoder.
void Decode(const TJpegBytes& Bytes, bool Library, TDecoded& Result, std::size_t Offset = 0) {
  TJpegBytes placed(Offset, 0x55);
  placed.insert(placed.end(), Bytes.begin(), Bytes.end());
  TMemoryStream stream(placed);
  stream.SetPosition(static_cast<std::int64_t>(Offset));
  TJpegDamageWatch watch;
  const TQuorrantProgressEvent progress = [&](TObject*, std::uint8_t Percent) { Result.Progress.push_back(Percent); };
  if (Library) {
    LoadWithFreeImage(stream, FIF_JPEG, 1, JPEG_ACCURATE, Result.Picture, progress);
    Result.Decoded = true;
  } else {
    Result.Decoded = DecodeJpegRows(stream, Result.Picture, progress);
  }
  Result.Damage = watch.Reason();
  Result.PositionAfter = stream.Position();
}

void ExpectSameAsLibrary(const TJpegBytes& Bytes, const std::string& Name, std::size_t Offset = 0) {
  SCOPED_TRACE(Name);
  TDecoded library, rows;
  Decode(Bytes, true, library, Offset);
  Decode(Bytes, false, rows, Offset);
  ASSERT_TRUE(rows.Decoded);
  const TDibGraphic& a = library.Picture;
  const TDibGraphic& b = rows.Picture;
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  ASSERT_EQ(a.ImageFormat(), TImageFormat::ifTrueColor);
  ASSERT_EQ(b.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(a.XDotsPerInch(), b.XDotsPerInch());
  EXPECT_EQ(a.YDotsPerInch(), b.YDotsPerInch());
  const std::size_t bytes = static_cast<std::size_t>(a.ScanLineSize()) * a.GetHeight();
  EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), bytes), 0) << "the pixels differ";
  EXPECT_EQ(library.Damage, rows.Damage);
  EXPECT_EQ(library.Progress, rows.Progress);
  EXPECT_EQ(library.PositionAfter, rows.PositionAfter);
}

TEST(JpegRowDecoder, PixelsResolutionAndDamageAreTheLibrarys) {
  const struct {
    const char* Name;
    TEncoding Encoding;
  } made[] = {
      {"4:2:0", {}},
      {"4:2:2", {.H = 2, .V = 1}},
      {"4:4:0", {.H = 1, .V = 2}},
      {"4:4:4", {.H = 1, .V = 1}},
      {"4:1:1", {.H = 4, .V = 1}},
      {"progressive", {.Progressive = true}},
      {"restart markers", {.H = 2, .V = 1, .RestartRows = 1}},
      {"RGB components", {.H = 1, .V = 1, .RgbComponents = true}},
      {"300 dpi", {.DensityUnit = 1, .XDensity = 300, .YDensity = 300}},
      {"72 x 96 dpi", {.DensityUnit = 1, .XDensity = 72, .YDensity = 96}},
      {"118 dots per cm", {.DensityUnit = 2, .XDensity = 118, .YDensity = 118}},
      {"aspect ratio only", {.DensityUnit = 0, .XDensity = 2, .YDensity = 1}},
  };
  for (const auto& [name, encoding] : made) ExpectSameAsLibrary(Encode(encoding), name);

  // Real files: a camera's (Exif, 4:2:2), one with IPTC, arithmetic coding, RGB-coded
  // components at 4:2:0, a progressive file cut short.
  for (const char* file : {"jpeg/NIKON-D100.JPG", "jpeg/iptc-exif.jpg", "jpeg/testimgari.jpg",
                           "jpeg/testimgari-rgb420.jpg", "jpeg/video-001.progressive.truncated.jpeg"})
    ExpectSameAsLibrary(FileBytes(file), file);

  // Damage as the batch meets it, and a picture embedded at an offset of its stream.
  const TJpegBytes photo = FileBytes("jpeg/NIKON-D100.JPG");
  ExpectSameAsLibrary(testing_support::CutShort(photo), "cut short");
  ExpectSameAsLibrary(testing_support::WithMarkerInScan(photo), "marker in the scan");
  ExpectSameAsLibrary(testing_support::WithExtraneousBytes(photo), "extraneous bytes");
  ExpectSameAsLibrary(testing_support::CutShort(Encode({.Progressive = true})), "progressive, cut short");
  ExpectSameAsLibrary(photo, "at an offset", 1000);
}

// A cut-short photo behind a camera's harmless warning is still named damaged: every
// warning is looked at, not only a file's first.
TEST(JpegRowDecoder, DamageBehindExtraneousBytesIsNamed) {
  TDecoded rows;
  Decode(testing_support::CutShort(testing_support::WithExtraneousBytes(FileBytes("jpeg/NIKON-D100.JPG"))), false,
         rows);
  ASSERT_TRUE(rows.Decoded);
  EXPECT_EQ(rows.Damage, kJpegEndedEarly);
}

// What it leaves to the library: grey, CMYK, 12-bit, not a JPEG, nothing at all, and a
// header that stops libjpeg. The stream is where it was and no warning is kept.
TEST(JpegRowDecoder, LeavesOtherFilesToTheLibrary) {
  TJpegBytes brokenHeader = Encode({});
  brokenHeader.resize(testing_support::SegmentOffset(brokenHeader, 0xC0) + 6);
  const struct {
    const char* Name;
    TJpegBytes Bytes;
  } cases[] = {
      {"grey", FileBytes("jpeg/video-005.gray.jpeg")},
      {"CMYK", FileBytes("jpeg/video-001.cmyk.jpeg")},
      {"12-bit", FileBytes("jpeg/testimgari-12bit.jpg")},
      {"text", FileBytes("jpeg/plain-text.jpg")},
      {"empty", {}},
      {"header cut short", brokenHeader},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TDecoded rows;
    Decode(bytes, false, rows, 10);
    EXPECT_FALSE(rows.Decoded);
    EXPECT_EQ(rows.PositionAfter, 10);
    EXPECT_EQ(rows.Damage, "");
    EXPECT_TRUE(rows.Progress.empty());
  }
}

// The JPEG codec takes this way for colour photos and the library's for the rest, and
// both load as before.
TEST(JpegRowDecoder, TheCodecLoadsEveryKindOfJpeg) {
  for (const char* file : {"jpeg/NIKON-D100.JPG", "jpeg/video-005.gray.jpeg", "jpeg/video-001.cmyk.jpeg"}) {
    SCOPED_TRACE(file);
    TJpegGraphic codec;
    codec.LoadFromFile(kData + file);
    TDecoded library;
    Decode(FileBytes(file), true, library);
    ASSERT_EQ(codec.GetWidth(), library.Picture.GetWidth());
    ASSERT_EQ(codec.GetHeight(), library.Picture.GetHeight());
    ASSERT_EQ(codec.ImageFormat(), library.Picture.ImageFormat());
    EXPECT_EQ(std::memcmp(codec.Bits(), library.Picture.Bits(),
                          static_cast<std::size_t>(codec.ScanLineSize()) * codec.GetHeight()),
              0);
  }
}

}  // namespace
}  // namespace tav
