/*
 * Checks the row converters that turn RGB, RGBA and 16-bit RGBA samples into BGR bytes, laying
 * partly transparent pixels over a background colour.
 */
#include "imaging/sample_rows.h"

#include <gtest/gtest.h>

#include <array>

namespace tav {
namespace {

TEST(SampleRows, RgbAndOpaqueRgbaBecomeBgr) {
  const std::array<std::uint8_t, 6> rgb{10, 20, 30, 40, 50, 60};
  const std::array<std::uint8_t, 8> rgba{10, 20, 30, 255, 40, 50, 60, 255};
  std::array<std::uint8_t, 6> a{}, b{};
  RgbRowToBgr(rgb.data(), a.data(), 2);
  // At alpha 255 the background, here (1, 2, 3), leaves no trace.
  RgbaRowToBgr(rgba.data(), b.data(), 2, MakeRgb(1, 2, 3));
  const std::array<std::uint8_t, 6> expected{30, 20, 10, 60, 50, 40};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

TEST(SampleRows, AlphaIsLaidOverTheBackground) {
  struct Case {
    std::uint8_t Value, Alpha, Background, Expected;
  };
  // Results fit value * alpha + background * (255 - alpha) over 255: 255 at alpha 128 over 0 gives
  // 128, and 0 at alpha 128 over 255 gives 127.
  for (const Case& c : {Case{200, 0, 17, 17}, Case{255, 128, 0, 128}, Case{0, 128, 255, 127}, Case{100, 255, 0, 100}}) {
    const std::array<std::uint8_t, 4> rgba{c.Value, c.Value, c.Value, c.Alpha};
    std::array<std::uint8_t, 3> bgr{};
    RgbaRowToBgr(rgba.data(), bgr.data(), 1, MakeRgb(c.Background, c.Background, c.Background));
    EXPECT_EQ(bgr[0], c.Expected) << int(c.Value) << " at alpha " << int(c.Alpha);
  }
}

TEST(SampleRows, DeepSamplesKeepTheirHighByte) {
  // Each 16-bit sample keeps its high byte, so 0x80FF -> 0x80 and 0x00FF -> 0x00; a zero alpha
  // gives the background in BGR order.
  const std::array<std::uint16_t, 4> rgba{0xFFFF, 0x80FF, 0x00FF, 0xFFFF};
  std::array<std::uint8_t, 3> bgr{};
  Rgb16RowToBgr(rgba.data(), 4, bgr.data(), 1, MakeRgb(0, 0, 0));
  EXPECT_EQ(bgr, (std::array<std::uint8_t, 3>{0x00, 0x80, 0xFF}));
  const std::array<std::uint16_t, 4> transparent{0xFFFF, 0xFFFF, 0xFFFF, 0x0000};
  Rgb16RowToBgr(transparent.data(), 4, bgr.data(), 1, MakeRgb(7, 8, 9));
  EXPECT_EQ(bgr, (std::array<std::uint8_t, 3>{9, 8, 7}));
}

}  // namespace
}  // namespace tav
