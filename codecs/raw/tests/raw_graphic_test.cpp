#include "codecs/raw/raw_graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/standard_formats.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/graphic_registry.h"
#include "platform/stream.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

const std::string kData = TAVLUME_TEST_DATA;

std::vector<std::uint8_t> FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing_support::AsRgbPicture;
using testing_support::Psnr;
using testing_support::TRgbPicture;

// An 8-bit binary PPM or PGM as the reference decoder writes it (no comments); grey
// samples are spread to red, green and blue.
TRgbPicture ReadPnm(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  TRgbPicture out;
  in >> magic >> out.Width >> out.Height >> maxValue;
  in.get();
  if ((magic != "P6" && magic != "P5") || maxValue != 255) return {};
  const std::size_t pixels = static_cast<std::size_t>(out.Width) * out.Height;
  out.Rgb.resize(pixels * 3);
  if (magic == "P6") {
    in.read(reinterpret_cast<char*>(out.Rgb.data()), static_cast<std::streamsize>(out.Rgb.size()));
  } else {
    std::vector<char> grey(pixels);
    in.read(grey.data(), static_cast<std::streamsize>(pixels));
    for (std::size_t i = 0; i < pixels; ++i)
      out.Rgb[3 * i] = out.Rgb[3 * i + 1] = out.Rgb[3 * i + 2] = grey[i];
  }
  return in ? out : TRgbPicture{};
}

// Sets one entry of the first directory of a little-endian TIFF to a single inline value
// of type Type (3 short, 4 long).
void SetTag(std::vector<std::uint8_t>& Tiff, std::uint16_t Tag, std::uint16_t Type, std::uint32_t Value) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(Tiff.at(at) | Tiff.at(at + 1) << 8);
  };
  std::uint32_t ifd = 0;
  std::memcpy(&ifd, &Tiff.at(4), 4);
  const std::uint16_t count = u16(ifd);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
    if (u16(entry) != Tag) continue;
    const std::uint32_t one = 1;
    std::memcpy(&Tiff.at(entry + 2), &Type, 2);
    std::memcpy(&Tiff.at(entry + 4), &one, 4);
    if (Type == 3) {
      const auto shortValue = static_cast<std::uint16_t>(Value);
      std::memcpy(&Tiff.at(entry + 8), &shortValue, 2);
    } else {
      std::memcpy(&Tiff.at(entry + 8), &Value, 4);
    }
    return;
  }
  ADD_FAILURE() << "no tag " << Tag;
}

class RawGraphicTest : public testing_support::TTempFolderTest {
 protected:
  RawGraphicTest() : TTempFolderTest("raw") {}

  // What the reference decoder makes of a raw file with the camera's white balance, as
  // 8-bit sRGB written to PPM (PGM for a monochrome sensor).
  TRgbPicture Reference(const std::string& RawFile) {
    const std::string pnm = Path("reference.pnm");
    const std::string command = "dcraw_emu -w -o 1 -Z '" + pnm + "' '" + RawFile + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadPnm(pnm);
  }
};

TEST_F(RawGraphicTest, DecodesAsTheReferenceDecoderAndTurnsByTheFileOrientation) {
  struct TCase {
    const char* File;
    int Width;
    int Height;
  };
  TRgbPicture upright;
  for (const TCase& c : {TCase{"photo.dng", 180, 120}, TCase{"photo-rotated.dng", 120, 180}}) {
    SCOPED_TRACE(c.File);
    TRawGraphic raw;
    raw.LoadFromFile(kData + "/" + c.File);
    ASSERT_EQ(raw.ImageFormat(), TImageFormat::ifTrueColor);
    ASSERT_EQ(raw.GetWidth(), c.Width);
    ASSERT_EQ(raw.GetHeight(), c.Height);
    const TRgbPicture decoded = AsRgbPicture(raw);
    const TRgbPicture reference = Reference(kData + "/" + c.File);
    ASSERT_EQ(reference.Width, c.Width);
    ASSERT_EQ(reference.Height, c.Height);
    // The same library with the same settings; anything short of near-identity is a
    // setting missed (white balance, colour space, demosaicing, orientation).
    EXPECT_GE(Psnr(decoded, reference), 40.0);
    if (upright.Width == 0) upright = decoded;
  }
  // Orientation 6: the upright picture turned a quarter clockwise, so the first column of
  // the rotated one, read down, is the upright's bottom row, read left to right.
  TRawGraphic rotated;
  rotated.LoadFromFile(kData + "/photo-rotated.dng");
  const TRgbPicture turned = AsRgbPicture(rotated);
  int mismatches = 0;
  for (int y = 0; y < turned.Height; ++y)
    for (int x = 0; x < turned.Width; ++x) {
      const auto [sx, sy] = testing_support::OrientedSource(x, y, upright.Width, upright.Height, 6);
      mismatches += !std::equal(turned.At(x, y), turned.At(x, y) + 3, upright.At(sx, sy));
    }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(RawGraphicTest, LoadsFromAStreamPositionAsFromAFile) {
  // The raw file after a few bytes of something else, read from a memory stream.
  std::vector<std::uint8_t> bytes{'j', 'u', 'n', 'k'};
  const std::vector<std::uint8_t> dng = FileBytes(kData + "/photo.dng");
  bytes.insert(bytes.end(), dng.begin(), dng.end());
  TMemoryStream stream(std::move(bytes));
  stream.SetPosition(4);
  TRawGraphic fromStream, fromFile;
  fromStream.LoadFromStream(stream);
  fromFile.LoadFromFile(kData + "/photo.dng");
  EXPECT_EQ(AsRgbPicture(fromStream).Rgb, AsRgbPicture(fromFile).Rgb);
}

TEST_F(RawGraphicTest, MonochromeSensorGivesGreyPixels) {
  // The same samples read as a linear picture of one colour: a monochrome camera.
  std::vector<std::uint8_t> bytes = FileBytes(kData + "/photo.dng");
  SetTag(bytes, 262, 3, 34892);
  const std::string mono = Path("mono.dng");
  std::ofstream(mono, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  TRawGraphic raw;
  raw.LoadFromFile(mono);
  const TRgbPicture decoded = AsRgbPicture(raw);
  const TRgbPicture reference = Reference(mono);
  ASSERT_EQ(decoded.Width, 180);
  ASSERT_EQ(decoded.Height, 120);
  ASSERT_EQ(reference.Width, 180);
  ASSERT_EQ(reference.Height, 120);
  EXPECT_GE(Psnr(decoded, reference), 40.0);
}

TEST(RawGraphicRegistry, RawExtensionsOnlyAndNeverByContent) {
  RegisterStandardGraphicFormats();
  for (const char* ext : {"DNG", "CR2", "CR3", "CRW", "NEF", "NRW", "ARW", "SRF", "SR2", "RAF", "ORF",
                          "RW2", "PEF", "SRW", "3FR", "ERF", "KDC", "MRW", "IIQ", "RWL", "dng", "Nef"}) {
    const TDibGraphicClass* cls = GraphicClassFromFileName(std::string("/pics/photo.") + ext);
    ASSERT_NE(cls, nullptr) << ext;
    EXPECT_EQ(cls->Name, "TRawGraphic") << ext;
  }
  EXPECT_EQ(GraphicClassFromFileName("/pics/photo.x3f"), nullptr);
  // A DNG is a TIFF: asked by content, the TIFF codec answers, never the raw one.
  TMemoryStream dng(FileBytes(kData + "/photo.dng"));
  EXPECT_FALSE(TRawGraphic::CanRead(dng));
  const TDibGraphicClass* byContent = GraphicClassFromStream(dng);
  ASSERT_NE(byContent, nullptr);
  EXPECT_EQ(byContent->Name, "TTiffGraphic");
  EXPECT_EQ(dng.Position(), 0);
}

TEST(RawGraphicSave, IsRefusedWithTheBaseMessage) {
  EXPECT_FALSE(TRawGraphic::CanSave());
  TRawGraphic raw;
  raw.LoadFromFile(kData + "/photo.dng");
  TMemoryStream out;
  try {
    raw.SaveToStream(out);
    FAIL() << "saved";
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Saving to format dng is not supported");
  }
  EXPECT_EQ(out.Size(), 0);
}

TEST(RawGraphicHostile, FailsCleanlyBeforeDecodingWhatIsNotThere) {
  constexpr std::uint16_t kLong = 4;
  const std::vector<std::uint8_t> dng = FileBytes(kData + "/photo.dng");
  ASSERT_FALSE(dng.empty());
  // make_dngs.sh leaves the directory behind the pixels.
  std::uint32_t directory = 0;
  std::memcpy(&directory, &dng[4], 4);
  const auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(dng.begin(), dng.begin() + size);
  };
  const auto patched = [&](std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> tags,
                           std::uint16_t type) {
    std::vector<std::uint8_t> bytes = dng;
    for (const auto& [tag, value] : tags) SetTag(bytes, tag, type, value);
    return bytes;
  };
  enum class TOutcome { oOutOfResources, oInvalid, oEither };
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    TOutcome Expected;
    const char* Message = "";  // for EOutOfResources, when given
  };
  const std::vector<TCase> cases{
      {"header only", cut(8), TOutcome::oInvalid},
      {"cut in the pixels", cut(dng.size() / 2), TOutcome::oInvalid},
      {"cut in the directory", cut(directory + 2 + 12 * 10), TOutcome::oInvalid},
      // The single strip starts where fewer bytes than it holds are left: the pixels end
      // with the file, as when a download stops.
      {"pixels past the end",
       patched({{273, std::uint32_t(dng.size() - 20000)}, {278, 120}, {279, 180 * 120 * 2}}, kLong),
       TOutcome::oInvalid},
      // Far beyond the picture limit, and more than the 46 kB file could hold: refused
      // before any unpacking, by the limit or by the library's own checks.
      {"100000 x 100000", patched({{256, 100000}, {257, 100000}}, kLong), TOutcome::oEither},
      {"30000 x 20000", patched({{256, 30000}, {257, 20000}}, kLong), TOutcome::oOutOfResources,
       "The picture of 30000 x 20000 pixels is too large: it needs more than 1024 MiB of memory"},
      // Within the limit, but 48 megapixels cannot be in a 46 kB file.
      {"8000 x 6000 in one strip",
       patched({{256, 8000}, {257, 6000}, {273, 8}, {278, 6000}, {279, 8000 * 6000 * 2}}, kLong),
       TOutcome::oInvalid},
      {"garbage", std::vector<std::uint8_t>(4096, 0xA5), TOutcome::oInvalid},
      {"one byte", {0x49}, TOutcome::oInvalid},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream(c.Bytes);
    TRawGraphic raw;
    try {
      raw.LoadFromStream(stream);
      ADD_FAILURE() << "loaded " << raw.GetWidth() << " x " << raw.GetHeight();
    } catch (const EOutOfResources& e) {
      EXPECT_NE(c.Expected, TOutcome::oInvalid) << e.what();
      if (*c.Message) {
        EXPECT_STREQ(e.what(), c.Message);
      }
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(c.Expected, TOutcome::oOutOfResources) << e.what();
      EXPECT_STREQ(e.what(), "Unable to load with class TRawGraphic");
    }
    EXPECT_TRUE(raw.IsEmpty());
  }
  // An empty file holds no picture and empties the graphic, as for every codec.
  TMemoryStream empty;
  TRawGraphic raw;
  raw.LoadFromFile(kData + "/photo.dng");
  raw.LoadFromStream(empty);
  EXPECT_TRUE(raw.IsEmpty());
  EXPECT_THROW(raw.SingleLoadFromStream(empty, 1), EInvalidGraphic);
}

}  // namespace
}  // namespace tav
