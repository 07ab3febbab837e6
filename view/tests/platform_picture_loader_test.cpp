/*
 * Tests for the platform picture loader. Each test builds a graphic with CreatePlatformGraphic
 * from an extension and loads a test file through a memory stream. It then checks the size, the
 * image format and, where ImageMagick can run, the pixels against ImageMagick's own decode.
 * Further tests cover refusing bytes that do not match the named format, loading animated GIF
 * frames all at once or singly, acting as the decoding fallback for FreeImage-backed classes, and
 * decoding on several threads at once.
 */
#include "view/platform_picture_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/graphic_registry.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::DecodeWithImageMagick;
using testing_support::MaxDifference;

// Joins the test data folder with a relative name, so "bmp/pal1.bmp" becomes
// "<data>/bmp/pal1.bmp".
std::string Data(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

// ImageNo 0 switches on MultiLoad so every frame is read; any other number picks that single
// image, and the default 1 is the first image. The whole file is read into memory before decoding
// starts.
std::unique_ptr<TDibGraphic> Load(const std::string& File, const std::string& Extension, int ImageNo = 1) {
  std::unique_ptr<TDibGraphic> graphic = CreatePlatformGraphic(Extension);
  if (ImageNo == 0)
    graphic->MultiLoad = true;
  else
    graphic->ImageToLoad = ImageNo;
  TMemoryStream stream;
  stream.LoadFromFile(Data(File));
  graphic->LoadFromStream(stream);
  return graphic;
}

// Returns only the message of an EInvalidGraphic; any other exception escapes and fails the test.
// A successful load returns "no error", so a comparison against the expected message fails and
// shows what happened.
std::string LoadError(const std::string& File, const std::string& Extension, int ImageNo = 1) {
  try {
    Load(File, Extension, ImageNo);
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  }
  return "no error";
}

struct TDecodeCase {
  const char* File;
  const char* Extension;
  int Width;
  int Height;
  TImageFormat Format;
  const char* MagickOptions;  // null: no comparison
  // The largest per-channel difference MaxDifference may report against ImageMagick's decode.
  int Tolerance = 1;
};

class PlatformPictureDecode : public testing::TestWithParam<TDecodeCase> {};

// Each picture arrives through the bitmap import: palette pictures keep their palette,
// with the format from its size; everything else is true colour over white.
TEST_P(PlatformPictureDecode, GivesTheFormatOfItsPaletteAndTheRightPixels) {
  const TDecodeCase& c = GetParam();
  const std::unique_ptr<TDibGraphic> graphic = Load(c.File, c.Extension);
  EXPECT_EQ(graphic->GetWidth(), c.Width);
  EXPECT_EQ(graphic->GetHeight(), c.Height);
  EXPECT_EQ(graphic->ImageFormat(), c.Format);
  // A null MagickOptions skips the pixel check, while an empty string still compares against
  // ImageMagick's decode with no extra options.
  if (c.MagickOptions == nullptr) return;
  const auto expected = DecodeWithImageMagick(Data(c.File), c.MagickOptions);
  // When ImageMagick cannot be run, the case is skipped rather than failed, since the size and
  // format checks have already run.
  if (!expected) GTEST_SKIP() << "ImageMagick is not available";
  EXPECT_LE(MaxDifference(*graphic, *expected), c.Tolerance);
}

// The extensions are given as ".bmp", "BMP" and "x.dib", so a bare name, upper case and a name
// with a dot in front must all be accepted.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlatformPictureDecode,
    testing::Values(TDecodeCase{"bmp/pal1.bmp", ".bmp", 127, 64, TImageFormat::ifBlackWhite, ""},
                    TDecodeCase{"bmp/pal4rle.bmp", ".bmp", 127, 64, TImageFormat::ifColor16, ""},
                    TDecodeCase{"bmp/pal8os2.bmp", "BMP", 127, 64, TImageFormat::ifColor256, ""},
                    // We widen 5 and 6 bits by rounding, ImageMagick by repeating the top bits.
                    TDecodeCase{"bmp/rgb16-565.bmp", ".bmp", 127, 64, TImageFormat::ifTrueColor, "", 1},
                    TDecodeCase{"bmp/rgba32-v5.bmp", "x.dib", 127, 64, TImageFormat::ifTrueColor,
                                "-background white -flatten"},
                    // Qt hands GIF frames over as 32-bit pictures.
                    TDecodeCase{"gif/porsche.gif", ".gif", 320, 200, TImageFormat::ifTrueColor, ""},
                    TDecodeCase{"png/basn6a16.png", ".png", 32, 32, TImageFormat::ifTrueColor,
                                "-background white -flatten"},
                    TDecodeCase{"ico/python.ico", ".ico", 48, 48, TImageFormat::ifTrueColor, nullptr},
                    TDecodeCase{"ico/sdl-sample.cur", ".cur", 23, 42, TImageFormat::ifTrueColor, nullptr},
                    TDecodeCase{"wmf/drawing.wmf", ".wmf", 110, 110, TImageFormat::ifTrueColor, nullptr},
                    TDecodeCase{"emf/drawing.emf", ".emf", 110, 110, TImageFormat::ifTrueColor, nullptr}));

TEST(PlatformPictureLoader, CompositesTransparencyOverTheBackgroundColour) {
  // The background is set before loading and made pure red so that compositing is visible; the
  // decode cases above rely on the white background instead.
  auto graphic = CreatePlatformGraphic(".png");
  graphic->BackgroundColor = MakeRgb(255, 0, 0);
  TMemoryStream stream;
  stream.LoadFromFile(Data("png/basn6a16.png"));
  graphic->LoadFromStream(stream);
  const auto expected =
      DecodeWithImageMagick(Data("png/basn6a16.png"), "-background 'rgb(255,0,0)' -flatten");
  if (!expected) GTEST_SKIP() << "ImageMagick is not available";
  EXPECT_LE(MaxDifference(*graphic, *expected), 1);
}

// Qt would recognise the JPEG in jpeg-named.png at once; the retry under other
// extensions depends on this decoder refusing it.
TEST(PlatformPictureLoader, DecodesOnlyTheFormatTheExtensionNames) {
  // rfind(prefix, 0) == 0 tests whether the message starts with the prefix, because the text after
  // the bracket varies.
  EXPECT_EQ(LoadError("other/jpeg-named.png", ".png").rfind("Invalid PNG file (", 0), 0u);
  EXPECT_EQ(LoadError("other/jpeg-named.png", ".bmp"), "Invalid bitmap: the file does not start with BM");
  EXPECT_EQ(Load("other/jpeg-named.png", ".jpg")->GetWidth(), 150);
  EXPECT_EQ(LoadError("broken/plain-text.jpg", ".gif").rfind("Invalid GIF file (", 0), 0u);
  EXPECT_EQ(LoadError("bmp/pal1.bmp", ".pdf"), "Unknown picture file extension (.pdf)");
  // An argument without a dot is reported with a leading dot added.
  EXPECT_EQ(LoadError("bmp/pal1.bmp", "noextension"), "Unknown picture file extension (.noextension)");
  // A dot inside a folder name does not make an extension.
  EXPECT_TRUE(PlatformPictureFormat("a.folder/readme").isEmpty());
  EXPECT_EQ(PlatformPictureFormat("/pics/a.JPE"), "jpeg");
}

TEST(PlatformPictureLoader, BmpFilesGoToOurOwnDecoder) {
  for (const char* extension : {".bmp", "x.DIB"})
    EXPECT_EQ(CreatePlatformGraphic(extension)->ClassName(), "TBmpGraphic") << extension;
  // Run-length data that breaks the rules keeps what it decoded, inside the picture.
  const auto graphic = Load("broken/badrle.bmp", ".bmp");
  EXPECT_EQ(graphic->GetWidth(), 127);
  EXPECT_EQ(graphic->GetHeight(), 64);
}

TEST(PlatformPictureLoader, AnimatedGifFramesAreReadInOnePassOrOneByOne) {
  const auto all = Load("gif/welcome2.gif", ".gif", 0);
  // This is ASSERT rather than EXPECT so the GetFrame calls below never run on a wrong frame
  // count.
  ASSERT_EQ(all->FrameCount(), 6);
  // Frames are numbered from 1, and after a multi-load the graphic shows frame 1.
  EXPECT_EQ(all->CurrentFrame(), 1);
  EXPECT_EQ(MaxDifference(*all, AsRgbPicture(all->GetFrame(1))), 0);
  const auto second = Load("gif/welcome2.gif", ".gif", 2);
  // Loading a single image, even from an animation, leaves no frame list.
  EXPECT_EQ(second->FrameCount(), 0);
  EXPECT_EQ(MaxDifference(*second, AsRgbPicture(all->GetFrame(2))), 0);
  // Frames are whole pictures, as the animation shows them, transparency over white.
  for (int frame : {1, 2}) {
    // ImageMagick's -delete takes zero-based indices. For frame 1, deleting 1-5 leaves index 0;
    // for frame 2, deleting 0 and 2-5 leaves index 1.
    const std::string keep = frame == 1 ? "1-5" : "0,2-5";
    const auto expected = DecodeWithImageMagick(Data("gif/welcome2.gif"),
                                                "-coalesce -delete " + keep + " -background white -flatten");
    if (!expected) GTEST_SKIP() << "ImageMagick is not available";
    EXPECT_EQ(MaxDifference(all->GetFrame(frame), *expected), 0) << frame;
  }
  // The file has only six frames, so image 7 is out of range.
  EXPECT_EQ(LoadError("gif/welcome2.gif", ".gif", 7), "Image 7 does not exist");

  TPlatformPictureGraphic gif(".gif");
  TMemoryStream stream;
  stream.LoadFromFile(Data("gif/welcome2.gif"));
  stream.SetPosition(0);
  EXPECT_EQ(gif.GetImageCount(stream), 6);
  // Counting the images must leave the stream where it started, so that a load can follow it.
  EXPECT_EQ(stream.Position(), 0);

  // A single-image file multi-loads as one picture without frames.
  EXPECT_EQ(Load("gif/porsche.gif", ".gif", 0)->FrameCount(), 0);
}

// Frame 1 is selected before reloading, then a five-frame file two pixels wide replaces
// everything. The picture shown must be frame 1 of the new file, not anything left over from the
// old one.
TEST(PlatformPictureLoader, ASecondMultiLoadReplacesTheFramesAndThePicture) {
  TPlatformPictureGraphic gif(".gif");
  gif.MultiLoad = true;
  TMemoryStream stream;
  stream.LoadFromFile(Data("gif/welcome2.gif"));
  gif.LoadFromStream(stream);
  gif.SetCurrentFrame(1);
  TMemoryStream other;
  other.LoadFromFile(Data("gif/dispose-restore-previous.gif"));
  gif.MultiLoad = true;
  gif.LoadFromStream(other);
  EXPECT_EQ(gif.FrameCount(), 5);
  EXPECT_EQ(gif.GetWidth(), 2);
  EXPECT_EQ(MaxDifference(gif, AsRgbPicture(gif.GetFrame(1))), 0);
}

TEST(PlatformPictureLoader, ServesAsTheBridgeFallbackForItsCallersFormat) {
  std::string error;
  // TPngGraphic relies on FreeImage, so the library has to be bound before that class is used.
  ASSERT_TRUE(BindFreeImage(error)) << error;
  TMemoryStream png;
  png.LoadFromFile(Data("png/basn3p04.png"));
  TPngGraphic graphic;
  // On success the fallback fills the caller's own graphic object and returns true. The PNG's
  // palette decides the format, here ifColor16.
  ASSERT_TRUE(DecodeWithPlatformLoader(png, graphic));
  EXPECT_EQ(graphic.GetWidth(), 32);
  EXPECT_EQ(graphic.ImageFormat(), TImageFormat::ifColor16);

  // The JPEG bytes are not a PNG for the fallback either.
  TMemoryStream jpeg;
  jpeg.LoadFromFile(Data("other/jpeg-named.png"));
  // A mismatch makes the fallback return false instead of throwing an exception.
  EXPECT_FALSE(DecodeWithPlatformLoader(jpeg, graphic));
  // A class whose format Qt does not read is declined without reading.
  TDibGraphic plain;
  EXPECT_FALSE(DecodeWithPlatformLoader(png, plain));

  // Once installed, the loader is reached through TPngGraphic's own LoadFromStream. The JPEG bytes
  // must then raise EInvalidGraphic and leave the graphic empty.
  InstallPlatformPictureLoader();
  TPngGraphic viaBridge;
  // The fallback call above has already read this stream, so it is rewound first.
  jpeg.SetPosition(0);
  EXPECT_THROW(viaBridge.LoadFromStream(jpeg), EInvalidGraphic);
  EXPECT_TRUE(viaBridge.IsEmpty());
}

TEST(PlatformPictureLoader, DecodesOnSeveralThreadsAtOnce) {
  const std::vector<std::pair<std::string, std::string>> files = {{"bmp/pal4rle.bmp", ".bmp"},
                                                                  {"gif/welcome2.gif", ".gif"},
                                                                  {"png/basn6a16.png", ".png"},
                                                                  {"ico/python.ico", ".ico"}};
  std::vector<testing_support::TRgbPicture> expected;
  // Reference pictures are decoded on one thread before any worker starts.
  for (const auto& [file, ext] : files) expected.push_back(AsRgbPicture(*Load(file, ext)));
  // There are two threads per file, and thread t decodes file t % 4. Each thread writes only its
  // own slot in worst, so the vector needs no lock.
  std::vector<int> worst(files.size() * 2, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < worst.size(); ++t)
    threads.emplace_back([&, t] {
      const std::size_t i = t % files.size();
      for (int n = 0; n < 10; ++n)
        worst[t] = std::max(worst[t], MaxDifference(*Load(files[i].first, files[i].second), expected[i]));
    });
  for (std::thread& thread : threads) thread.join();
  // Every slot must be 0: each decode on several threads must match the single-threaded decode
  // exactly.
  for (int w : worst) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace tav
