/*
 * Checks the pictures TDibGraphic builds with NewImage in each of its six formats. It tests the
 * BITMAPINFO header and colour table, the bottom-up row layout, pixel packing through SetPixelProc
 * and GetPixelFunc, and palette access. Further cases cover Fill, refused sizes, Clear, moving a
 * picture with TPictureLoan and resolution conversion. The fixed palettes, format and bit-count
 * mapping and the byte order of TRgb are checked as well. Each test builds its own graphic, so
 * nothing is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/dib_graphic.h"
#include "imaging/palettes.h"

namespace tav {
namespace {

// The format under test, its bits per pixel, its colour count, and the text ImageFormatName must
// return for it.
struct FormatCase {
  TImageFormat Format;
  int BitCount;
  int ClrUsed;
  const char* Name;
};

class DibFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(DibFormats, HeaderDescribesThePictureExactly) {
  const FormatCase& c = GetParam();
  TDibGraphic dib;
  dib.NewImage(13, 5, c.Format, nullptr, 0, 0);
  const TBitmapInfoHeader& h = dib.BitmapInfo().BmpHeader;
  // Bits per row rounded up to whole 32-bit words, then in bytes. 13 pixels at 4 bits is 52 bits,
  // (52 + 31) / 32 = 2 words, so 8 bytes; at 24 bits, 312 bits gives 10 words, so 40 bytes.
  const int rowSize = static_cast<int>(((13 * c.BitCount + 31) / 32) * 4);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 13);
  EXPECT_EQ(h.biHeight, 5);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, c.BitCount);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, static_cast<std::uint32_t>(rowSize * 5));
  // 3780 pixels per metre is the 96 dots per inch used when 0 is given.
  EXPECT_EQ(h.biXPelsPerMeter, 3780);
  EXPECT_EQ(h.biYPelsPerMeter, 3780);
  EXPECT_EQ(h.biClrUsed, static_cast<std::uint32_t>(c.ClrUsed));
  EXPECT_EQ(h.biClrImportant, 0u);
  EXPECT_EQ(dib.ScanLineSize(), rowSize);
  EXPECT_EQ(ImageFormatName(c.Format), c.Name);
  EXPECT_EQ(dib.Palette().palNumEntries, c.ClrUsed);
  // The colour table mirrors the palette in blue-green-red order, the rest is zero.
  for (int i = 0; i < 256; ++i) {
    const TRgbQuad q = dib.BitmapInfo().Palette[i];
    if (i < c.ClrUsed) {
      const TPaletteEntry& e = dib.Palette().palPalEntry[i];
      EXPECT_EQ(q, (TRgbQuad{e.peBlue, e.peGreen, e.peRed, 0})) << i;
    } else {
      EXPECT_EQ(q, TRgbQuad{}) << i;
    }
  }
}

TEST_P(DibFormats, RowsAreBottomUpAndPixelsPackedMostSignificantFirst) {
  const FormatCase& c = GetParam();
  TDibGraphic dib;
  dib.NewImage(9, 3, c.Format, nullptr, 0, 0);
  // Zeroing first lets the byte checks below see only the one pixel written.
  std::memset(dib.Bits(), 0, dib.BitmapInfo().BmpHeader.biSizeImage);
  // Row 0 is the top of the picture but the last row in memory.
  EXPECT_EQ(dib.ScanLine(0), dib.Bits() + 2 * dib.ScanLineSize());
  EXPECT_EQ(dib.ScanLine(2), dib.Bits());

  const int value = c.Format == TImageFormat::ifTrueColor ? 0x123456 : 1;
  dib.SetPixelProc()(dib.ScanLine(0), 1, value);
  const std::uint8_t* top = dib.Bits() + 2 * dib.ScanLineSize();
  // Pixel 1 is the second pixel from the most significant end: bit 6 (0x40) at 1 bit, the low
  // nibble of byte 0 at 4 bits, byte 1 at 8 bits, and bytes 3 to 5 in blue, green, red order at 24
  // bits.
  switch (c.BitCount) {
    case 1: EXPECT_EQ(top[0], 0x40); break;
    case 4: EXPECT_EQ(top[0], 0x01); break;
    case 8: EXPECT_EQ(top[1], 0x01); break;
    case 24:
      EXPECT_EQ(top[3], 0x56);  // blue
      EXPECT_EQ(top[4], 0x34);  // green
      EXPECT_EQ(top[5], 0x12);  // red
      break;
  }
  // Neighbours sharing the byte are untouched; writing 0 clears only that pixel.
  dib.SetPixelProc()(dib.ScanLine(0), 0, value);
  dib.SetPixelProc()(dib.ScanLine(0), 1, 0);
  EXPECT_EQ(dib.GetPixelFunc()(dib.ScanLine(0), 0), value);
  EXPECT_EQ(dib.GetPixelFunc()(dib.ScanLine(0), 1), 0);
  EXPECT_EQ(dib.GetPixelFunc()(dib.ScanLine(1), 0), 0);
}

TEST_P(DibFormats, PaletteAccessOnlyWithAPalette) {
  const FormatCase& c = GetParam();
  TDibGraphic dib;
  dib.NewImage(4, 4, c.Format, nullptr, 0, 0);
  // A true-colour picture has no palette handle or converter, and index reads and writes throw.
  if (c.Format == TImageFormat::ifTrueColor) {
    EXPECT_EQ(dib.PaletteHandle(), nullptr);
    EXPECT_EQ(dib.RgbToPaletteConverter(), nullptr);
    try {
      dib.GetPaletteIndex(0, 0);
      FAIL();
    } catch (const EQuorrantError& e) {
      EXPECT_STREQ(e.what(), "The image does not have a palette");
    }
    EXPECT_THROW(dib.SetPaletteIndex(0, 0, 1), EQuorrantError);
  } else {
    ASSERT_NE(dib.PaletteHandle(), nullptr);
    EXPECT_EQ(dib.PaletteHandle()->palNumEntries, c.ClrUsed);
    dib.SetPaletteIndex(3, 2, 1);
    EXPECT_EQ(dib.GetPaletteIndex(3, 2), 1);
    const TPaletteEntry& e = dib.Palette().palPalEntry[1];
    EXPECT_EQ(dib.GetRGB(3, 2), MakeRgb(e.peRed, e.peGreen, e.peBlue));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Six, DibFormats,
    testing::Values(FormatCase{TImageFormat::ifBlackWhite, 1, 2, "Black and white"},
                    FormatCase{TImageFormat::ifGray16, 4, 16, "16 shades of gray"},
                    FormatCase{TImageFormat::ifGray256, 8, 256, "256 shades of gray"},
                    FormatCase{TImageFormat::ifColor16, 4, 16, "16 color"},
                    FormatCase{TImageFormat::ifColor256, 8, 256, "256 color"},
                    FormatCase{TImageFormat::ifTrueColor, 24, 0, "True color"}));

// Three 1-bit pixels use 3 bits, padded to a 4-byte row, so 8 bytes for two rows. The top row is
// the second in memory, at Bits()[4]. White is entry 1, stored in the most significant bit: 0x80.
TEST(DibGraphic, BlackWhiteWhiteSetsTheTopRowsFirstBit) {
  TDibGraphic dib;
  dib.NewImage(3, 2, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  EXPECT_EQ(dib.ScanLineSize(), 4);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biSizeImage, 8u);
  EXPECT_EQ(dib.XDotsPerInch(), 96);
  std::memset(dib.Bits(), 0, 8);
  dib.SetRGB(0, 0, MakeRgb(255, 255, 255));
  EXPECT_EQ(dib.Bits()[4], 0x80);
  EXPECT_EQ(dib.GetPaletteIndex(0, 0), 1);
}

// 10 pixels x 24 bits = 240 bits, which rounds up to 8 words or 32 bytes. 300 and 72 dots per inch
// become 11811 and 2835 pixels per metre.
TEST(DibGraphic, TrueColorRowOfTenIsPaddedToThirtyTwo) {
  TDibGraphic dib;
  dib.NewImage(10, 1, TImageFormat::ifTrueColor, nullptr, 300, 72);
  EXPECT_EQ(dib.ScanLineSize(), 32);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biXPelsPerMeter, 11811);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biYPelsPerMeter, 2835);
  EXPECT_EQ(dib.XDotsPerInch(), 300);
  EXPECT_EQ(dib.YDotsPerInch(), 72);
}

TEST(DibGraphic, NewImageKeepsItsOwnPaletteWhenGivenIt) {
  TMaxLogPalette three{};
  three.palVersion = kPaletteVersion;
  three.palNumEntries = 3;
  three.palPalEntry[0] = {10, 20, 30, 0};
  three.palPalEntry[1] = {40, 50, 60, 0};
  three.palPalEntry[2] = {70, 80, 90, 0};
  TDibGraphic dib;
  dib.NewImage(1, 1, TImageFormat::ifColor16, &three, 0, 0);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biClrUsed, 3u);
  // Passing the picture's own palette back in keeps its three entries, and the colour table is
  // rebuilt in blue-green-red order: {40, 50, 60} becomes {60, 50, 40}.
  dib.NewImage(5, 5, TImageFormat::ifColor16, dib.PalettePtr(), 0, 0);
  EXPECT_EQ(dib.Palette().palNumEntries, 3);
  EXPECT_EQ(dib.Palette().palPalEntry[2], (TPaletteEntry{70, 80, 90, 0}));
  EXPECT_EQ(dib.BitmapInfo().Palette[1], (TRgbQuad{60, 50, 40, 0}));
}

TEST(DibGraphic, FillWritesTheNearestEntryEverywhere) {
  TDibGraphic dib;
  dib.Fill(MakeRgb(1, 2, 3));  // empty: nothing happens
  EXPECT_TRUE(dib.IsEmpty());

  dib.NewImage(7, 3, TImageFormat::ifGray256, nullptr, 0, 0);
  dib.Fill(MakeRgb(200, 100, 0));
  // (200-g)^2 + (100-g)^2 + g^2 is smallest at g = 100.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(dib.GetPaletteIndex(x, y), 100);

  // 250 grey is nearer white than black, so every pixel, including those in the padded last byte
  // of each 11-pixel row, reads entry 1.
  dib.NewImage(11, 2, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  dib.Fill(MakeRgb(250, 250, 250));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(dib.GetPaletteIndex(x, y), 1);

  dib.NewImage(5, 4, TImageFormat::ifTrueColor, nullptr, 0, 0);
  dib.Fill(MakeRgb(1, 2, 3));
  EXPECT_EQ(dib.GetRGB(4, 3), MakeRgb(1, 2, 3));
}

TEST(DibGraphic, RefusedSizesLeaveTheImageEmpty) {
  struct SizeCase {
    int W, H;
    TImageFormat F;
  };
  // Each size must throw EOutOfResources: width 0, a negative height, sizes whose rows or totals
  // overflow, and totals over the memory limit.
  const SizeCase cases[] = {
      {0, 10, TImageFormat::ifTrueColor},
      {10, -1, TImageFormat::ifColor256},
      {65536, 65536, TImageFormat::ifTrueColor},      // 12 GiB
      {2147483647, 1, TImageFormat::ifTrueColor},      // row size overflows 32 bits
      {40000, 9000, TImageFormat::ifTrueColor},        // just over 1 GiB
  };
  for (const SizeCase& c : cases) {
    TDibGraphic dib;
    // A 2 x 2 picture exists first, so the test shows a refused NewImage discards it rather than
    // keeping it.
    dib.NewImage(2, 2, TImageFormat::ifColor16, nullptr, 0, 0);
    EXPECT_THROW(dib.NewImage(c.W, c.H, c.F, nullptr, 0, 0), EOutOfResources) << c.W << "x" << c.H;
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.Canvas(), nullptr);
    EXPECT_EQ(dib.GetWidth(), 0);
  }
  // A long panorama within the memory limit is fine: no cap per side.
  TDibGraphic wide;
  wide.NewImage(200000, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  EXPECT_FALSE(wide.IsEmpty());
}

TEST(DibGraphic, InvalidFormatValueIsAnInternalError) {
  TDibGraphic dib;
  try {
    // 6 is outside the six formats, so NewImage treats it as an internal error and leaves the
    // graphic empty.
    dib.NewImage(2, 2, static_cast<TImageFormat>(6), nullptr, 0, 0);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Internal error: Invalid image format");
  }
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_EQ(ImageFormatName(static_cast<TImageFormat>(9)), "");
}

TEST(DibGraphic, DimensionsChangeOnlyThroughNewImage) {
  TDibGraphic dib;
  try {
    dib.SetWidth(5);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Dimensions must be change with the NewImage method");
  }
  EXPECT_THROW(dib.SetHeight(5), EQuorrantError);
}

// Clear drops the pixels and the header but keeps the format, its 16-entry palette and
// BackgroundColor for the next NewImage. The palette handle is null while there are no pixels.
TEST(DibGraphic, ClearKeepsFormatPaletteAndAttributes) {
  TDibGraphic dib;
  dib.BackgroundColor = MakeRgb(1, 2, 3);
  dib.NewImage(3, 3, TImageFormat::ifGray16, nullptr, 0, 0);
  dib.Clear();
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_EQ(dib.GetWidth(), 0);
  EXPECT_EQ(dib.BitmapInfo().BmpHeader.biSize, 0u);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifGray16);
  EXPECT_EQ(dib.Palette().palNumEntries, 16);
  EXPECT_EQ(dib.BackgroundColor, MakeRgb(1, 2, 3));
  EXPECT_EQ(dib.PaletteHandle(), nullptr);
}

// A loan moves the picture, not its pixels: the borrower reads the lender's own memory,
// and the lender has it back, unchanged, however the loan ends.
TEST(DibGraphic, APictureLoanMovesThePictureAndGivesItBack) {
  TDibGraphic lender;
  lender.BackgroundColor = MakeRgb(9, 8, 7);
  lender.NewImage(5, 3, TImageFormat::ifColor16, nullptr, 150, 75);
  lender.SetPaletteIndex(4, 2, 11);
  const std::uint8_t* bits = lender.Bits();
  TDibGraphic borrower;
  borrower.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  try {
    // The loan moves the lender's picture, attributes and background into the borrower, and the
    // borrower's own 2 x 2 picture is released. Leaving the scope, here through the throw below,
    // moves the picture back with the same pixel memory.
    TPictureLoan loan(lender, borrower);
    EXPECT_TRUE(lender.IsEmpty());
    EXPECT_EQ(borrower.Bits(), bits);
    EXPECT_EQ(borrower.GetWidth(), 5);
    EXPECT_EQ(borrower.ImageFormat(), TImageFormat::ifColor16);
    EXPECT_EQ(borrower.Palette().palNumEntries, 16);
    EXPECT_EQ(borrower.XDotsPerInch(), 150);
    EXPECT_EQ(borrower.YDotsPerInch(), 75);
    EXPECT_EQ(borrower.GetPaletteIndex(4, 2), 11);
    EXPECT_EQ(borrower.BackgroundColor, MakeRgb(9, 8, 7));
    ASSERT_NE(borrower.Canvas(), nullptr);
    EXPECT_EQ(&borrower.Canvas()->Target(), &borrower);
    throw EQuorrantError("the save failed");
  } catch (const EQuorrantError&) {
  }
  EXPECT_EQ(lender.Bits(), bits);
  EXPECT_EQ(lender.GetWidth(), 5);
  EXPECT_EQ(lender.GetHeight(), 3);
  EXPECT_EQ(lender.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(lender.GetPaletteIndex(4, 2), 11);
  EXPECT_EQ(lender.XDotsPerInch(), 150);
  ASSERT_NE(lender.Canvas(), nullptr);
  EXPECT_EQ(&lender.Canvas()->Target(), &lender);
  EXPECT_TRUE(borrower.IsEmpty());  // its own picture was let go when the loan began
}

TEST(DibGraphic, ResolutionRoundsHalvesToEven) {
  struct Case {
    std::uint16_t Dpi;
    std::int32_t Ppm;
  };
  // 96 / 0.0254 is 3779.5, which rounds to 3780; 1 dot per inch is 39.37, which rounds to 39. Each
  // value must convert back to the same dots per inch.
  for (const Case c : {Case{96, 3780}, Case{300, 11811}, Case{72, 2835}, Case{1, 39}, Case{65535, 2580118}}) {
    TDibGraphic dib;
    dib.SetXDotsPerInch(c.Dpi);
    EXPECT_EQ(dib.BitmapInfo().BmpHeader.biXPelsPerMeter, c.Ppm);
    EXPECT_EQ(dib.XDotsPerInch(), c.Dpi);
  }
  // 2834 x 0.0254 is 71.98, which rounds to 72.
  EXPECT_EQ(PelsPerMeterToDpi(2834), 72);
  EXPECT_EQ(DpiToPelsPerMeter(1.5), 59);  // 59.06
}

TEST(DibGraphic, FixedPalettes) {
  EXPECT_EQ(PaletteBlackWhite().palNumEntries, 2);
  EXPECT_EQ(PaletteBlackWhite().palPalEntry[1], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(PaletteGray16().palPalEntry[15], (TPaletteEntry{255, 255, 255, 0}));
  // Grey levels step by 17: entry 3 is 51.
  EXPECT_EQ(PaletteGray16().palPalEntry[3], (TPaletteEntry{51, 51, 51, 0}));
  EXPECT_EQ(PaletteColor16().palPalEntry[6], (TPaletteEntry{170, 85, 0, 0}));
  const TMaxLogPalette& vga = PaletteColor256();
  EXPECT_EQ(vga.palVersion, 0x0300);
  EXPECT_EQ(vga.palPalEntry[16 + 7], (TPaletteEntry{97, 97, 97, 0}));
  EXPECT_EQ(vga.palPalEntry[32], (TPaletteEntry{0, 0, 255, 0}));     // ring 1: (a,a,M)
  EXPECT_EQ(vga.palPalEntry[32 + 13], (TPaletteEntry{190, 255, 0, 0}));  // (d,M,a)
  // 32 + 24 * 8 + 23 is 247, so this check and the next one name the same entry, by its ring
  // position and by its plain index.
  EXPECT_EQ(vga.palPalEntry[32 + 24 * 8 + 23], (TPaletteEntry{44, 48, 65, 0}));  // last ring, (a,b,M)
  EXPECT_EQ(vga.palPalEntry[247], (TPaletteEntry{44, 48, 65, 0}));
  // The eight entries after 247 are black.
  EXPECT_EQ(vga.palPalEntry[248], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(vga.palPalEntry[255], (TPaletteEntry{0, 0, 0, 0}));
}

TEST(DibGraphic, FormatBitCounts) {
  EXPECT_EQ(ImageFormatFromBitCount(1), TImageFormat::ifBlackWhite);
  // Bit count 4 maps to the colour format, not the grey one; only 1, 4, 8 and 24 are accepted.
  EXPECT_EQ(ImageFormatFromBitCount(4), TImageFormat::ifColor16);
  EXPECT_EQ(ImageFormatFromBitCount(8), TImageFormat::ifColor256);
  EXPECT_EQ(ImageFormatFromBitCount(24), TImageFormat::ifTrueColor);
  for (int bits : {0, 2, 16, 32}) {
    try {
      ImageFormatFromBitCount(bits);
      FAIL() << bits;
    } catch (const EQuorrantError& e) {
      EXPECT_STREQ(e.what(), "Unsupported bit count");
    }
  }
  EXPECT_THROW(ImageFormatBitCount(static_cast<TImageFormat>(200)), EQuorrantError);
}

TEST(DibGraphic, ColorHelpers) {
  const TRgb c = MakeRgb(0x12, 0x34, 0x56);
  EXPECT_EQ(c.Value(), 0x123456u);
  // The colour reference holds the same bytes reversed, red lowest.
  EXPECT_EQ(RgbToColorRef(c), 0x563412u);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x56);  // blue first, as in a 24-bit pixel
  EXPECT_EQ(bytes[2], 0x12);
}

}  // namespace
}  // namespace tav
