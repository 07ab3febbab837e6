/*
 * Checks how a codec-backed graphic loads one image or several from a stream or file, keeps the
 * extra images as numbered frames, copies pictures and attributes through Assign, and which
 * operations the base TDibGraphic refuses. Input files come from MakeTestFile, which takes one
 * list per image; the checks show each list is width, height and an RGB fill. ImageToLoad picks
 * the image for a single load. MultiLoad instead builds one frame per image, numbered from 1, and
 * copies frame 1 onto the picture. Failures are checked by exception type and by exact message
 * text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "imaging/bitmap32.h"
#include "imaging/tests/test_graphic.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

using testing_support::MakeTestFile;
using testing_support::TOtherTestGraphic;
using testing_support::TTestGraphic;

const TRgb kRed = MakeRgb(255, 0, 0);
const TRgb kGreen = MakeRgb(0, 255, 0);
const TRgb kBlue = MakeRgb(0, 0, 255);

// Each call gives a fresh stream at position 0 holding three images in order: 2x3 red, 4x5 green
// and 6x7 blue, so the checks can tell the images apart by width and colour.
TMemoryStream ThreeImages() {
  return TMemoryStream(MakeTestFile({{2, 3, 255, 0, 0}, {4, 5, 0, 255, 0}, {6, 7, 0, 0, 255}}));
}

TEST(CommonLoad, SingleLoadReadsImageToLoad) {
  TMemoryStream s = ThreeImages();
  TTestGraphic g;
  // Image numbers start at 1, so 2 selects the 4x5 green image; a single load leaves the frame
  // list empty.
  g.ImageToLoad = 2;
  g.LoadFromStream(s);
  EXPECT_EQ(g.GetWidth(), 4);
  EXPECT_EQ(g.GetRGB(0, 0), kGreen);
  EXPECT_EQ(g.FrameCount(), 0);
}

TEST(CommonLoad, MultiLoadMakesOneFramePerImageAndShowsTheFirst) {
  TMemoryStream s = ThreeImages();
  TTestGraphic g;
  g.MultiLoad = true;
  // Set before loading so the checks can see that each new frame takes the owner's background
  // colour.
  g.BackgroundColor = MakeRgb(9, 9, 9);
  g.LoadFromStream(s);
  ASSERT_EQ(g.FrameCount(), 3);
  EXPECT_TRUE(g.MultiLoad);
  // Frame 1 is current after a multi-load and its picture is what the graphic shows: width 2 and
  // red at (1,2).
  EXPECT_EQ(g.CurrentFrame(), 1);
  EXPECT_EQ(g.GetWidth(), 2);
  EXPECT_EQ(g.GetRGB(1, 2), kRed);
  EXPECT_EQ(g.GetFrame(3).GetRGB(0, 0), kBlue);
  // Each frame is created with the owner's own class, not the base class.
  EXPECT_EQ(g.GetFrame(2).ClassName(), "TTestGraphic");
  EXPECT_EQ(g.GetFrame(2).BackgroundColor, MakeRgb(9, 9, 9));
}

TEST(CommonLoad, MultiLoadOfASingleImageSwitchesMultiLoadOff) {
  // The two filler bytes show that loading starts at the stream's current position rather than at
  // 0.
  std::vector<std::uint8_t> bytes{0xEE, 0xEE};  // the picture starts at position 2
  const auto file = MakeTestFile({{3, 3, 1, 2, 3}});
  bytes.insert(bytes.end(), file.begin(), file.end());
  TMemoryStream s(bytes);
  s.SetPosition(2);
  TTestGraphic g;
  g.MultiLoad = true;
  g.LoadFromStream(s);
  // With only one image in the file, MultiLoad is cleared and the image is loaded as the picture
  // with no frames.
  EXPECT_FALSE(g.MultiLoad);
  EXPECT_EQ(g.FrameCount(), 0);
  EXPECT_EQ(g.GetRGB(0, 0), MakeRgb(1, 2, 3));
}

TEST(CommonLoad, MultiLoadOfNoImagesRaisesFrameOne) {
  // A file of zero images: the multi-load ends by selecting frame 1, which fails with the same
  // message GetFrame gives for any missing number.
  TMemoryStream s(MakeTestFile({}));
  TTestGraphic g;
  g.MultiLoad = true;
  try {
    g.LoadFromStream(s);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Frame 1 does not exist");
  }
}

TEST(CommonLoad, SecondMultiLoadReplacesFramesAndPicture) {
  TTestGraphic g;
  g.MultiLoad = true;
  TMemoryStream first = ThreeImages();
  g.LoadFromStream(first);
  TMemoryStream second(MakeTestFile({{8, 8, 0, 0, 255}, {9, 9, 0, 255, 0}}));
  g.LoadFromStream(second);
  ASSERT_EQ(g.FrameCount(), 2);
  EXPECT_EQ(g.CurrentFrame(), 1);
  EXPECT_EQ(g.GetWidth(), 8) << "the old frame 1 must not stay on show";
  EXPECT_EQ(g.GetRGB(0, 0), kBlue);
}

TEST(CommonLoad, FailingFrameLeavesEarlierFramesAndThePicture) {
  // Claims three images but holds two: the third single load fails.
  auto bytes = MakeTestFile({{2, 2, 255, 0, 0}, {3, 3, 0, 255, 0}});
  bytes[3] = 3;
  TMemoryStream s(bytes);
  TTestGraphic g;
  // A 5x5 blue picture is set up first, so the checks below show that a failing multi-load keeps
  // the two frames already read and the picture that was on show.
  g.NewImage(5, 5, TImageFormat::ifTrueColor, nullptr, 0, 0);
  g.Fill(kBlue);
  g.MultiLoad = true;
  EXPECT_THROW(g.LoadFromStream(s), EReadError);
  EXPECT_EQ(g.FrameCount(), 2);
  EXPECT_EQ(g.GetWidth(), 5);
  EXPECT_EQ(g.GetRGB(0, 0), kBlue);
}

TEST(CommonLoad, NothingToReadEmptiesWithoutAskingTheCodec) {
  TMemoryStream s = ThreeImages();
  // Seeking to the end leaves no bytes to read, so the load only empties the graphic.
  s.Seek(0, TSeekOrigin::soEnd);
  TTestGraphic g;
  g.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  // SingleLoads is a static count of codec single loads; it is reset here so the final check
  // covers both the exhausted stream and the empty file.
  TTestGraphic::SingleLoads = 0;
  g.LoadFromStream(s);
  EXPECT_TRUE(g.IsEmpty());

  // The check below relies on the new temporary file having no bytes.
  const std::string empty = CreateTempFile("frames_test", "tst");
  g.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  g.LoadFromFile(empty);
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_EQ(TTestGraphic::SingleLoads, 0);
  std::remove(empty.c_str());

  // A file that cannot be opened raises EFOpenError, unlike an empty file, which just empties the
  // graphic.
  EXPECT_THROW(g.LoadFromFile("/nonexistent/picture.tst"), EFOpenError);
}

TEST(CommonLoad, FileLoadCountsAndMultiLoads) {
  const std::string name = CreateTempFile("frames_test", "tst");
  {
    // The inner block closes the ofstream, which flushes the bytes, before the graphic opens the
    // same file.
    const auto bytes = MakeTestFile({{2, 3, 255, 0, 0}, {4, 5, 0, 255, 0}});
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  TTestGraphic g;
  // Counts the images in the file without loading any of them.
  EXPECT_EQ(g.GetImageCountFromFile(name), 2);
  g.MultiLoad = true;
  g.LoadFromFile(name);
  EXPECT_EQ(g.FrameCount(), 2);
  EXPECT_EQ(g.GetFrame(2).GetRGB(0, 0), kGreen);
  std::remove(name.c_str());
}

TEST(Frames, SelectingCopiesTheFrameAndSignalsOnlyOnChange) {
  TMemoryStream s = ThreeImages();
  TTestGraphic g;
  g.MultiLoad = true;
  g.LoadFromStream(s);
  int changes = 0;
  // The sender must be the graphic itself; the counter shows whether a call signalled a change.
  g.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &g);
    ++changes;
  };
  g.SetCurrentFrame(3);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(g.GetWidth(), 6);
  // Selecting the frame that is already current does not signal again.
  g.SetCurrentFrame(3);
  EXPECT_EQ(changes, 1);
  // Frame 0, one past the count and a negative number all give the same message, with the number
  // filled in.
  for (int bad : {0, 4, -1}) {
    try {
      g.GetFrame(bad);
      FAIL();
    } catch (const EQuorrantError& e) {
      EXPECT_EQ(std::string(e.what()), "Frame " + std::to_string(bad) + " does not exist");
    }
  }
  EXPECT_THROW(g.SetCurrentFrame(4), EQuorrantError);
  // A refused selection leaves frame 3 current.
  EXPECT_EQ(g.CurrentFrame(), 3);
}

TEST(Assign, EmptySourceKeepsPixelsButTakesAttributesAndFrames) {
  TTestGraphic dest;
  dest.NewImage(3, 3, TImageFormat::ifTrueColor, nullptr, 0, 0);
  dest.Fill(kRed);
  // Dest starts with a red 3x3 picture and one frame; the source is an empty TDibGraphic with
  // non-default attributes.
  dest.AddFrame(std::make_unique<TTestGraphic>());
  TDibGraphic source;
  source.BackgroundColor = kGreen;
  source.OverwriteFileBackground = true;
  source.TransparentPixel = TTransparentPixel::tpTopRight;
  source.TransparentColor = kBlue;
  // ImageToLoad is set only to show that it is not copied: dest keeps its default of 1.
  source.ImageToLoad = 5;
  dest.Assign(&source);
  EXPECT_EQ(dest.GetWidth(), 3);
  EXPECT_EQ(dest.GetRGB(2, 2), kRed);
  EXPECT_EQ(dest.BackgroundColor, kGreen);
  EXPECT_TRUE(dest.OverwriteFileBackground);
  EXPECT_EQ(dest.TransparentPixel, TTransparentPixel::tpTopRight);
  EXPECT_EQ(dest.TransparentColor, kBlue);
  EXPECT_EQ(dest.ImageToLoad, 1) << "not one of the copied attributes";
  // The frame list is taken from the source as well, so an empty source list clears dest's frame.
  EXPECT_EQ(dest.FrameCount(), 0);
}

TEST(Assign, CopiesPictureResolutionAndFramesByClass) {
  TDibGraphic source;
  source.NewImage(4, 2, TImageFormat::ifColor16, nullptr, 300, 0);
  source.SetYDotsPerInch(0);  // no resolution stays no resolution
  source.SetPaletteIndex(3, 1, 9);
  // The two frames are of different classes so the copies can be checked to keep each frame's
  // class.
  source.AddFrame(std::make_unique<TOtherTestGraphic>());
  auto frame = std::make_unique<TTestGraphic>();
  frame->NewImage(2, 2, TImageFormat::ifGray256, nullptr, 0, 0);
  source.AddFrame(std::move(frame));

  TTestGraphic dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifColor16);
  EXPECT_EQ(dest.GetPaletteIndex(3, 1), 9);
  EXPECT_EQ(dest.XDotsPerInch(), 300);
  // Read from the header as pels per metre, so the zero vertical resolution set above must arrive
  // as zero.
  EXPECT_EQ(dest.BitmapInfo().BmpHeader.biYPelsPerMeter, 0);
  ASSERT_EQ(dest.FrameCount(), 2);
  EXPECT_EQ(dest.GetFrame(1).ClassName(), "TOtherTestGraphic");
  EXPECT_TRUE(dest.GetFrame(1).IsEmpty());
  EXPECT_EQ(dest.GetFrame(2).ClassName(), "TTestGraphic");
  EXPECT_EQ(dest.GetFrame(2).ImageFormat(), TImageFormat::ifGray256);
  // -1 means frames were copied but none of them is selected.
  EXPECT_EQ(dest.CurrentFrame(), -1);
}

TEST(Assign, FromOwnFrameIsSafe) {
  TTestGraphic g;
  auto frame = std::make_unique<TTestGraphic>();
  frame->NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  frame->Fill(kGreen);
  g.AddFrame(std::move(frame));
  // The source lives inside g's own frame list, which Assign clears; the picture must still come
  // through.
  g.Assign(&g.GetFrame(1));
  EXPECT_EQ(g.GetRGB(1, 1), kGreen);
  EXPECT_EQ(g.FrameCount(), 0);
  g.Assign(&g);  // assigning to itself changes nothing
  EXPECT_EQ(g.GetRGB(1, 1), kGreen);
}

TEST(Assign, NoneEmptiesPictureAndFrames) {
  TTestGraphic g;
  g.NewImage(2, 2, TImageFormat::ifTrueColor, nullptr, 0, 0);
  g.AddFrame(std::make_unique<TTestGraphic>());
  // A null source empties both the picture and the frame list.
  g.Assign(nullptr);
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_EQ(g.FrameCount(), 0);
}

TEST(Assign, OtherPictureIsDrawnOntoBlackTrueColor) {
  TBitmap32 bitmap(3, 2);
  bitmap.Fill(0x0000FF);  // red as 0x00BBGGRR
  // This pixel has a set top byte as well as the green byte; (2,1) must still read pure green.
  bitmap.ScanLine(1)[2] = 0xFF00FF00;
  TDibGraphic dib;
  dib.AddFrame(std::make_unique<TDibGraphic>());
  dib.Assign(&bitmap);
  EXPECT_EQ(dib.ImageFormat(), TImageFormat::ifTrueColor);
  EXPECT_EQ(dib.GetWidth(), 3);
  EXPECT_EQ(dib.GetRGB(0, 0), kRed);
  EXPECT_EQ(dib.GetRGB(2, 1), kGreen);
  EXPECT_EQ(dib.FrameCount(), 0);
}

TEST(Assign, UnknownDestinationsAndSourcesRaise) {
  TDibGraphic dib;
  TPersistent other;
  try {
    // AssignTo with an unsupported target raises EQuorrantError.
    dib.AssignTo(other);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TDibGraphic to a TPersistent");
  }
  TTestGraphic codec;
  try {
    codec.AssignTo(other);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TDibGraphic to a TPersistent") << "always names TDibGraphic";
  }
  try {
    // Assigning from an unsupported source raises EConvertError instead.
    dib.Assign(&other);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TPersistent to a TDibGraphic");
  }
  TTestGraphic dest;
  dib.NewImage(1, 1, TImageFormat::ifGray16, nullptr, 0, 0);
  // AssignTo a TDibGraphic descendant works and carries the format across.
  dib.AssignTo(dest);
  EXPECT_EQ(dest.ImageFormat(), TImageFormat::ifGray16);
}

TEST(CodecContract, BaseClassRefusesToSaveAndAppend) {
  TDibGraphic dib;
  TMemoryStream s;
  try {
    dib.SaveToStream(s);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "Saving to format  is not supported");
  }
  TOtherTestGraphic other;
  try {
    other.AppendToStream(s);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_STREQ(e.what(), "The TOtherTestGraphic format does not support multiple images");
  }
  // The base class reports one image for the stream and cannot read it, yet claims it can save.
  EXPECT_EQ(dib.GetImageCount(s), 1);
  EXPECT_FALSE(TDibGraphic::CanRead(s));
  EXPECT_TRUE(TDibGraphic::CanSave());
  // Class-level queries go through DibGraphicClassOf without an instance.
  EXPECT_FALSE(DibGraphicClassOf<TOtherTestGraphic>().CanSave());
  EXPECT_EQ(DibGraphicClassOf<TOtherTestGraphic>().PrimaryFileExt(), "tst");
}

// Supplies pictures for multi-image saves and counts how many it freed.
struct PictureSource {
  // Number of handed-over pictures whose destructor has run.
  int Freed = 0;
  std::vector<TRgb> Colors;
  // The callback builds a picture n pixels wide and 1 high, filled with Colors[n-1] for the
  // 1-based n, and gives up ownership by setting freeGraphic.
  TGetGraphicMethod Method() {
    return [this](int n, bool& freeGraphic) -> TGraphic* {
      // A subclass whose destructor bumps the counter, so the check can see that the saver deleted
      // every picture it was handed.
      struct Counted : TTestGraphic {
        int* Counter;
        explicit Counted(int* c) : Counter(c) {}
        ~Counted() override { ++*Counter; }
      };
      auto owned = std::make_unique<Counted>(&Freed);
      owned->NewImage(n, 1, TImageFormat::ifTrueColor, nullptr, 0, 0);
      owned->Fill(Colors[static_cast<std::size_t>(n - 1)]);
      freeGraphic = true;  // handed over: the saver frees it
      return owned.release();
    };
  }
};

TEST(CodecContract, MultiSaveWritesFirstThenAppends) {
  PictureSource source{0, {kRed, kGreen, kBlue}};
  TTestGraphic saver;
  TMemoryStream s;
  // A count of 0 writes nothing to the stream.
  saver.MultiSaveToStream(s, 0, source.Method());
  EXPECT_EQ(s.Size(), 0);
  saver.MultiSaveToStream(s, 3, source.Method());
  // All three handed-over pictures were deleted by the saver.
  EXPECT_EQ(source.Freed, 3);
  EXPECT_EQ(saver.GetRGB(0, 0), kBlue) << "holds the last picture";
  s.SetPosition(0);
  TTestGraphic check;
  check.MultiLoad = true;
  check.LoadFromStream(s);
  ASSERT_EQ(check.FrameCount(), 3);
  EXPECT_EQ(check.GetFrame(2).GetRGB(0, 0), kGreen);
  EXPECT_EQ(check.GetFrame(3).GetWidth(), 3);

  TOtherTestGraphic noAppend;
  TMemoryStream t;
  EXPECT_THROW(noAppend.MultiSaveToStream(t, 2, source.Method()), EQuorrantError);
  // Freed rising from 3 to 5 shows that both pictures handed over are deleted although the append
  // throws.
  EXPECT_EQ(source.Freed, 5);
}

}  // namespace
}  // namespace tav
