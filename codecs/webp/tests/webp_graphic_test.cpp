/*
 * Tests the WebP codec class on reading, hostile and truncated files, saving and embedded
 * metadata. Reading cases load each sample over a chosen background and compare it by PSNR with
 * the reference decoder's output, flattened over the same colour. Hostile files are assembled
 * chunk by chunk from little-endian helpers. They must fail with a set exception and leave the
 * picture empty. Writing tests save a photo tiled from the lossless sample and inspect the bytes
 * directly. Metadata tests read blocks back through ReadEmbeddedMetadata and through an exiftool
 * process.
 */
#include "codecs/webp/webp_graphic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "freeimage/tests/picture_compare.h"
#include "imaging/graphic_registry.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "testing/temp_folder_test.h"

namespace tav {
namespace {

using TBytes = std::vector<std::uint8_t>;
using testing_support::Psnr;

// Paths are relative to the compile-time folder TAVLUME_TEST_DATA.
std::string DataFile(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

TBytes ReadBytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& File, const TBytes& Bytes) {
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

std::unique_ptr<TWebpGraphic> Load(const TBytes& Bytes, TRgb Background = MakeRgb(255, 255, 255)) {
  auto graphic = std::make_unique<TWebpGraphic>();
  // Set before loading, because the reading tests expect pixels with alpha to be flattened over
  // this colour.
  graphic->BackgroundColor = Background;
  TMemoryStream stream(Bytes);
  graphic->LoadFromStream(stream);
  return graphic;
}

TBytes Save(TWebpGraphic& Graphic) {
  TMemoryStream out;
  Graphic.SaveToStream(out);
  return out.Bytes();
}

// A binary PPM (P6) or PAM (P7, RGB_ALPHA) as dwebp writes them: red-green-blue(-alpha)
// bytes, top row first.
struct TReference {
  int Width = 0;
  int Height = 0;
  int Channels = 0;
  TBytes Samples;
};

// Header tokens are read with >>, which skips whitespace; maxval is read but ignored, so samples
// are taken as one byte each.
TReference ReadReference(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::string magic;
  in >> magic;
  TReference ref;
  if (magic == "P6") {
    int maxValue = 0;
    in >> ref.Width >> ref.Height >> maxValue;
    // Consumes the single whitespace byte after the last header value; without it every sample
    // would be shifted by one.
    in.get();
    ref.Channels = 3;
  } else {
    // PAM: "KEY value" lines up to ENDHDR.
    for (std::string key; in >> key && key != "ENDHDR";) {
      if (key == "WIDTH") in >> ref.Width;
      if (key == "HEIGHT") in >> ref.Height;
      if (key == "DEPTH") in >> ref.Channels;
      // The values of MAXVAL and TUPLTYPE are read into key and discarded; the loop then reads the
      // next key afresh.
      if (key == "MAXVAL" || key == "TUPLTYPE") in >> key;
    }
    in.get();
  }
  // An unknown or missing file leaves the sizes at 0, so no samples are read.
  ref.Samples.resize(static_cast<std::size_t>(ref.Width) * ref.Height * ref.Channels);
  in.read(reinterpret_cast<char*>(ref.Samples.data()), static_cast<std::streamsize>(ref.Samples.size()));
  // Fails the test when the file is missing or shorter than width x height x channels bytes.
  EXPECT_TRUE(in) << File;
  return ref;
}

// One sample laid over the background's, rounded to nearest.
std::uint8_t Over(int Sample, int Alpha, int Background) {
  // Rounded alpha blend; for example, sample 200, alpha 128, background 0 gives (25600 + 127) /
  // 255 = 100, and alpha 255 returns the sample exactly.
  return static_cast<std::uint8_t>((Sample * Alpha + Background * (255 - Alpha) + 127) / 255);
}

// The reference laid over Background, as a viewer shows it; an unreadable one is empty.
testing_support::TRgbPicture Flattened(const TReference& Ref, TRgb Background) {
  if (Ref.Channels != 3 && Ref.Channels != 4) return {};
  testing_support::TRgbPicture out{Ref.Width, Ref.Height, {}};
  out.Rgb.reserve(static_cast<std::size_t>(Ref.Width) * Ref.Height * 3);
  // Stops at the last complete pixel, so a trailing partial pixel is ignored.
  for (std::size_t i = 0; i + Ref.Channels <= Ref.Samples.size(); i += Ref.Channels) {
    const std::uint8_t* s = &Ref.Samples[i];
    // Three-channel samples count as fully opaque, so Over returns them unchanged.
    const int alpha = Ref.Channels == 4 ? s[3] : 255;
    out.Rgb.insert(out.Rgb.end(), {Over(s[0], alpha, Background.Red), Over(s[1], alpha, Background.Green),
                                   Over(s[2], alpha, Background.Blue)});
  }
  return out;
}

// --- reading ----------------------------------------------------------------------------

struct TReadCase {
  const char* File;
  const char* Reference;  ///< dwebp's decoding (the animation: its first frame's source)
  double MinPsnr;         ///< infinity: equal
};

// As a MinPsnr, EXPECT_GE passes only when Psnr reports infinity for the pair.
constexpr double kEqual = std::numeric_limits<double>::infinity();

class WebpRead : public testing::TestWithParam<TReadCase> {};

TEST_P(WebpRead, DecodesAsTheReferenceDecoderDoes) {
  const TReadCase& c = GetParam();
  const TReference ref = ReadReference(DataFile(c.Reference));
  // A background no picture has by chance, so that alpha laid over the wrong one shows.
  const TRgb background = MakeRgb(20, 200, 90);
  const auto graphic = Load(ReadBytes(DataFile(c.File)), background);
  // Every sample, lossless, alpha or animated, must load as 24-bit true colour.
  EXPECT_EQ(graphic->ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_GE(Psnr(*graphic, Flattened(ref, background)), c.MinPsnr) << c.File;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WebpRead,
    testing::Values(TReadCase{"lossy.webp", "lossy.ref.ppm", 40},
                    TReadCase{"lossless.webp", "lossless.ref.ppm", kEqual},
                    // Lossy colour, lossless alpha: the flattening itself must be exact.
                    TReadCase{"alpha.webp", "alpha.ref.pam", kEqual},
                    // Extended files: the pixels do not change with the blocks around them, and an
                    // Exif orientation does not turn the picture (96x64 stays 96x64).
                    TReadCase{"metadata.webp", "lossy.ref.ppm", 40},
                    TReadCase{"orientation-6.webp", "lossy.ref.ppm", 40},
                    // The first frame exactly; the second is the mirrored negative.
                    TReadCase{"anim.webp", "anim-frame1.ppm", kEqual}),
    [](const testing::TestParamInfo<TReadCase>& Info) {
      // gtest needs identifier-like names, so non-alphanumeric characters become underscores, for
      // example "orientation-6.webp" becomes "orientation_6_webp".
      std::string name = Info.param.File;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(WebpGraphic, ContentTestAndRegistrationFindTheCodec) {
  TMemoryStream webp(ReadBytes(DataFile("lossy.webp")));
  webp.SetPosition(0);
  EXPECT_TRUE(TWebpGraphic::CanRead(webp));
  // The probe must leave the stream where it found it, so the load that follows starts at the
  // header.
  EXPECT_EQ(webp.Position(), 0);
  using namespace std::string_literals;
  // Three near misses: a RIFF of another form type, a RIFF whose form type stops after three
  // bytes, and a GIF header; each must be refused without moving the stream.
  for (const std::string& other : {"RIFF\x24\0\0\0WAVEfmt "s, "RIFF\x24\0\0\0WEB"s, "GIF89a\0\0\0\0\0\0"s}) {
    TMemoryStream stream(TBytes(other.begin(), other.end()));
    EXPECT_FALSE(TWebpGraphic::CanRead(stream)) << other;
    EXPECT_EQ(stream.Position(), 0);
  }
  RegisterGraphicFormat("WEBP", "WebP picture", DibGraphicClassOf<TWebpGraphic>());
  // Mixed-case ".WebP" finds the class registered under "WEBP".
  EXPECT_EQ(CreateGraphicFromFileName("/pics/Photo.WebP")->ClassName(), "TWebpGraphic");
  EXPECT_EQ(TWebpGraphic::PrimaryFileExt(), "webp");
}

// --- hostile files ----------------------------------------------------------------------

void Put16(TBytes& Out, unsigned Value) {
  // Little-endian, low byte first: 0x1234 gives 34 12.
  Out.insert(Out.end(), {std::uint8_t(Value), std::uint8_t(Value >> 8)});
}
void Put24(TBytes& Out, unsigned Value) {
  // Three little-endian bytes; bits above 24 are dropped.
  Out.insert(Out.end(), {std::uint8_t(Value), std::uint8_t(Value >> 8), std::uint8_t(Value >> 16)});
}
void Put32(TBytes& Out, unsigned Value) {
  // Low half first, so the four bytes end up little-endian.
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

struct TChunk {
  const char* FourCc;
  TBytes Payload;
};

// A RIFF/WEBP file of the chunks, each padded to an even length, with honest sizes.
TBytes RiffFile(const std::vector<TChunk>& Chunks) {
  // The RIFF size counts everything after the size field, including "WEBP"; with no chunks the
  // file is 12 bytes declaring size 4.
  TBytes body = {'W', 'E', 'B', 'P'};
  for (const TChunk& chunk : Chunks) {
    body.insert(body.end(), chunk.FourCc, chunk.FourCc + 4);
    Put32(body, static_cast<unsigned>(chunk.Payload.size()));
    body.insert(body.end(), chunk.Payload.begin(), chunk.Payload.end());
    // The pad byte is not counted in the chunk's size field, which keeps the payload's own length.
    if (chunk.Payload.size() % 2) body.push_back(0);
  }
  TBytes file = {'R', 'I', 'F', 'F'};
  Put32(file, static_cast<unsigned>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Bits of the first VP8X payload byte, the byte Vp8xOf reads at offset 20.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kXmpFlag = 0x04;
constexpr std::uint8_t kExifFlag = 0x08;
constexpr std::uint8_t kAlphaFlag = 0x10;
constexpr std::uint8_t kIccFlag = 0x20;

TChunk Vp8x(std::uint8_t Flags, unsigned Width, unsigned Height) {
  TBytes payload = {Flags, 0, 0, 0};
  // The canvas sides are stored minus one in 24 bits each.
  Put24(payload, Width - 1);
  Put24(payload, Height - 1);
  return {"VP8X", payload};
}

// A key frame's header declaring Width x Height, a first partition of 8 bytes and then
// 24 bytes that are no picture.
TChunk Vp8(unsigned Width, unsigned Height) {
  const unsigned partition = 8;
  TBytes payload;
  // Frame tag: bit 0 clear for a key frame, version 0 in bits 1-3, bit 4 shown, partition size
  // from bit 5; 8 << 5 | 0x10 = 0x110 gives bytes 10 01 00.
  Put24(payload, (partition << 5) | 0x10);  // key frame, version 0, shown
  // The key frame's start code, which a decoder checks before the sizes.
  payload.insert(payload.end(), {0x9D, 0x01, 0x2A});
  // 16-bit sides whose top two scale bits stay 0; 16383 fits the remaining 14 bits.
  Put16(payload, Width);
  Put16(payload, Height);
  // Filler from a fixed formula, so every run builds the same bytes.
  for (int i = 0; i < 24; ++i) payload.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  return {"VP8 ", payload};
}

// A lossless header declaring Width x Height with alpha, then bytes that are no picture.
TChunk Vp8l(unsigned Width, unsigned Height) {
  // Width-1 in bits 0-13, height-1 in bits 14-27, the alpha bit at 28 and version 0 above it.
  const std::uint32_t bits = (Width - 1) | (Height - 1) << 14 | 1u << 28;
  // The lossless signature byte that starts a VP8L payload.
  TBytes payload = {0x2F};
  Put32(payload, bits);
  for (int i = 0; i < 24; ++i) payload.push_back(static_cast<std::uint8_t>(i * 53 + 7));
  return {"VP8L", payload};
}

TChunk Anim() {
  // Six zero bytes stand in for the whole ANIM payload.
  return {"ANIM", TBytes(6, 0)};
}

// An animation frame at (0, 0) of Width x Height holding Frame.
TChunk Anmf(unsigned Width, unsigned Height, const TChunk& Frame) {
  TBytes payload;
  Put24(payload, 0);
  Put24(payload, 0);
  Put24(payload, Width - 1);
  Put24(payload, Height - 1);
  // The frame's duration, then a zero flags byte.
  Put24(payload, 100);
  payload.push_back(0);
  const TBytes inner = RiffFile({Frame});
  // Wraps the frame as a one-chunk file and drops its 12-byte RIFF header, leaving the chunk with
  // its size and padding.
  payload.insert(payload.end(), inner.begin() + 12, inner.end());
  return {"ANMF", payload};
}

enum class TOutcome { OutOfResources, InvalidGraphic };

struct THostileCase {
  const char* Name;
  TBytes File;
  TOutcome Expected;
};

std::vector<THostileCase> HostileCases() {
  constexpr unsigned kMax = 16383;  // the largest side a VP8 or VP8L frame can have
  // An animated canvas of 16383 x 16383 would need 16383 x 16383 x 4 x 2 = 2147221512 bytes and
  // must be refused as out of resources. So must a 65535-square canvas holding a 16 x 16 frame,
  // and one with no frame at all. Still frames of the largest size pass the size check and fail as
  // invalid on their filler bytes.
  return {
      // An animation canvas is composed in two full-canvas buffers of four bytes a pixel.
      {"AnimatedCanvasOfTheLargestFrameSize",
       RiffFile({Vp8x(kAnimationFlag, kMax, kMax), Anim(), Anmf(kMax, kMax, Vp8(kMax, kMax))}),
       TOutcome::OutOfResources},
      {"AnimatedCanvasBeyondAnyFrame",
       RiffFile({Vp8x(kAnimationFlag, 65535, 65535), Anim(), Anmf(16, 16, Vp8(16, 16))}),
       TOutcome::OutOfResources},
      {"AnimatedHeaderOnly", RiffFile({Vp8x(kAnimationFlag, kMax, kMax), Anim()}), TOutcome::OutOfResources},
      // Within the limit: the size is allowed, the bytes after the header are no picture.
      {"StillFrameOfTheLargestSize", RiffFile({Vp8(kMax, kMax)}), TOutcome::InvalidGraphic},
      {"ExtendedStillWithAlphaOfTheLargestSize", RiffFile({Vp8x(kAlphaFlag, kMax, kMax), Vp8l(kMax, kMax)}),
       TOutcome::InvalidGraphic},
      {"LosslessFrameOfTheLargestSize", RiffFile({Vp8l(kMax, kMax)}), TOutcome::InvalidGraphic},
      {"CanvasLargerThanItsFrame", RiffFile({Vp8x(0, kMax, kMax), Vp8(16, 16)}), TOutcome::InvalidGraphic},
      {"ZeroSizedFrame", RiffFile({Vp8(0, 16)}), TOutcome::InvalidGraphic},
      {"GarbageAfterTheHeader", RiffFile({{"VP8 ", TBytes(40, 0xA5)}}), TOutcome::InvalidGraphic},
      {"HeaderOnly", RiffFile({}), TOutcome::InvalidGraphic},
      {"RiffSizeBeyondTheFile",
       [] {
         TBytes file = ReadBytes(DataFile("lossy.webp"));
         // Bytes 4 and 5 are the low half of the RIFF size, so the file now claims at least 65535
         // bytes.
         file[4] = 0xFF;
         file[5] = 0xFF;
         return file;
       }(),
       TOutcome::InvalidGraphic},
  };
}

TEST(WebpGraphic, HostileHeadersFailCleanlyAndHugeOnesBeforeDecoding) {
  for (const THostileCase& c : HostileCases()) {
    TWebpGraphic graphic;
    TMemoryStream stream(c.File);
    try {
      // Any exception other than the two caught below escapes and fails the test.
      graphic.LoadFromStream(stream);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EOutOfResources&) {
      EXPECT_EQ(c.Expected, TOutcome::OutOfResources) << c.Name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(c.Expected, TOutcome::InvalidGraphic) << c.Name;
      // Invalid files all give the class's generic load message.
      EXPECT_STREQ(e.what(), "Unable to load with class TWebpGraphic");
    }
    // After any failure the graphic must hold no image.
    EXPECT_TRUE(graphic.IsEmpty()) << c.Name;
  }
}

TEST(WebpGraphic, TruncatedFilesFailCleanly) {
  for (const char* name : {"lossy.webp", "lossless.webp", "alpha.webp", "metadata.webp", "anim.webp"}) {
    const TBytes whole = ReadBytes(DataFile(name));
    for (const std::size_t kept :
         {std::size_t{11}, std::size_t{20}, std::size_t{40}, whole.size() / 2, whole.size() - 1}) {
      TWebpGraphic graphic;
      TMemoryStream stream(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept)));
      try {
        graphic.LoadFromStream(stream);
        ADD_FAILURE() << name << " cut at " << kept << ": loaded";
      } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unable to load with class TWebpGraphic") << name << " cut at " << kept;
      }
    }
  }
}

// --- writing ----------------------------------------------------------------------------

// The lossless photo, enlarged to Width pixels wide by repeating it, as the picture saved.
std::unique_ptr<TWebpGraphic> Photo(int Width = 96, int Height = 64) {
  const auto small = Load(ReadBytes(DataFile("lossless.webp")));
  auto photo = std::make_unique<TWebpGraphic>();
  photo->NewImage(Width, Height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      std::memcpy(photo->ScanLine(y) + x * 3,
                  small->ScanLine(y % small->GetHeight()) + (x % small->GetWidth()) * 3, 3);
  return photo;
}

struct TVp8xHeader {
  bool Present = false;
  std::uint8_t Flags = 0;
};

TVp8xHeader Vp8xOf(const TBytes& File) {
  // VP8X must be the first chunk, at offset 12; its flags byte sits at 20, right after the 8-byte
  // chunk header. Any other file gives Present false and Flags 0.
  if (File.size() < 21 || std::memcmp(File.data() + 12, "VP8X", 4) != 0) return {};
  return {true, File[20]};
}

bool HasChunk(const TBytes& File, const char* FourCc) {
  // Walks the chunks from offset 12, stopping when fewer than 8 bytes remain for a header.
  for (std::size_t at = 12; at + 8 <= File.size();) {
    if (std::memcmp(File.data() + at, FourCc, 4) == 0) return true;
    const std::size_t size =
        File[at + 4] | File[at + 5] << 8 | File[at + 6] << 16 | std::size_t{File[at + 7]} << 24;
    // Skips the header, the payload and its pad byte; for example, size 13 moves on 22 bytes.
    at += 8 + size + size % 2;
  }
  return false;
}

TEST(WebpGraphic, SavesALossyOpaqueFileThatLoadsBack) {
  struct TQualityCase {
    int Quality;
    double MinPsnr;
  };
  auto photo = Photo();
  std::size_t previousSize = 0;
  // A small photo full of detail: cwebp reaches 23.5, 29.8 and 31.9 dB on it.
  for (const TQualityCase c : {TQualityCase{10, 22}, TQualityCase{0, 28}, TQualityCase{100, 31}}) {
    photo->SaveQuality = c.Quality;
    const TBytes file = Save(*photo);
    // A first chunk "VP8 " means the simple format, with no VP8X header.
    EXPECT_EQ(std::memcmp(file.data() + 12, "VP8 ", 4), 0)
        << "a plain lossy file, no alpha, no extended header";
    EXPECT_FALSE(HasChunk(file, "ALPH"));
    EXPECT_GT(file.size(), previousSize) << "quality " << c.Quality;
    previousSize = file.size();
    EXPECT_GE(Psnr(*Load(file), *photo), c.MinPsnr) << "quality " << c.Quality;
  }
  // Quality 0 is the format's default.
  photo->SaveQuality = 0;
  const TBytes byDefault = Save(*photo);
  photo->SaveQuality = TWebpGraphic::kDefaultQuality;
  // Quality 0 must give byte for byte the file kDefaultQuality gives.
  EXPECT_EQ(Save(*photo), byDefault);
}

TEST(WebpGraphic, SavesOtherFormatsAsTrueColour) {
  TWebpGraphic grey;
  grey.NewImage(20, 10, TImageFormat::ifGray256, nullptr, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) grey.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 12);
  const auto loaded = Load(Save(grey));
  ASSERT_EQ(loaded->GetWidth(), 20);
  // Every fifth column of row 5 must come back within 12 of its grey level after the lossy round
  // trip.
  for (int x = 0; x < 20; x += 5) EXPECT_NEAR(loaded->GetRGB(x, 5).Green, x * 12, 12) << x;
}

TEST(WebpGraphic, TwoSavesGiveTheSameBytes) {
  // Big enough for the encoder's threads to share the work.
  auto photo = Photo(1024, 768);
  photo->SaveMetadata.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const TBytes first = Save(*photo);
  // Repeated saves of the same picture and XMP must give identical bytes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Save(*photo), first);
}

TEST(WebpGraphic, PicturesTheFormatCannotHoldAreNotSaved) {
  struct TCase {
    int Width;  ///< 0: empty
    const char* Message;
  };
  // A side of 16384 is one past the largest a WebP file can hold.
  for (const TCase c :
       {TCase{0, "Graphic is empty"}, TCase{16384, "Unable to save with class TWebpGraphic"}}) {
    TWebpGraphic graphic;
    // A width of 0 leaves the graphic with no image at all.
    if (c.Width > 0) graphic.NewImage(c.Width, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
    TMemoryStream out;
    try {
      graphic.SaveToStream(out);
      ADD_FAILURE() << c.Width << ": saved";
    } catch (const EQuorrantError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // Both refusals happen before any byte reaches the stream.
    EXPECT_EQ(out.Size(), 0) << "nothing written";
  }
}

// --- metadata ---------------------------------------------------------------------------

TEmbeddedMetadata MetadataOf(const TBytes& File) {
  TEmbeddedMetadata metadata;
  // The read must succeed; the caller compares whatever blocks it filled.
  EXPECT_TRUE(TWebpGraphic::ReadEmbeddedMetadata(File.data(), File.size(), metadata));
  return metadata;
}

bool StartsWithTiffHeader(const TBytes& Exif) {
  // A bare Exif block opens with a TIFF byte-order mark ("MM" or "II") and the number 42.
  return Exif.size() > 8 &&
         (std::memcmp(Exif.data(), "MM\0*", 4) == 0 || std::memcmp(Exif.data(), "II*\0", 4) == 0);
}

TEST(WebpGraphic, ReadsTheBlocksOfAFileWithoutDecodingIt) {
  const TEmbeddedMetadata full = MetadataOf(ReadBytes(DataFile("metadata.webp")));
  EXPECT_TRUE(StartsWithTiffHeader(full.Exif));
  EXPECT_EQ(full.Icc.size(), 3144u);  // the sRGB profile cwebp took from the JPEG
  EXPECT_NE(full.Xmp.find("<xmp:Rating>4</xmp:Rating>"), std::string::npos) << full.Xmp.substr(0, 200);

  // The "Exif\0\0" some writers leave in front is not part of the block.
  EXPECT_EQ(MetadataOf(ReadBytes(DataFile("exif-prefixed.webp"))).Exif, full.Exif);
  EXPECT_TRUE(MetadataOf(ReadBytes(DataFile("lossy.webp"))).IsEmpty());
  EXPECT_TRUE(MetadataOf(ReadBytes(DataFile("anim.webp"))).IsEmpty());

  // Cut inside the XMP packet (the last chunk): what lies before the cut is read.
  const TBytes whole = ReadBytes(DataFile("metadata.webp"));
  // Dropping the last 100 bytes cuts into the XMP chunk; the ICC and Exif chunks before it must
  // still be read.
  const TEmbeddedMetadata cut = MetadataOf(TBytes(whole.begin(), whole.end() - 100));
  EXPECT_EQ(cut.Icc, full.Icc);
  EXPECT_EQ(cut.Exif, full.Exif);

  TEmbeddedMetadata none;
  const TBytes jpeg = ReadBytes(DataFile("lossy.ref.ppm"));
  // A PPM is not a RIFF/WebP file, so the read reports false.
  EXPECT_FALSE(TWebpGraphic::ReadEmbeddedMetadata(jpeg.data(), jpeg.size(), none));
  // 11 bytes are shorter than the 12-byte RIFF header.
  EXPECT_FALSE(TWebpGraphic::ReadEmbeddedMetadata(whole.data(), 11, none));
  EXPECT_FALSE(TWebpGraphic::ReadEmbeddedMetadata(nullptr, 0, none));
  // None of the three failed reads may leave anything in the output.
  EXPECT_TRUE(none.IsEmpty());
}

class WebpMetadata : public testing_support::TTempFolderTest {
 protected:
  WebpMetadata() : TTempFolderTest("webp") {}

  // One tag as exiftool prints it, numbers unconverted.
  static std::string ExifTool(const std::string& File, const std::string& Tag) {
    // -s3 prints the value alone, -n keeps numbers unconverted, and stderr is discarded.
    const std::string command = "exiftool -s3 -n '-" + Tag + "' '" + File + "' 2>/dev/null";
    std::string text;
    // If the process cannot be started, the result is an empty string, which fails the comparison.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
      ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

TEST_F(WebpMetadata, SavedBlocksAreReadBackByUsAndByExifTool) {
  const TEmbeddedMetadata source = MetadataOf(ReadBytes(DataFile("metadata.webp")));
  auto photo = Photo();
  photo->SaveMetadata = source;
  const TBytes file = Save(*photo);
  // The blocks must come back exactly as given.
  EXPECT_EQ(MetadataOf(file), source);
  // An opaque save sets no alpha or animation bit, only the bits of the blocks present.
  EXPECT_EQ(Vp8xOf(file).Flags, kIccFlag | kExifFlag | kXmpFlag) << "opaque: no alpha flag";
  EXPECT_GE(Psnr(*Load(file), *photo), 28);

  const std::string saved = Path("saved.webp");
  WriteBytes(saved, file);
  EXPECT_EQ(ExifTool(saved, "IFD0:Make"), "NIKON CORPORATION");
  EXPECT_EQ(ExifTool(saved, "ExifIFD:DateTimeOriginal"), "2004:05:22 09:32:21");
  EXPECT_EQ(ExifTool(saved, "XMP-xmp:Rating"), "4");
  EXPECT_EQ(ExifTool(saved, "ICC_Profile:ProfileDescription"), "sRGB IEC61966-2.1");
}

TEST_F(WebpMetadata, OnlyTheGivenBlocksAreWrittenAndExifWithoutItsPrefix) {
  const TEmbeddedMetadata source = MetadataOf(ReadBytes(DataFile("metadata.webp")));
  struct TCase {
    TEmbeddedMetadata Given;
    std::uint8_t Flags;
  };
  TEmbeddedMetadata prefixed;
  prefixed.Exif = {'E', 'x', 'i', 'f', 0, 0};
  prefixed.Exif.insert(prefixed.Exif.end(), source.Exif.begin(), source.Exif.end());
  // TEmbeddedMetadata here runs Exif, Xmp, Icc, so the cases are XMP only, ICC only and prefixed
  // Exif only.
  for (const TCase& c : {TCase{{{}, source.Xmp, {}}, kXmpFlag}, TCase{{{}, {}, source.Icc}, kIccFlag},
                         TCase{prefixed, kExifFlag}}) {
    auto photo = Photo();
    photo->SaveMetadata = c.Given;
    const TBytes file = Save(*photo);
    EXPECT_EQ(Vp8xOf(file).Flags, c.Flags);
    TEmbeddedMetadata expected = c.Given;
    // Exif is saved without its "Exif\0\0" prefix, so it reads back as the unprefixed block.
    if (!expected.Exif.empty()) expected.Exif = source.Exif;
    EXPECT_EQ(MetadataOf(file), expected);
    // Only the Exif case is checked with exiftool, to show the unprefixed block is still found.
    if (c.Flags == kExifFlag) {
      WriteBytes(Path("exif.webp"), file);
      EXPECT_EQ(ExifTool(Path("exif.webp"), "IFD0:Make"), "NIKON CORPORATION");
    }
  }
}

}  // namespace
}  // namespace tav
