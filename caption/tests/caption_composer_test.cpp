#include "caption/caption_composer.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <string>

#include "caption/caption_renderer.h"
#include "caption/tests/caption_test_support.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_caption::Job;
using testing_caption::WhitePicture;
using testing_support::ExpectSameColours;

constexpr std::time_t kNow = 1781234567;

// A Windows-style caption: Tahoma 12 pt, one paragraph per line, with the alignment
// control word given.
std::string Caption(const std::string& Alignment, const std::vector<std::string>& Lines,
                    const std::string& LastParagraph = "") {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
                    "{\\colortbl ;\\red0\\green0\\blue0;}\\pard" + Alignment + "\\f0\\fs24 ";
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i + 1 == Lines.size()) rtf += LastParagraph;
    rtf += Lines[i] + "\\par\n";
  }
  return rtf + "}";
}

TEST(CaptionFont, TahomaIsTheRealFont) {
  TCaptionComposer composer;  // registers the fonts
  EXPECT_EQ(QFontInfo(TCaptionRenderer::DefaultFont()).family(), QString("Tahoma"))
      << "the caption font files are missing from the fonts folder beside the test";
}

TEST(CaptionHeight, MeasuredFromTheLayoutWhateverTheAlignment) {
  TCaptionComposer composer;
  int byLines[4] = {};
  for (int lines = 1; lines <= 3; ++lines) {
    const std::vector<std::string> text(static_cast<std::size_t>(lines), "Harbour at dawn");
    const int left = composer.CaptionHeight(Job(Caption("\\ql", text), 2000, 1000), kNow);
    EXPECT_EQ(composer.CaptionHeight(Job(Caption("\\qc", text), 2000, 1000), kNow), left) << lines;
    EXPECT_EQ(composer.CaptionHeight(Job(Caption("\\qr", text), 2000, 1000), kNow), left) << lines;
    byLines[lines] = left;
  }
  // Tahoma 12 pt is 16 px; its lines are about 19 px apart.
  EXPECT_GE(byLines[1], 16);
  EXPECT_LE(byLines[1], 22);
  EXPECT_EQ(byLines[2] - byLines[1], byLines[3] - byLines[2]);
  EXPECT_NEAR(byLines[2] - byLines[1], byLines[1], 1);

  // An empty caption is one empty line of the default font.
  const int empty = composer.CaptionHeight(Job("", 300, 1000), kNow);
  EXPECT_GE(empty, 10);
  EXPECT_LE(empty, 16);
  // Space after the last paragraph belongs to the caption.
  const int spaced = composer.CaptionHeight(Job(Caption("", {"A"}, "\\sa300"), 300, 1000), kNow);
  EXPECT_EQ(spaced, byLines[1] + 20);
  // A caption taller than the picture takes the picture's height.
  EXPECT_EQ(composer.CaptionHeight(Job(Caption("", {"A", "B", "C"}), 300, 30), kNow), 30);
  // A long line wraps at the picture's width.
  EXPECT_GT(composer.CaptionHeight(Job(Caption("", {std::string(60, 'W')}), 100, 1000), kNow), 2 * byLines[1]);
}

TEST(CaptionHeight, TheHeightFieldIsANumberOrZeroForMeasured) {
  TCaptionComposer composer;
  const std::string caption = Caption("", {"Harbour"});
  const int measured = composer.CaptionHeight(Job(caption, 300, 100), kNow);
  const struct {
    const char* Text;
    int Height;  // -1: refused
  } cases[] = {{"0", measured}, {"00", 0}, {"+0", 0}, {"40", 40}, {" 40", 40}, {"$10", 16},
               {"abc", -1},     {"", -1},  {"40abc", -1}, {"-5", -1}};
  for (const auto& c : cases) {
    TDibGraphic picture, original;
    WhitePicture(picture, 300, 100);
    original.Assign(&picture);
    composer.ResetPlacement(100);
    if (c.Height < 0) {
      EXPECT_THROW(composer.DrawCaption(picture, Job(caption, 300, 100, c.Text), kNow), EConvertError) << c.Text;
      ExpectSameColours(original, picture);
      continue;
    }
    composer.DrawCaption(picture, Job(caption, 300, 100, c.Text), kNow);
    EXPECT_EQ(picture.GetHeight(), 100 + c.Height) << c.Text;
  }
  try {
    composer.CaptionHeight(Job(caption, 300, 100, "abc"), kNow);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

// What the caption band holds: how many pixels are dark, and whether any has the key or
// the measuring colour or is black in the top row or left column.
struct TBandSurvey {
  int Dark = 0;
  bool KeyOrSentinel = false;
  bool OutlineLeft = false;
};

TBandSurvey Survey(const TDibGraphic& Picture, int Top, int Rows) {
  TBandSurvey s;
  const TRgb key = ColorRefToRgb(kCaptionKeyColor), sentinel = ColorRefToRgb(kSentinelColor);
  for (int y = Top; y < Top + Rows; ++y)
    for (int x = 0; x < Picture.GetWidth(); ++x) {
      const TRgb c = Picture.GetRGB(x, y);
      if (c.Red + c.Green + c.Blue < 3 * 128) ++s.Dark;
      if (c == key || c == sentinel) s.KeyOrSentinel = true;
      if ((y == Top || x == 0) && c == MakeRgb(0, 0, 0)) s.OutlineLeft = true;
    }
  return s;
}

TEST(CaptionDrawing, TextIsDrawnAntialiasedWithoutOutlineOrMeasuringLine) {
  TCaptionComposer composer;
  TDibGraphic picture;
  WhitePicture(picture, 240, 60);
  composer.ResetPlacement(60);
  // A fixed height far below the text: the measuring line would show there.
  composer.DrawCaption(picture, Job(Caption("\\qc", {"Harbour at dawn"}), 240, 60, "50"), kNow);
  ASSERT_EQ(picture.GetHeight(), 110);
  const TBandSurvey band = Survey(picture, 60, 50);
  EXPECT_GT(band.Dark, 100);
  EXPECT_FALSE(band.KeyOrSentinel);
  EXPECT_FALSE(band.OutlineLeft);
  int greys = 0;  // antialiased edges
  for (int y = 60; y < 110; ++y)
    for (int x = 0; x < 240; ++x) {
      const TRgb c = picture.GetRGB(x, y);
      if (c.Red > 40 && c.Red < 215) ++greys;
    }
  EXPECT_GT(greys, 20);
  EXPECT_EQ(Survey(picture, 0, 60).Dark, 0) << "the photo is untouched";

  // The same caption twice gives the same pixels.
  TDibGraphic again;
  WhitePicture(again, 240, 60);
  composer.ResetPlacement(60);
  composer.DrawCaption(again, Job(Caption("\\qc", {"Harbour at dawn"}), 240, 60, "50"), kNow);
  EXPECT_EQ(0, std::memcmp(again.Bits(), picture.Bits(), static_cast<std::size_t>(picture.ScanLineSize()) * 110));
}

TEST(CaptionDrawing, InsideCaptionsOnPalettePicturesAndTheKeyColour) {
  TCaptionComposer composer;
  TDibGraphic picture;
  picture.NewImage(200, 40, TImageFormat::ifColor256, nullptr, 0, 0);  // the fixed 256-colour palette
  picture.Fill(MakeRgb(255, 255, 255));
  composer.ResetPlacement(40);
  TCaptionJob job = Job(Caption("", {"Harbour"}), 200, 40);
  job.Place = "InSide";
  job.VPlace = "Top";
  composer.DrawCaption(picture, job, kNow);
  EXPECT_EQ(picture.GetHeight(), 40);
  EXPECT_EQ(picture.ImageFormat(), TImageFormat::ifColor256);
  EXPECT_GT(Survey(picture, 0, 20).Dark, 20);
  EXPECT_EQ(composer.Offsets.DestYTop, composer.CaptionHeight(job, kNow));

  // Text in exactly the key colour does not show.
  TDibGraphic white;
  WhitePicture(white, 200, 40);
  composer.ResetPlacement(40);
  job.CaptionRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red120\\green52\\blue66;}"
                   "\\f0\\fs48\\cf1\\highlight1 Harbour\\par}";
  composer.DrawCaption(white, job, kNow);
  EXPECT_EQ(Survey(white, 0, 40).Dark, 0);
}

TEST(CaptionDrawing, AnEmptyPictureIsLeftAloneWhateverTheJob) {
  TCaptionComposer composer;
  TDibGraphic empty;
  composer.DrawCaption(empty, Job("x", 10, 10, "abc"), kNow);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace tav
