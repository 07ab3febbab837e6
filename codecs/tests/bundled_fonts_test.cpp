/*
 * Checks the bundled-font support in three ways. After RegisterBundledFonts, the face Qt picks for
 * each bundled file's family, weight and style must be that file, compared by style name and head
 * table. WithFontFamilyName must change only the family of a real TrueType file, and must give an
 * empty result for files whose tables are malformed. MetricCompatibleFamily and BundledFamily must
 * map requested names to bundled families. The first test registers before any lookup, since QFont
 * can only resolve the bundled files once they are registered.
 */
#include "codecs/bundled_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFile>
#include <QRawFont>
#include <string>
#include <vector>

#include "codecs/font_family_name.h"
#include "platform/paths.h"

namespace tav {
namespace {

// Each face is drawn from the bundled file, also where the machine has another version of
// the family (Debian's fonts-liberation, Liberation 1, beside our Liberation 2).
TEST(BundledFonts, EveryFaceIsDrawnFromTheBundledFile) {
  // An empty string means success; any other value is the error text. Without registration, the
  // lookups below would resolve to whatever the system has.
  ASSERT_EQ(RegisterBundledFonts(), "") << "the fonts folder beside the test is incomplete";
  for (const TBundledFontFile& file : BundledFontFiles()) {
    // The file is loaded directly as the reference face. QRawFont takes its weight and style from
    // the file itself, so these describe exactly this face.
    const QRawFont bundled(QString::fromStdString(ProgramFolder() + "/fonts/" + file.Name), 12);
    ASSERT_TRUE(bundled.isValid()) << file.Name;
    // The request repeats the reference's family, weight and style, so Qt's matching has to land
    // on this one face of the family rather than a sibling such as the regular or bold one.
    QFont font(QString::fromLatin1(file.Family));
    font.setWeight(static_cast<QFont::Weight>(bundled.weight()));
    font.setStyle(bundled.style());
    // fromFont resolves the request through the font database, so this is the face that text
    // asking for the family would be drawn with.
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.styleName(), bundled.styleName()) << file.Name;
    // The header table holds the font's revision and the checksum of the whole file.
    EXPECT_EQ(drawn.fontTable("head"), bundled.fontTable("head")) << file.Name;
  }
}

TEST(FontFamilyName, RenamedFontsKeepEverythingButTheirFamily) {
  // A real bundled face is renamed, so the result can be compared against a working original.
  QFile file(QString::fromStdString(ProgramFolder() + "/fonts/LiberationSerif-BoldItalic.ttf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray original = file.readAll();
  // Copies a QByteArray into the byte vector that WithFontFamilyName takes and returns.
  const auto bytes = [](const QByteArray& Data) {
    return std::vector<std::uint8_t>(Data.begin(), Data.end());
  };
  // An empty vector is how the renamer reports failure, which the hostile cases below rely on.
  const std::vector<std::uint8_t> renamed = WithFontFamilyName(bytes(original), u"Renamed Serif");
  ASSERT_FALSE(renamed.empty());
  // Both faces are loaded at the same pixel size, so their advances compare like for like.
  const QRawFont before(original, 20), after(QByteArray(reinterpret_cast<const char*>(renamed.data()),
                                                        static_cast<qsizetype>(renamed.size())),
                                             20);
  ASSERT_TRUE(after.isValid());
  EXPECT_EQ(after.familyName(), QStringLiteral("Renamed Serif"));
  EXPECT_EQ(after.styleName(), before.styleName());
  // Identical outlines and advances for the same text show that the rename touched only naming
  // data, not shapes or metrics.
  EXPECT_EQ(after.fontTable("glyf"), before.fontTable("glyf"));
  EXPECT_EQ(after.advancesForGlyphIndexes(after.glyphIndexesForString(QStringLiteral("Harbour"))),
            before.advancesForGlyphIndexes(before.glyphIndexesForString(QStringLiteral("Harbour"))));

  // Files that lie about their tables give nothing, rather than a read past their end.
  const auto be32 = [&](std::size_t At) {
    std::uint32_t v = 0;
    // sfnt fields are big-endian, so each byte shifts the previous ones up; for example, bytes 00
    // 01 00 02 give 0x00010002.
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(original[static_cast<qsizetype>(At) + i]);
    return v;
  };
  const auto withBe32 = [&](std::size_t At, std::uint32_t Value) {
    std::vector<std::uint8_t> b = bytes(original);
    // Byte 0 takes the top 8 bits, so the value is written back in the file's big-endian order, in
    // a fresh copy each time.
    for (int i = 0; i < 4; ++i) b[At + i] = static_cast<std::uint8_t>(Value >> (24 - 8 * i));
    return b;
  };
  // The table directory begins after the 12-byte offset table and holds 16-byte records of tag,
  // checksum, offset and length. The scan relies on this fixture having a naming table.
  std::size_t nameEntry = 12;
  while (be32(nameEntry) != 0x6E616D65) nameEntry += 16;  // "name"
  // Offset 8 inside a directory record is the table's position in the file.
  const std::size_t nameTable = be32(nameEntry + 8);
  // Each case breaks one field that the renamer must check before reading. These are the table
  // count at offset 4, which becomes 65535; the naming record's offset (+8) and length (+12); and
  // the naming table's string-storage offset.
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  } hostile[] = {
      {"empty", {}},
      {"not a font", std::vector<std::uint8_t>(64, 'x')},
      {"directory cut short", std::vector<std::uint8_t>(original.begin(), original.begin() + 40)},
      {"table count past the file", withBe32(4, 0xFFFF0000)},
      {"naming table past the end", withBe32(nameEntry + 8, 0xFFFFFF00)},
      {"naming table longer than the file", withBe32(nameEntry + 12, 0x7FFFFFFF)},
      // One record, its strings 65535 bytes into a table of a few thousand.
      {"string storage past the table", withBe32(nameTable + 2, 0x0001FFFF)},
  };
  // A failure must come back as an empty vector; a read past the end would abort the test instead
  // of failing one expectation.
  for (const auto& c : hostile) EXPECT_TRUE(WithFontFamilyName(c.Bytes, u"X").empty()) << c.Name;
}

TEST(BundledFonts, WindowsFamiliesMapToTheirMetricCompatibleStandIns) {
  // Each row gives a requested family, the metric-compatible family expected (empty when there is
  // none) and the bundled family that text falls back to.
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
      {kLiberationSerifFamily, kLiberationSerifFamily, kLiberationSerifFamily},
  };
  // Matching ignores case and surrounding spaces and accepts charset suffixes such as CE, Cyr or
  // Baltic. Arial Narrow and Arial Cyrillic are not taken as Arial. Names with no match, the empty
  // one included, get no metric-compatible family and DejaVu Sans as the bundled family.
  for (const auto& c : cases) {
    EXPECT_EQ(MetricCompatibleFamily(QString::fromLatin1(c.Family)), QString::fromLatin1(c.MetricCompatible))
        << c.Family;
    EXPECT_EQ(BundledFamily(QString::fromLatin1(c.Family)), QString::fromLatin1(c.Bundled)) << c.Family;
  }
}

}  // namespace
}  // namespace tav
