// Captions sized to the picture, and bold that stays bold at every size: judged from the
// layout's line breaks and from the pixels of the captioned picture.
#include "caption/caption_scaling.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextLayout>

#include <cstring>
#include <string>
#include <vector>

#include "caption/caption_composer.h"
#include "caption/caption_renderer.h"
#include "caption/tests/caption_test_support.h"

namespace tav {
namespace {

using testing_caption::Job;
using testing_caption::WhitePicture;

constexpr std::time_t kNow = 1781234567;

// Three paragraphs designed for a picture 1000 pixels wide: a bold title that wraps, an
// indented paragraph with space before and a tab, and a right-to-left one.
const char* const kDesigned =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
    "\\pard\\qc\\f0\\fs72\\b Harbour at dawn, the fishing boats coming home through the mist\\b0\\par"
    "\\pard\\li600\\ri300\\fi-200\\sb240\\sa120\\fs44 Taken\\tab from the old lighthouse on the north pier "
    "while the town was still asleep\\par"
    "\\pard\\rtlpar\\qr\\fs40 \\u1513?\\u1500?\\u1493?\\u1501? \\u1506?\\u1500?\\u1497?\\u1499?\\u1501? "
    "and a few words more, enough to wrap onto a second line of its own at any width of the picture\\par}";

// Each line of the laid-out caption as the text it holds.
std::vector<std::string> LineTexts(const QTextDocument& Document) {
  std::vector<std::string> lines;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      lines.push_back(block.text().mid(line.textStart(), line.textLength()).toStdString());
    }
  return lines;
}

// Picture made a white picture of the job's size with the caption under it.
void Captioned(TCaptionComposer& Composer, const TCaptionJob& Job, TDibGraphic& Picture) {
  WhitePicture(Picture, Job.TheWidth, Job.TheHeight);
  Composer.ResetPlacement(Job.TheHeight);
  Composer.DrawCaption(Picture, Job, kNow);
}

// The rows the outside caption adds.
int BandRows(TCaptionComposer& Composer, const TCaptionJob& Job) {
  TDibGraphic picture;
  Captioned(Composer, Job, picture);
  return picture.GetHeight() - Job.TheHeight;
}

// The grey (0..255) of the caption band's pixel (X, Y), averaged over Cell x Cell pixels.
double BandGrey(const TDibGraphic& Picture, int Top, int X, int Y, int Cell) {
  double sum = 0;
  for (int y = Y * Cell; y < (Y + 1) * Cell; ++y)
    for (int x = X * Cell; x < (X + 1) * Cell; ++x) {
      const TRgb c = Picture.GetRGB(x, Top + y);
      sum += (c.Red + c.Green + c.Blue) / 3.0;
    }
  return sum / (Cell * Cell);
}

TEST(ScaledCaption, SameLineBreaksAndBandsFiveTimesAsHighOnAPictureFiveTimesAsWide) {
  TCaptionComposer composer;  // registers the fonts
  TCaptionRenderer small, large, asWritten;
  small.Load(kDesigned, 800, 1000);
  large.Load(kDesigned, 4000, 1000);
  asWritten.Load(kDesigned, 1000, 1000);
  const std::vector<std::string> lines = LineTexts(small.Document());
  EXPECT_EQ(LineTexts(large.Document()), lines);
  EXPECT_EQ(LineTexts(asWritten.Document()), lines);
  ASSERT_GE(lines.size(), 7u) << "the design must wrap, or line breaks prove nothing";
  const int captionLines = static_cast<int>(lines.size()) - 1;  // without the measuring line

  TCaptionJob job = Job(kDesigned, 800, 600);
  job.DesignWidth = 1000;
  TDibGraphic smallPicture, largePicture;
  Captioned(composer, job, smallPicture);
  job.TheWidth = 4000;
  job.TheHeight = 3000;
  Captioned(composer, job, largePicture);
  const int smallBand = smallPicture.GetHeight() - 600, largeBand = largePicture.GetHeight() - 3000;
  EXPECT_GT(smallBand, 100);
  EXPECT_NEAR(largeBand, 5 * smallBand, captionLines) << smallBand << " and " << largeBand;

  // The large band, averaged over 5 x 5 pixels, is the small one: the same words at the
  // same places.
  double difference = 0, ink = 0;
  for (int y = 0; y < std::min(smallBand, largeBand / 5); ++y)
    for (int x = 0; x < 800; ++x) {
      const double grey = BandGrey(smallPicture, 600, x, y, 1);
      difference += std::abs(grey - BandGrey(largePicture, 3000, x, y, 5));
      ink += 255 - grey;
    }
  EXPECT_LT(difference, 0.2 * ink) << difference / ink;
}

// How many pixels of the caption band are dark and how many are edge greys.
std::pair<int, int> DarkAndEdge(const TDibGraphic& Picture, int Top) {
  std::pair<int, int> counts;
  for (int y = Top; y < Picture.GetHeight(); ++y)
    for (int x = 0; x < Picture.GetWidth(); ++x) {
      const double grey = BandGrey(Picture, 0, x, y, 1);
      if (grey < 128) ++counts.first;
      if (grey > 40 && grey < 215) ++counts.second;
    }
  return counts;
}

TEST(ScaledCaption, TextIsDrawnAtItsFinalSizeNotEnlarged) {
  TCaptionComposer composer;
  const auto caption = [](int HalfPoints) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs" + std::to_string(HalfPoints) + " Harbour at dawn\\par}";
  };
  TCaptionJob job = Job(caption(24), 1000, 200);
  job.DesignWidth = 250;  // 12 points four times as large
  TDibGraphic scaled, written;
  Captioned(composer, job, scaled);
  TCaptionJob unscaled = Job(caption(96), 1000, 200);
  unscaled.DesignWidth = 1000;  // 48 points, unhinted as well
  Captioned(composer, unscaled, written);
  const auto [scaledDark, scaledEdge] = DarkAndEdge(scaled, 200);
  const auto [writtenDark, writtenEdge] = DarkAndEdge(written, 200);
  EXPECT_NEAR(scaledDark, writtenDark, 0.1 * writtenDark);
  // An enlarged 12-point bitmap would have edges four pixels wide.
  EXPECT_LT(scaledEdge, 1.5 * writtenEdge);
}

TEST(ScaledCaption, AGivenHeightIsScaledAndZeroDesignWidthChangesNothing) {
  TCaptionComposer composer;
  const struct {
    int Width, DesignWidth;
    const char* Height;
    int Rows;  // -1: as measured without scaling
  } cases[] = {
      {800, 1000, "40", 32}, {4000, 1000, "40", 160}, {1000, 1000, "40", 40}, {333, 1000, "40", 13},
      {800, 0, "40", 40},    {800, 1000, "00", 0},    {800, 0, "0", -1},
  };
  const int unscaled = BandRows(composer, Job(kDesigned, 800, 600));
  for (const auto& c : cases) {
    TCaptionJob job = Job(kDesigned, c.Width, 600, c.Height);
    job.DesignWidth = c.DesignWidth;
    EXPECT_EQ(BandRows(composer, job), c.Rows < 0 ? unscaled : c.Rows) << c.Width << "/" << c.DesignWidth;
  }

  // A scaled caption does not leave its sizes or metrics behind for the next one.
  TCaptionJob scaled = Job(kDesigned, 800, 600);
  scaled.DesignWidth = 100;
  EXPECT_GT(BandRows(composer, scaled), unscaled);
  TDibGraphic first, second;
  WhitePicture(first, 800, 60);
  WhitePicture(second, 800, 60);
  TCaptionComposer fresh;
  fresh.ResetPlacement(60);
  fresh.DrawCaption(first, Job(kDesigned, 800, 60), kNow);
  composer.ResetPlacement(60);
  composer.DrawCaption(second, Job(kDesigned, 800, 60), kNow);
  ASSERT_EQ(first.GetHeight(), second.GetHeight());
  EXPECT_EQ(0, std::memcmp(first.Bits(), second.Bits(), static_cast<std::size_t>(first.ScanLineSize()) * first.GetHeight()));
}

TEST(ScaledCaption, PicturesFarNarrowerOrWiderThanTheDesignAreCaptioned) {
  TCaptionComposer composer;
  for (const auto& [width, design] : {std::pair{1, 1000}, {40, 1000}, {3000, 1}, {640, 100000}}) {
    TCaptionJob job = Job(kDesigned, width, 50);
    job.DesignWidth = design;
    const int rows = BandRows(composer, job);
    EXPECT_GE(rows, 0) << width << "/" << design;
    EXPECT_LE(rows, 50) << width << "/" << design;
  }
}

// The ink of the caption band: the sum of (255 - grey) over its pixels.
double BandInk(TCaptionComposer& Composer, const TCaptionJob& Job) {
  TDibGraphic picture;
  WhitePicture(picture, Job.TheWidth, Job.TheHeight);
  Composer.ResetPlacement(Job.TheHeight);
  Composer.DrawCaption(picture, Job, kNow);
  double ink = 0;
  for (int y = Job.TheHeight; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x) {
      const TRgb c = picture.GetRGB(x, y);
      ink += 255 - (c.Red + c.Green + c.Blue) / 3.0;
    }
  return ink;
}

struct BoldCase {
  double Points;
  const char* Text;  // RTF text of the word
  int DesignWidth;   // 0: not scaled
};

class BoldInk : public testing::TestWithParam<BoldCase> {};

TEST_P(BoldInk, ABoldWordHasAtLeastAFifthMoreInkThanTheSameWordRegular) {
  const BoldCase& c = GetParam();
  TCaptionComposer composer;
  const auto job = [&](const char* Weight) {
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}\\pard\\f0\\fs" +
                            std::to_string(static_cast<int>(c.Points * 2)) + Weight + " " + c.Text + "\\par}";
    TCaptionJob j = Job(rtf, 2000, 400);
    j.DesignWidth = c.DesignWidth;
    return j;
  };
  const double regular = BandInk(composer, job("")), bold = BandInk(composer, job("\\b"));
  ASSERT_GT(regular, 0);
  EXPECT_GE(bold / regular, 1.2) << c.Points << " pt: " << bold / regular;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BoldInk,
    testing::Values(BoldCase{8, "Harbour", 0}, BoldCase{24, "Harbour", 0}, BoldCase{47, "Harbour", 0},
                    BoldCase{48, "Harbour", 0}, BoldCase{60, "Harbour", 0}, BoldCase{96, "Harbour", 0},
                    BoldCase{200, "Harbour", 0},
                    // Arabic is drawn from Tahoma, emboldened like Latin; right to left.
                    BoldCase{96, "\\u1605?\\u1585?\\u1581?\\u1576?\\u1575?", 0},
                    // 12 pt designed for 200 pixels is 120 pt on 2000.
                    BoldCase{12, "Harbour", 200}));

}  // namespace
}  // namespace tav
