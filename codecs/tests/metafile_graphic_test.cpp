#include "codecs/metafile_graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "codecs/bundled_fonts.h"
#include "codecs/eps_graphic.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace tav {
namespace {

using TBytes = std::vector<std::uint8_t>;

const TRgb kWhite = MakeRgb(255, 255, 255);
const TRgb kRed = MakeRgb(255, 0, 0);

std::string DataPath(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

TBytes FileBytes(const std::string& Name) {
  TMemoryStream stream;
  stream.LoadFromFile(DataPath(Name));
  return stream.Bytes();
}

bool SameRgb(TRgb A, TRgb B) {
  return A.Red == B.Red && A.Green == B.Green && A.Blue == B.Blue;
}

int CountNot(const TDibGraphic& Graphic, TRgb Background) {
  int count = 0;
  for (int y = 0; y < Graphic.GetHeight(); ++y)
    for (int x = 0; x < Graphic.GetWidth(); ++x) count += !SameRgb(Graphic.GetRGB(x, y), Background);
  return count;
}

void Load(TDibGraphic& Graphic, const TBytes& Bytes) {
  TMemoryStream stream(Bytes);
  Graphic.SingleLoadFromStream(stream, 1);
}

// --- hand-made WMF files -------------------------------------------------------------------

void Put16(TBytes& Out, int Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}
void Put32(TBytes& Out, std::uint32_t Value) {
  Put16(Out, static_cast<int>(Value & 0xFFFF));
  Put16(Out, static_cast<int>(Value >> 16));
}

// A record with its true size in words.
TBytes Record(int Function, std::initializer_list<int> Words) {
  TBytes out;
  Put32(out, static_cast<std::uint32_t>(3 + Words.size()));
  Put16(out, Function);
  for (const int w : Words) Put16(out, w);
  return out;
}

// A record whose size field says SizeWords whatever follows.
TBytes RawRecord(std::uint32_t SizeWords, int Function, std::initializer_list<int> Words) {
  TBytes out;
  Put32(out, SizeWords);
  Put16(out, Function);
  for (const int w : Words) Put16(out, w);
  return out;
}

const TBytes kRedBrush = Record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid, COLORREF 0x0000FF
const TBytes kNullPen = Record(0x02FA, {5, 0, 0, 0, 0});
const TBytes kSelect0 = Record(0x012D, {0});
const TBytes kSelect1 = Record(0x012D, {1});
// Rectangle(10, 10, 90, 90): bottom, right, top, left.
const TBytes kRectangle = Record(0x041B, {90, 90, 10, 10});
const TBytes kEof = Record(0x0000, {});

// A placeable WMF of 100 x 100 units at 96 units per inch: 100 x 100 pixels.
TBytes Placeable(const std::vector<TBytes>& Records, int Left = 0, int Top = 0, int Right = 100,
                 int Bottom = 100) {
  TBytes out;
  Put32(out, 0x9AC6CDD7);
  Put16(out, 0);
  for (const int v : {Left, Top, Right, Bottom}) Put16(out, v);
  Put16(out, 96);
  Put32(out, 0);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) sum ^= static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  TBytes body;
  for (const TBytes& r : Records) body.insert(body.end(), r.begin(), r.end());
  for (const int v : {1, 9, 0x300}) Put16(out, v);
  Put32(out, static_cast<std::uint32_t>(9 + body.size() / 2));
  Put16(out, 2);
  Put32(out, 10);
  Put16(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Draws a red square over 10..90 after whatever Before does.
TBytes RedSquareAfter(const std::vector<TBytes>& Before) {
  std::vector<TBytes> records = Before;
  for (const TBytes& r : {kRedBrush, kNullPen, kSelect0, kSelect1, kRectangle, kEof}) records.push_back(r);
  return Placeable(records);
}

// --- fixtures ------------------------------------------------------------------------------

struct TProbe {
  int X, Y;
  TRgb Color;
};

struct TFixture {
  const char* Name;
  int Width, Height;
  TRgb Background;
  int MinDrawn;  // pixels that differ from the background
  std::vector<TProbe> Probes;
};

class MetafileFixtures : public testing::TestWithParam<TFixture> {};

TEST_P(MetafileFixtures, LoadAtTheirSizeAndDrawTheirContent) {
  const TFixture& f = GetParam();
  TMetaFileGraphic graphic;
  graphic.LoadFromFile(DataPath(f.Name));
  ASSERT_EQ(graphic.GetWidth(), f.Width);
  ASSERT_EQ(graphic.GetHeight(), f.Height);
  EXPECT_EQ(graphic.ImageFormat(), TImageFormat::ifTrueColor);
  for (const TProbe& p : f.Probes) {
    const TRgb c = graphic.GetRGB(p.X, p.Y);
    EXPECT_TRUE(SameRgb(c, p.Color)) << "at " << p.X << "," << p.Y << ": " << int{c.Red} << " "
                                     << int{c.Green} << " " << int{c.Blue};
  }
  EXPECT_GE(CountNot(graphic, f.Background), f.MinDrawn);
}

const TRgb kPaper = MakeRgb(255, 255, 0xAD);  // the libUEMF test page

INSTANTIATE_TEST_SUITE_P(
    All, MetafileFixtures,
    testing::Values(
        // 1369 units at 1200 per inch -> 109.5 pixels at 96 dpi, rounded.
        TFixture{"wmf/drawing.wmf", 110, 110, kWhite, 2000, {{68, 68, kRed}, {13, 13, kWhite}}},
        TFixture{"wmf/libuemf-ref.wmf", 1122, 794, kPaper, 50000, {{140, 99, kPaper}}},
        // Played while the data lasts: the first records are drawn.
        TFixture{"wmf/libuemf-ref-truncated.wmf", 1122, 794, kPaper, 5000, {{140, 99, kPaper}}},
        // Standard WMF: its SetWindowExt gives the size; yellow rectangle, blue ellipse, grey shadow.
        TFixture{"wmf/word-shapes-nonplaceable.wmf",
                 656,
                 328,
                 kWhite,
                 50000,
                 {{82, 41, MakeRgb(255, 255, 0)},
                  {410, 123, MakeRgb(0, 0, 255)},
                  {574, 287, MakeRgb(128, 128, 128)}}},
        // An EMF is its frame at 96 dpi, the frame filling the picture whatever the reference
        // device: 28.99 mm. Its bounds reach 256 device pixels past the circle; they do not
        // shrink it.
        TFixture{"emf/drawing.emf",
                 110,
                 110,
                 kWhite,
                 8000,
                 {{56, 56, kRed}, {104, 56, kRed}, {56, 104, kRed}, {2, 2, kWhite}, {108, 108, kWhite}}},
        // EMF+ dual: the GDI text records are drawn, the EMF+ comments skipped. A 600-dpi device.
        TFixture{"emf/emfplus-dual.emf", 960, 720, kWhite, 1000, {}},
        // Empty bounds: rclFrame 16799 x 20160 (0.01 mm) at 96 dpi. It only selects objects.
        TFixture{"emf/empty-bounds-graphapp.emf", 635, 762, kWhite, 0, {}},
        // MM_ANISOTROPIC with the y axis up on a 1200-dpi device, an A4 frame: "L" at the
        // lower left, colour chart lower right. Its bounds made it 14031 x 9921.
        TFixture{"emf/mapmode-anisotropic.emf",
                 1122,
                 794,
                 kPaper,
                 40000,
                 {{140, 496, kRed}, {140, 99, kPaper}, {982, 694, MakeRgb(0x55, 0x55, 0x8D)}}},
        // The same page in MM_TWIPS (y up, the fixed scale of the reference device): red "L"
        // lower left, blue box upper right.
        TFixture{"emf/mapmode-twips-1200dpi.emf",
                 1122,
                 794,
                 kPaper,
                 60000,
                 {{150, 600, kRed}, {950, 150, MakeRgb(0, 0, 255)}, {561, 400, kPaper}}},
        // A 72-dpi device: bounds of 109 x 81 device pixels, a frame of 38.37 x 28.57 mm.
        TFixture{"emf/device-72dpi.emf",
                 145,
                 108,
                 kWhite,
                 2500,
                 {{53, 53, kRed}, {0, 50, MakeRgb(0, 0x80, 0)}, {120, 20, kWhite}}},
        TFixture{"emf/negative-bounds-adobe.emf", 298, 231, kWhite, 3000, {}},
        TFixture{"emf/emf-bad-offdescription.emf", 55, 38, kWhite, 200, {{20, 5, MakeRgb(0x4F, 0x03, 0x7E)}}}),
    [](const testing::TestParamInfo<TFixture>& Info) {
      std::string name = Info.param.Name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// --- reading rules -------------------------------------------------------------------------

TEST(MetaFileGraphic, ClassOperationsAndCanRead) {
  TMetaFileGraphic graphic;
  EXPECT_EQ(graphic.ClassName(), "TMetaFileGraphic");
  EXPECT_EQ(graphic.ClassType().PrimaryFileExt(), "wmf");
  EXPECT_TRUE(SameRgb(graphic.BackgroundColor, kWhite));

  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::int64_t Position;
    bool Expected;
  } cases[] = {
      {"placeable", FileBytes("wmf/drawing.wmf"), 0, true},
      {"enhanced", FileBytes("emf/drawing.emf"), 0, true},
      {"standard WMF has no signature", FileBytes("wmf/word-shapes-nonplaceable.wmf"), 0, false},
      {"placeable key alone", {0xD7, 0xCD, 0xC6, 0x9A}, 0, true},
      {"EMF type without signature", TBytes(108, 0), 0, false},
      {"empty", {}, 0, false},
      {"after other data",
       [] {
         TBytes b{'x', 'y'};
         const TBytes f = FileBytes("wmf/drawing.wmf");
         b.insert(b.end(), f.begin(), f.end());
         return b;
       }(),
       2, true},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream(c.Bytes);
    stream.SetPosition(c.Position);
    EXPECT_EQ(TMetaFileGraphic::CanRead(stream), c.Expected) << c.Name;
    EXPECT_EQ(stream.Position(), c.Position) << c.Name;
  }
}

TEST(MetaFileGraphic, InputThatGivesNoPictureFailsWithItsMessage) {
  TBytes emfNoSize = FileBytes("emf/empty-bounds-graphapp.emf");
  for (int i = 24; i < 40; ++i) emfNoSize[static_cast<std::size_t>(i)] = 0;  // empty frame too
  TBytes emfHuge = FileBytes("emf/drawing.emf");
  for (const int at : {32, 36}) {  // right and bottom of rclFrame
    emfHuge[static_cast<std::size_t>(at)] = 0xFF;
    emfHuge[static_cast<std::size_t>(at) + 1] = 0xFF;
    emfHuge[static_cast<std::size_t>(at) + 2] = 0xFF;
    emfHuge[static_cast<std::size_t>(at) + 3] = 0x3F;
  }
  TBytes standardWithoutExtent = FileBytes("wmf/word-shapes-nonplaceable.wmf");
  standardWithoutExtent.resize(18);
  const TBytes placeable = FileBytes("wmf/drawing.wmf");

  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;  // null: EOutOfResources
  } cases[] = {
      {"text",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!'},
       "Invalid metafile"},
      {"nothing", {}, "Invalid metafile"},
      {"placeable header cut short", TBytes(placeable.begin(), placeable.begin() + 30), "Invalid metafile"},
      {"bad WMF header size",
       [&] {
         TBytes b = placeable;
         b[24] = 8;
         return b;
       }(),
       "Invalid metafile"},
      {"empty placeable bbox", Placeable({kEof}, 5, 5, 5, 50), "The metafile does not give its size"},
      {"standard WMF without SetWindowExt", standardWithoutExtent, "The metafile does not give its size"},
      {"EMF with empty bounds and frame", emfNoSize, "The metafile does not give its size"},
      {"EMF frame past the picture limit", emfHuge, nullptr},
  };
  for (const TCase& c : cases) {
    TMetaFileGraphic graphic;
    try {
      Load(graphic, c.Bytes);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(c.Message ? c.Message : "EOutOfResources", e.what()) << c.Name;
    } catch (const EOutOfResources&) {
      EXPECT_EQ(c.Message, nullptr) << c.Name;
    }
    EXPECT_TRUE(graphic.IsEmpty()) << c.Name;
  }
}

TEST(MetaFileGraphic, EmfWithoutAFrameIsSizedFromItsBoundsAtItsDevicesResolution) {
  const auto withZeros = [](TBytes Bytes, std::size_t From, std::size_t To) {
    std::fill(Bytes.begin() + static_cast<std::ptrdiff_t>(From), Bytes.begin() + static_cast<std::ptrdiff_t>(To), 0);
    return Bytes;
  };
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int Width, Height;
    std::vector<TProbe> Probes;
  } cases[] = {
      // Bounds -256..1369 of a 1200-dpi device: 1626 pixels, 34.4 mm. They fill the picture.
      {"no frame", withZeros(FileBytes("emf/drawing.emf"), 24, 40), 130, 130, {{74, 74, kRed}, {10, 10, kWhite}}},
      // Neither frame nor reference device: the bounds (1..55, 1..37) at 96 dpi.
      {"no frame, no device", withZeros(withZeros(FileBytes("emf/emf-bad-offdescription.emf"), 24, 40), 72, 88), 55,
       37, {}},
  };
  for (const TCase& c : cases) {
    TMetaFileGraphic graphic;
    Load(graphic, c.Bytes);
    EXPECT_EQ(graphic.GetWidth(), c.Width) << c.Name;
    EXPECT_EQ(graphic.GetHeight(), c.Height) << c.Name;
    for (const TProbe& p : c.Probes) EXPECT_TRUE(SameRgb(graphic.GetRGB(p.X, p.Y), p.Color)) << c.Name;
    EXPECT_GT(CountNot(graphic, kWhite), 100) << c.Name;
  }
}

// The face names of an EMF's font records, replaced in the order the records come.
TBytes WithFaces(TBytes Emf, const std::vector<std::u16string>& Faces) {
  constexpr std::size_t kFaceAt = 40;  // type, size, object index, 28 bytes of LOGFONT
  auto le32 = [&](std::size_t At) {
    return std::uint32_t{Emf[At]} | std::uint32_t{Emf[At + 1]} << 8 | std::uint32_t{Emf[At + 2]} << 16 |
           std::uint32_t{Emf[At + 3]} << 24;
  };
  std::size_t face = 0;
  for (std::size_t at = 0; at + 8 <= Emf.size() && le32(at + 4) >= 8; at += le32(at + 4)) {
    if (le32(at) != 82 || face == Faces.size()) continue;
    for (std::size_t i = 0; i < 32; ++i) {
      const char16_t c = i < Faces[face].size() ? Faces[face][i] : u'\0';
      Emf[at + kFaceAt + 2 * i] = static_cast<std::uint8_t>(c);
      Emf[at + kFaceAt + 2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    ++face;
  }
  EXPECT_EQ(face, Faces.size()) << "font records";
  return Emf;
}

TEST(MetaFileGraphic, TextIsDrawnInTheBundledFontsWhateverTheMachineHas) {
  ASSERT_EQ(RegisterBundledFonts(), "");
  // One line each in Arial, Times New Roman, Courier New, MS Sans Serif and Wingdings
  // (written by libUEMF), 38 pixels apart.
  const TBytes named = FileBytes("emf/text-core-fonts.emf");
  TMetaFileGraphic asNamed, asBundled, swapped;
  Load(asNamed, named);
  const auto family = [](const char* Name) { return QString::fromLatin1(Name).toStdU16String(); };
  Load(asBundled, WithFaces(named, {family(kLiberationSansFamily), family(kLiberationSerifFamily),
                                    family(kLiberationMonoFamily), family(kTahomaFamily), family(kDejaVuSansFamily)}));
  EXPECT_EQ(testing_support::MaxDifference(asNamed, testing_support::AsRgbPicture(asBundled)), 0);

  // Each line's face matters: named otherwise, every line is drawn otherwise.
  Load(swapped, WithFaces(named, {u"Times New Roman", u"Courier New", u"Arial", u"Arial", u"Courier New"}));
  for (int line = 0; line < 5; ++line) {
    int differing = 0;
    for (int y = 8 + 38 * line; y < 40 + 38 * line; ++y)
      for (int x = 0; x < asNamed.GetWidth(); ++x)
        differing += !SameRgb(asNamed.GetRGB(x, y), swapped.GetRGB(x, y));
    EXPECT_GT(differing, 100) << "line " << line;
  }
}

// Each case draws (or not) a red square over 10..90 of a 100 x 100 picture after a hostile
// record: records that lie are skipped; records too short for their header, or running
// past the data, end playback.
TEST(MetaFileGraphic, HostileRecordsAreSkippedOrEndPlayback) {
  const TBytes polygon65535 = Record(0x0324, {0xFFFF, 1, 1, 50, 50});
  const TBytes polyPolygonHuge = Record(0x0538, {0xFFFF, 0xFFFF, 0xFFFF});
  const TBytes textPastRecord = Record(0x0521, {0x7FFF, 'a', 'b'});
  const TBytes stretchDibHuge = Record(0x0F43, {0x20, 0xCC, 0, 10, 10, 0, 0, 10, 10, 0, 0,
                                                // BITMAPINFOHEADER claiming 65535 x 65535 x 24
                                                40, 0, 0xFFFF, 0, 0xFFFF, 0, 1, 24, 0, 0});
  struct TCase {
    const char* Name;
    TBytes File;
    bool Drawn;
  } cases[] = {
      {"plain", RedSquareAfter({}), true},
      {"polygon count past the record", RedSquareAfter({polygon65535}), true},
      {"poly-polygon counts past the record", RedSquareAfter({polyPolygonHuge}), true},
      {"text length past the record", RedSquareAfter({textPastRecord}), true},
      {"bitmap larger than its data", RedSquareAfter({stretchDibHuge}), true},
      {"select an object that does not exist", RedSquareAfter({Record(0x012D, {77}), Record(0x01F0, {999})}),
       true},
      {"zero window extent is refused", RedSquareAfter({Record(0x020C, {0, 0})}), true},
      {"zero scale denominators",
       RedSquareAfter({Record(0x0410, {0, 0, 0, 0}), Record(0x0412, {0, 0, 0, 0})}), true},
      {"restore without save", RedSquareAfter({Record(0x0127, {0xFFFF}), Record(0x0127, {40})}), true},
      {"record of 0 words", RedSquareAfter({RawRecord(0, 0x041B, {})}), false},
      {"record of 2 words", RedSquareAfter({RawRecord(2, 0x041B, {})}), false},
      {"record past the end", RedSquareAfter({RawRecord(0x7FFFFFFF, 0x041B, {})}), false},
  };
  for (const TCase& c : cases) {
    TMetaFileGraphic graphic;
    Load(graphic, c.File);
    ASSERT_EQ(graphic.GetWidth(), 100) << c.Name;
    EXPECT_TRUE(SameRgb(graphic.GetRGB(50, 50), c.Drawn ? kRed : kWhite)) << c.Name;
    EXPECT_TRUE(SameRgb(graphic.GetRGB(5, 5), kWhite)) << c.Name;
  }
}

TEST(MetaFileGraphic, NegativeWindowExtentMirrorsTheDrawing) {
  // Window origin (100, 0), extent (-100, 100): x runs right to left.
  const TBytes file = Placeable({Record(0x020B, {0, 100}), Record(0x020C, {100, -100}), kRedBrush, kNullPen,
                                 kSelect0, kSelect1, Record(0x041B, {90, 40, 10, 10}), kEof});
  TMetaFileGraphic graphic;
  Load(graphic, file);
  EXPECT_TRUE(SameRgb(graphic.GetRGB(75, 50), kRed));
  EXPECT_TRUE(SameRgb(graphic.GetRGB(25, 50), kWhite));
}

TEST(MetaFileGraphic, HostileEmfRecordsDoNotHarm) {
  const TBytes original = FileBytes("emf/emf-bad-offdescription.emf");
  const std::size_t header = original[4];  // the header record's size (< 256 here)
  struct TCase {
    const char* Name;
    std::uint32_t Type;
    std::vector<std::uint32_t> Fields;
    std::optional<std::uint32_t> Size;  // a lying record size
  } cases[] = {
      {"polygon count past the record", 3, {0, 0, 10, 10, 0x7FFFFFFF}, {}},
      {"poly-polygon counts overflowing", 8, {0, 0, 10, 10, 2, 4, 0xFFFFFFFF, 5}, {}},
      // One rectangle (-1000, -1000, 10000, 10000) intersected with the clip, count 0x0FFFFFFF.
      {"clip region with a huge count",
       75,
       {48, 1, 32, 1, 0xFFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFC18, 0xFFFFFC18, 10000, 10000},
       {}},
      {"text offsets past the record",
       84,
       {0, 0, 0, 0, 1, 0, 0, 5, 5, 100, 0xFFFFFF00, 0, 0, 0, 0, 0, 0xFFFF0000},
       {}},
      {"stretch blit with bitmap offsets past the record",
       81,
       {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0xFFFFFFF0, 40, 80, 64, 0, 0xCC0020, 4, 4},
       {}},
      {"world transform of non-numbers", 35, {0x7FC00000, 0, 0, 0x7FC00000, 0, 0}, {}},
      {"record of 4 bytes", 43, {}, 4u},
  };
  for (const TCase& c : cases) {
    TBytes file(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(header));
    Put32(file, c.Type);
    Put32(file, c.Size.value_or(static_cast<std::uint32_t>(8 + 4 * c.Fields.size())));
    for (const std::uint32_t f : c.Fields) Put32(file, f);
    file.insert(file.end(), original.begin() + static_cast<std::ptrdiff_t>(header), original.end());
    TMetaFileGraphic graphic;
    Load(graphic, file);
    EXPECT_EQ(graphic.GetWidth(), 55) << c.Name;
    // The spiral after the record is still drawn, unless playback ended at the short record.
    EXPECT_EQ(SameRgb(graphic.GetRGB(20, 5), MakeRgb(0x4F, 0x03, 0x7E)), !c.Size.has_value()) << c.Name;
  }
}

// --- saving --------------------------------------------------------------------------------

TEST(MetaFileGraphic, SaveWritesAPlaceableWmfThatReadsBackIdentically) {
  TMetaFileGraphic picture;
  picture.NewImage(37, 23, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      picture.SetRGB(x, y,
                     MakeRgb(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                             static_cast<std::uint8_t>((x + y) * 3)));
  std::vector<int> progress;
  picture.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { progress.push_back(Percent); };
  TMemoryStream stream;
  picture.SaveToStream(stream);
  EXPECT_EQ(progress, (std::vector<int>{0, 5, 100}));

  const TBytes& bytes = stream.Bytes();
  ASSERT_GE(bytes.size(), 40u);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum ^= static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
  EXPECT_EQ(sum, bytes[20] | bytes[21] << 8) << "header checksum";
  EXPECT_EQ(bytes[10] | bytes[11] << 8, 37);  // bbox right
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 23);  // bbox bottom
  EXPECT_EQ(bytes[14] | bytes[15] << 8, 96);  // units per inch
  stream.SetPosition(0);
  EXPECT_TRUE(TMetaFileGraphic::CanRead(stream));

  TMetaFileGraphic back;
  progress.clear();
  back.OnReadWriteProgress = [&](TObject*, std::uint8_t Percent) { progress.push_back(Percent); };
  back.LoadFromStream(stream);
  EXPECT_EQ(progress, (std::vector<int>{0, 95, 100}));
  ASSERT_EQ(back.GetWidth(), 37);
  ASSERT_EQ(back.GetHeight(), 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_TRUE(SameRgb(back.GetRGB(x, y), picture.GetRGB(x, y))) << x << "," << y;
}

TEST(MetaFileGraphic, SavingRefusesWhatAMetafileCannotHold) {
  TMetaFileGraphic empty;
  TMemoryStream stream;
  EXPECT_THROW(empty.SaveToStream(stream), EQuorrantError);
  TMetaFileGraphic wide;
  wide.NewImage(32768, 1, TImageFormat::ifBlackWhite, nullptr, 0, 0);
  EXPECT_THROW(wide.SaveToStream(stream), EQuorrantError);
  EXPECT_EQ(stream.Size(), 0);
}

// --- size hints and the EPS preview ----------------------------------------------------------

TEST(MetaFileGraphic, SizeHintScalesTheContent) {
  TMemoryStream stream(FileBytes("wmf/word-shapes-nonplaceable.wmf"));
  TDibGraphic graphic;
  LoadMetafileWithSizeHint(stream, 328, 164, graphic);
  ASSERT_EQ(graphic.GetWidth(), 328);
  ASSERT_EQ(graphic.GetHeight(), 164);
  // Half the natural size: the probes of the fixture table at half their place.
  EXPECT_TRUE(SameRgb(graphic.GetRGB(41, 20), MakeRgb(255, 255, 0)));
  EXPECT_TRUE(SameRgb(graphic.GetRGB(205, 61), MakeRgb(0, 0, 255)));
}

TEST(MetaFileGraphic, EpsMetafilePreviewLoadsThroughTheDefaultDecoder) {
  std::string error;
  ASSERT_TRUE(BindFreeImage(error)) << error;
  TEPSGraphic eps;
  eps.LoadFromFile(DataPath("eps/tk-logo-wmf-preview.eps"));
  // %%BoundingBox: 251 331 371 512
  ASSERT_EQ(eps.GetWidth(), 120);
  ASSERT_EQ(eps.GetHeight(), 181);
  EXPECT_GT(CountNot(eps, kWhite), 5000);
}

}  // namespace
}  // namespace tav
