#include "codecs/bundled_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>

#include "platform/paths.h"

namespace tav {
namespace {

// Each face is drawn from the bundled file, also where the machine has another version of
// the family (Debian's fonts-liberation, Liberation 1, beside our Liberation 2).
TEST(BundledFonts, EveryFaceIsDrawnFromTheBundledFile) {
  ASSERT_EQ(RegisterBundledFonts(), "") << "the fonts folder beside the test is incomplete";
  for (const TBundledFontFile& file : BundledFontFiles()) {
    const QRawFont bundled(QString::fromStdString(ProgramFolder() + "/fonts/" + file.Name), 12);
    ASSERT_TRUE(bundled.isValid()) << file.Name;
    QFont font(QString::fromLatin1(file.Family));
    font.setWeight(static_cast<QFont::Weight>(bundled.weight()));
    font.setStyle(bundled.style());
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.styleName(), bundled.styleName()) << file.Name;
    // The header table holds the font's revision and the checksum of the whole file.
    EXPECT_EQ(drawn.fontTable("head"), bundled.fontTable("head")) << file.Name;
  }
}

TEST(BundledFonts, WindowsFamiliesMapToTheirMetricCompatibleStandIns) {
  const struct {
    const char* Family;
    const char* MetricCompatible;  // empty: none
    const char* Bundled;
  } cases[] = {
      {"Arial", kLiberationSansFamily, kLiberationSansFamily},
      {"arial", kLiberationSansFamily, kLiberationSansFamily},
      {" Helvetica ", kLiberationSansFamily, kLiberationSansFamily},
      {"Arial CE", kLiberationSansFamily, kLiberationSansFamily},
      {"Times New Roman", kLiberationSerifFamily, kLiberationSerifFamily},
      {"Times New Roman Cyr", kLiberationSerifFamily, kLiberationSerifFamily},
      {"Times", kLiberationSerifFamily, kLiberationSerifFamily},
      {"Courier New", kLiberationMonoFamily, kLiberationMonoFamily},
      {"Courier New Baltic", kLiberationMonoFamily, kLiberationMonoFamily},
      {"Courier", kLiberationMonoFamily, kLiberationMonoFamily},
      {"Tahoma", kTahomaFamily, kTahomaFamily},
      {"MS Sans Serif", kTahomaFamily, kTahomaFamily},
      // Not the same widths: the fallback, not a look-alike of another width.
      {"Arial Narrow", "", kDejaVuSansFamily},
      {"Arial Cyrillic", "", kDejaVuSansFamily},
      {"Verdana", "", kDejaVuSansFamily},
      {"Wingdings", "", kDejaVuSansFamily},
      {"", "", kDejaVuSansFamily},
      // The bundled families, under their own names and ours.
      {"Liberation Mono", kLiberationMonoFamily, kLiberationMonoFamily},
      {"dejavu sans", kDejaVuSansFamily, kDejaVuSansFamily},
      {kLiberationSerifFamily, "", kLiberationSerifFamily},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetricCompatibleFamily(QString::fromLatin1(c.Family)), QString::fromLatin1(c.MetricCompatible))
        << c.Family;
    EXPECT_EQ(BundledFamily(QString::fromLatin1(c.Family)), QString::fromLatin1(c.Bundled)) << c.Family;
  }
}

}  // namespace
}  // namespace tav
