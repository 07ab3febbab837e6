/*
 * Tests TImageScrollBoxPicture loading, saving, appending, counting and clearing against real
 * files in a temporary folder. The fixture binds FreeImage, registers the standard formats,
 * installs the Qt fallback loader and counts OnNewGraphic calls, so each test can check whether
 * the view announced a new picture. Failure cases first load a known GIF and then check that a
 * failed operation left that picture, its name and the folder's contents as required. The last
 * tests check the display hooks and that the wait cursor is shown once per save, also when several
 * threads save at once.
 */
#include "view/image_scroll_box_picture.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/graphic_registry.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "view/platform_picture_loader.h"
#include "view/wait_cursor.h"

namespace tav {
namespace {

using testing_support::AsRgbPicture;
using testing_support::ExpectSameColours;
using testing_support::MakeRandomPicture;
using testing_support::MaxDifference;

// TAVLUME_TEST_DATA is the root of the read-only test pictures; written files go to FDir instead.
std::string Data(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

// Reads a whole file's bytes, used to compare files and to build in-memory streams.
std::vector<std::uint8_t> Bytes(const std::string& File) {
  TMemoryStream stream;
  stream.LoadFromFile(File);
  return stream.Bytes();
}

class ImageViewPicture : public testing::Test {
 protected:
  // Each test gets its own temporary folder from mkdtemp's pattern, so tests that count folder
  // entries do not see each other's files.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
    RegisterStandardGraphicFormats();
    InstallPlatformPictureLoader();
    char pattern[] = "/tmp/tavlume-view-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FDir = pattern;
    FView.OnNewGraphic = [this](TDibGraphic&) { ++FNewGraphics; };
  }
  // The folder is removed with everything in it, and a failed removal fails the test.
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + FDir + "'").c_str()), 0); }

  std::string Path(const std::string& Name) const { return FDir + "/" + Name; }
  void CopyData(const std::string& From, const std::string& To) const {
    TMemoryStream(Bytes(Data(From))).SaveToFile(Path(To));
  }
  // Lists the folder's names, leaving out only "." and "..", sorted so they can be compared with a
  // fixed list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(FDir.c_str());
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        names.push_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The picture in a state that a failed operation must not touch.
  void LoadSomething() {
    // Loads the 320 by 200 GIF as all frames; the counter is reset so a test counts only its own
    // new pictures.
    FView.LoadFromFile(Data("gif/porsche.gif"), 0);
    FNewGraphics = 0;
  }

  std::string FDir;
  TImageScrollBoxPicture FView;
  int FNewGraphics = 0;
};

// One load case: the data file, the class the view must pick for it and the picture's size.
struct TLoadCase {
  const char* File;
  const char* ClassName;
  int Width;
  int Height;
};

class LoadByExtension : public ImageViewPicture, public testing::WithParamInterface<TLoadCase> {};

// Image 1 is asked for, so multi-page files still yield one picture of the given size. The class
// name shows which decoder was picked: GIF reaches TPlatformPictureGraphic, while icons and
// metafiles reach our own decoders through CreatePlatformGraphic.
TEST_P(LoadByExtension, EveryRegisteredCodecAndTheFallback) {
  const TLoadCase& c = GetParam();
  FView.LoadFromFile(Data(c.File), 1);
  EXPECT_EQ(FView.Graphic().ClassName(), c.ClassName);
  EXPECT_EQ(FView.Graphic().GetWidth(), c.Width);
  EXPECT_EQ(FView.Graphic().GetHeight(), c.Height);
  EXPECT_EQ(FView.FileName(), Data(c.File));
  EXPECT_EQ(FNewGraphics, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadByExtension,
                         testing::Values(TLoadCase{"tiff/multipage.tiff", "TTiffGraphic", 10, 10},
                                         TLoadCase{"other/hopper_1bit_plain.pbm", "TPpmGraphic", 128, 128},
                                         TLoadCase{"jpeg/testimgari.jpg", "TJpegGraphic", 227, 149},
                                         TLoadCase{"other/ega-4planes.pcx", "TPcxGraphic", 127, 64},
                                         TLoadCase{"other/three-pages.dcx", "TDcxGraphic", 447, 144},
                                         TLoadCase{"png/basn3p04.png", "TPngGraphic", 32, 32},
                                         TLoadCase{"other/200x32_rgba_tl_rle.tga", "TTgaGraphic", 200, 32},
                                         TLoadCase{"bmp/pal8os2.bmp", "TBmpGraphic", 127, 64},
                                         TLoadCase{"gif/porsche.gif", "TPlatformPictureGraphic", 320, 200},
                                         TLoadCase{"ico/python.ico", "TIconGraphic", 48, 48},
                                         TLoadCase{"wmf/drawing.wmf", "TMetaFileGraphic", 110, 110}));

// Image 0 loads every page as a frame with frame 1 current; page 2 is kept as RGB to compare with
// later loads.
TEST_F(ImageViewPicture, MultiPageFilesGiveFramesForImageZeroAndOnePageOtherwise) {
  FView.LoadFromFile(Data("tiff/multipage.tiff"), 0);
  ASSERT_EQ(FView.FrameCount(), 3);
  EXPECT_EQ(FView.CurrentFrame(), 1);
  const testing_support::TRgbPicture page2 = AsRgbPicture(FView.Frame(2));
  FView.SetCurrentFrame(2);
  EXPECT_EQ(MaxDifference(FView.Graphic(), page2), 0);

  // A single page by number leaves no frames and shows exactly that page.
  FView.LoadFromFile(Data("tiff/multipage.tiff"), 2);
  EXPECT_EQ(FView.FrameCount(), 0);
  EXPECT_EQ(MaxDifference(FView.Graphic(), page2), 0);

  FView.SetFileName(Data("gif/welcome2.gif"));
  EXPECT_EQ(FView.FrameCount(), 0);
  // The animated GIF's six frames come from TPlatformPictureGraphic's one-pass multi-load.
  FView.LoadFromFile(Data("gif/welcome2.gif"), 0);
  EXPECT_EQ(FView.FrameCount(), 6);
}

// Both a platform-loaded extension and a registered one are tried; a zero-length file gives an
// empty picture and still takes the name.
TEST_F(ImageViewPicture, AZeroLengthFileIsAnEmptyPicture) {
  TMemoryStream().SaveToFile(Path("empty.jpg"));
  TMemoryStream().SaveToFile(Path("empty.bmp"));
  for (const char* name : {"empty.jpg", "empty.bmp"}) {
    LoadSomething();
    FView.LoadFromFile(Path(name), 0);
    EXPECT_TRUE(FView.Graphic().IsEmpty()) << name;
    EXPECT_EQ(FView.FileName(), Path(name));
  }
}

// Opening fails before any decoder runs, so the view keeps its object, picture, name and counter.
TEST_F(ImageViewPicture, AFileThatCannotBeOpenedChangesNothing) {
  LoadSomething();
  TDibGraphic& before = FView.Graphic();
  EXPECT_THROW(FView.LoadFromFile(Path("missing.png"), 0), EFOpenError);
  EXPECT_EQ(&FView.Graphic(), &before);
  EXPECT_EQ(FView.Graphic().GetWidth(), 320);
  EXPECT_EQ(FView.FileName(), Data("gif/porsche.gif"));
  EXPECT_EQ(FNewGraphics, 0);
}

// In contrast to an open failure, a failed decode empties the picture but keeps the old name and
// fires no OnNewGraphic.
TEST_F(ImageViewPicture, ADecoderFailureLeavesAnEmptyPicture) {
  // Registered decoders and the platform loader; a JPEG named .png fails in both.
  const std::pair<const char*, const char*> cases[] = {{"broken/plain-text.jpg", "text.jpg"},
                                                       {"other/jpeg-named.png", "photo.png"},
                                                       {"broken/plain-text.jpg", "text.gif"}};
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(to);
    LoadSomething();
    CopyData(from, to);
    EXPECT_ANY_THROW(FView.LoadFromFile(Path(to), 0));
    EXPECT_TRUE(FView.Graphic().IsEmpty());
    EXPECT_EQ(FView.FileName(), Data("gif/porsche.gif"));
    EXPECT_EQ(FNewGraphics, 0);
  }
  // An extension that no registry entry and no Qt reader knows fails in TPictureReader's
  // constructor, with the key shown after a dot.
  CopyData("bmp/pal1.bmp", "picture.xyz");
  try {
    FView.LoadFromFile(Path("picture.xyz"), 0);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown picture file extension (.xyz)");
  }
}

TEST_F(ImageViewPicture, LoadingByContentKeepsTheOldPictureWhenNothingRecognisesIt) {
  LoadSomething();
  TMemoryStream png(Bytes(Data("png/basn3p04.png")));
  // With no extension given, the format is found from the content, here a PNG.
  FView.LoadFromStream(png, 0);
  EXPECT_EQ(FView.Graphic().ClassName(), "TPngGraphic");
  EXPECT_EQ(FNewGraphics, 1);

  TDibGraphic& before = FView.Graphic();
  TMemoryStream bmp(Bytes(Data("bmp/pal1.bmp")));
  try {
    // These BMP bytes are not recognised by content, so the load raises before any decoding and
    // the view keeps its old object.
    FView.LoadFromStream(bmp, 0);
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_EQ(e.Message(), "Unable to determine graphic format");
  }
  EXPECT_EQ(&FView.Graphic(), &before);
  EXPECT_EQ(FView.Graphic().GetWidth(), 32);
  // A recognised stream that fails to decode keeps the old picture as well.
  std::vector<std::uint8_t> cut = Bytes(Data("png/basn3p04.png"));
  // 60 bytes keep the PNG signature, so the format is recognised but decoding fails.
  cut.resize(60);
  TMemoryStream truncated(cut);
  EXPECT_ANY_THROW(FView.LoadFromStream(truncated, 0));
  EXPECT_EQ(&FView.Graphic(), &before);
}

TEST_F(ImageViewPicture, LoadingByExtensionReadsFromTheStreamsPosition) {
  // 17 bytes of junk come first; the load must start at position 17, not at the stream's start.
  std::vector<std::uint8_t> bytes(17, 'x');
  const std::vector<std::uint8_t> gif = Bytes(Data("gif/porsche.gif"));
  bytes.insert(bytes.end(), gif.begin(), gif.end());
  TMemoryStream stream(bytes);
  stream.SetPosition(17);
  // The extension is given in upper case and without a dot, and must still find the GIF decoder.
  FView.LoadFromStream(stream, "GIF", 1);
  EXPECT_EQ(FView.Graphic().GetWidth(), 320);
}

TEST_F(ImageViewPicture, SavesWithTheRegisteredEncoderAndReadsBack) {
  TDibGraphic picture;
  MakeRandomPicture(picture, TImageFormat::ifColor256, 33, 17, 1);
  FView.SetGraphic(picture);
  EXPECT_EQ(FNewGraphics, 1);
  // The names mix letter cases; each file is read back by a fresh view and compared colour by
  // colour.
  for (const char* name : {"out.png", "out.TIF", "out.pcx"}) {
    SCOPED_TRACE(name);
    FView.SaveToFile(Path(name));
    EXPECT_EQ(FView.FileName(), Path(name));
    TImageScrollBoxPicture other;
    other.LoadFromFile(Path(name), 1);
    ExpectSameColours(picture, other.Graphic());
  }
  TMemoryStream stream;
  // A stream save takes the extension with a dot, the load that reads it back takes it without
  // one; both must work.
  FView.SaveToStream(stream, ".tga");
  stream.SetPosition(0);
  TImageScrollBoxPicture other;
  other.LoadFromStream(stream, "tga", 1);
  ExpectSameColours(picture, other.Graphic());
}

// The JPEG encoder saves the view's own picture, lent, and writes the bytes a copy gives
// (a handler makes the view copy); the picture is back whether the save ends well or not.
TEST_F(ImageViewPicture, AJpegSaveLendsThePictureAndGivesItBack) {
  // True colour, 256 colours and grey are each tried, since the encoder may need a different pixel
  // layout for each.
  for (const TImageFormat format : {TImageFormat::ifTrueColor, TImageFormat::ifColor256, TImageFormat::ifGray256}) {
    SCOPED_TRACE(static_cast<int>(format));
    TDibGraphic picture;
    MakeRandomPicture(picture, format, 37, 19, 3);
    FView.SetGraphic(picture);
    const std::uint8_t* bits = FView.Graphic().Bits();
    // The pixels are copied before the saves so the picture can be compared after a failed save.
    const std::vector<std::uint8_t> pixels(bits, bits + picture.BitmapInfo().BmpHeader.biSizeImage);

    TMemoryStream lent;
    const std::uint8_t* encoded = nullptr;
    // With no progress handler the encoder works on the view's own bits.
    FView.SaveToStream(lent, ".jpg", [&](TDibGraphic& Encoder) { encoded = Encoder.Bits(); });
    EXPECT_EQ(encoded, bits);
    // With a progress handler set, the view hands the encoder a copy instead, as the differing
    // pointer shows; both saves must write the same bytes.
    FView.OnReadWriteProgress = [](TObject*, std::uint8_t) {};
    TMemoryStream copied;
    FView.SaveToStream(copied, ".jpg", [&](TDibGraphic& Encoder) { encoded = Encoder.Bits(); });
    EXPECT_NE(encoded, bits);
    FView.OnReadWriteProgress = nullptr;
    EXPECT_EQ(lent.Bytes(), copied.Bytes());

    TMemoryStream failed;
    // A failing handler must still give the picture back: same buffer, same format, same pixels.
    EXPECT_THROW(FView.SaveToStream(failed, ".jpg", [](TDibGraphic&) { throw EQuorrantError("injected"); }),
                 EQuorrantError);
    ASSERT_EQ(FView.Graphic().Bits(), bits);
    EXPECT_EQ(FView.Graphic().ImageFormat(), format);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), FView.Graphic().Bits()));
  }
}

// Saving as BMP has no registered encoder here, so both an existing and a new name fail. The
// message uses ExtractFileExt of the name, which for "noextension" is whatever that function
// returns for no extension.
TEST_F(ImageViewPicture, AnUnregisteredExtensionSavesNothingAndKeepsAnExistingFile) {
  CopyData("bmp/pal1.bmp", "kept.bmp");
  FView.LoadFromFile(Path("kept.bmp"), 0);
  for (const char* name : {"kept.bmp", "new.bmp", "noextension"}) {
    SCOPED_TRACE(name);
    try {
      FView.SaveToFile(Path(name));
      FAIL();
    } catch (const EQuorrantError& e) {
      EXPECT_EQ(e.Message(), Format("Graphic files of %s format are not supported or not registered",
                                    ExtractFileExt(name)));
    }
  }
  // The existing file keeps its bytes and no other file appears, so the check comes before
  // anything is written.
  EXPECT_EQ(Bytes(Path("kept.bmp")), Bytes(Data("bmp/pal1.bmp")));
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(FView.FileName(), Path("kept.bmp"));
  TMemoryStream stream;
  // A stream save fails the same way and writes nothing.
  EXPECT_THROW(FView.SaveToStream(stream, ".bmp"), EQuorrantError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(ImageViewPicture, ASaveThatFailsHalfWayLeavesTheOriginalBytes) {
  CopyData("tiff/multipage.tiff", "scan.tif");
  const std::vector<std::uint8_t> original = Bytes(Path("scan.tif"));
  FView.LoadFromFile(Data("gif/porsche.gif"), 0);

  // The first failure is raised before the encoder writes anything; it also checks that the TIFF
  // encoder was chosen by the extension.
  FView.OnBeforeSave = [](TObject*, TDibGraphic& Encoder) {
    EXPECT_EQ(Encoder.ClassName(), "TTiffGraphic");
    throw EQuorrantError("injected encoder error");
  };
  EXPECT_THROW(FView.SaveToFile(Path("scan.tif")), EQuorrantError);
  EXPECT_THROW(FView.SaveToFile(Path("new.tif")), EQuorrantError);
  EXPECT_THROW(FView.AppendToFile(Path("scan.tif")), EQuorrantError);
  FView.OnBeforeSave = nullptr;
  // Later, while the encoder is writing.
  FView.OnReadWriteProgress = [](TObject*, std::uint8_t Percent) {
    if (Percent > 0) throw EWriteError("injected write error");
  };
  EXPECT_THROW(FView.SaveToFile(Path("scan.tif")), EWriteError);
  EXPECT_THROW(FView.AppendToFile(Path("scan.tif")), EWriteError);
  TMemoryStream stream(original);
  EXPECT_THROW(FView.AppendToStream(stream, ".tif"), EWriteError);
  // An append to a stream that fails must leave the stream's bytes as they were.
  EXPECT_EQ(stream.Bytes(), original);

  EXPECT_EQ(Bytes(Path("scan.tif")), original);
  // Only the original file is left: a failed save or append must create no other files and must
  // keep the old bytes.
  EXPECT_EQ(Entries(), std::vector<std::string>{"scan.tif"});
  EXPECT_EQ(FView.FileName(), Data("gif/porsche.gif"));
  // Every failure path must also undo the wait cursor it showed.
  EXPECT_EQ(WaitCursorDepth(), 0);
}

TEST_F(ImageViewPicture, SaveErrorsNameTheTargetAndCreateNothing) {
  FView.LoadFromFile(Data("gif/porsche.gif"), 0);
  const std::string name = Path("no/such/folder/out.jpg");
  try {
    FView.SaveToFile(name);
    FAIL();
  } catch (const EFCreateError& e) {
    // The error names the full target path and gives the system's reason.
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". No such file or directory");
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ImageViewPicture, AppendingAddsAPageOnlyWhereTheFormatHasPages) {
  CopyData("tiff/multipage.tiff", "scan.tif");
  CopyData("png/basn3p04.png", "single.png");
  FView.LoadFromFile(Data("png/basn3p04.png"), 0);
  const std::string fileName = FView.FileName();
  // Appending adds a fourth page to the three-page TIFF and does not change the view's file name.
  FView.AppendToFile(Path("scan.tif"));
  EXPECT_EQ(FView.ImageCountFromFile(Path("scan.tif")), 4);
  EXPECT_EQ(FView.FileName(), fileName);

  TMemoryStream stream(Bytes(Data("tiff/multipage.tiff")));
  FView.AppendToStream(stream, "TIF");
  // After an append to a stream the position is left at its end.
  EXPECT_EQ(stream.Position(), stream.Size());
  stream.SetPosition(0);
  EXPECT_EQ(FView.ImageCountFromStream(stream, ".tif"), 4);

  try {
    // PNG holds one image, so the append is refused and the file keeps its bytes.
    FView.AppendToFile(Path("single.png"));
    FAIL();
  } catch (const EQuorrantError& e) {
    EXPECT_EQ(e.Message(), "The TPngGraphic format does not support multiple images");
  }
  EXPECT_EQ(Bytes(Path("single.png")), Bytes(Data("png/basn3p04.png")));
  EXPECT_THROW(FView.AppendToFile(Path("missing.tif")), EFOpenError);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"scan.tif", "single.png"}));
}

// Counts come only from registered codecs; files they do not handle count as one without being
// read.
TEST_F(ImageViewPicture, ImageCountsAskTheRegisteredCodecOnly) {
  EXPECT_EQ(FView.ImageCountFromFile(Data("tiff/multipage.tiff")), 3);
  EXPECT_EQ(FView.ImageCountFromFile(Data("other/three-pages.dcx")), 3);
  // Not read: an animated GIF and a text file both count as one.
  EXPECT_EQ(FView.ImageCountFromFile(Data("gif/welcome2.gif")), 1);
  CopyData("broken/plain-text.jpg", "text.bmp");
  EXPECT_EQ(FView.ImageCountFromFile(Path("text.bmp")), 1);
  EXPECT_THROW(FView.ImageCountFromFile(Path("missing.tif")), EFOpenError);
  TMemoryStream stream(Bytes(Data("tiff/multipage.tiff")));
  // A full file name serves as the extension, and counting leaves the stream at position 0.
  EXPECT_EQ(FView.ImageCountFromStream(stream, "x.tiff"), 3);
  EXPECT_EQ(stream.Position(), 0);
}

TEST_F(ImageViewPicture, ClearAndAssignmentKeepTheObjectAndForgetTheName) {
  FView.LoadFromFile(Data("tiff/multipage.tiff"), 0);
  FView.SetAnnotations("marks");
  TDibGraphic& source = FView.Graphic();
  FNewGraphics = 0;
  // Clear empties the existing object instead of replacing it, clears name, frames and
  // annotations, and counts as one new picture.
  FView.Clear();
  EXPECT_EQ(&FView.Graphic(), &source);
  EXPECT_TRUE(FView.Graphic().IsEmpty());
  EXPECT_EQ(FView.FrameCount(), 0);
  EXPECT_TRUE(FView.FileName().empty());
  EXPECT_TRUE(FView.Annotations().empty());
  EXPECT_EQ(FNewGraphics, 1);

  FView.SetFileName(Data("gif/porsche.gif"));
  EXPECT_EQ(FView.FileName(), Data("gif/porsche.gif"));
  // An empty name keeps the picture empty.
  FView.SetFileName("");
  EXPECT_TRUE(FView.Graphic().IsEmpty());
}

// The display hooks a widget overrides are called where the picture changes.
TEST_F(ImageViewPicture, DisplayHooksFollowEveryNewPicture) {
  // Redraws counts only calls made with GraphicChanged true; Selections counts every clear of the
  // selection.
  struct TCountingView : TImageScrollBoxPicture {
    int Redraws = 0;
    int Selections = 0;
    void Redraw(bool GraphicChanged) override { Redraws += GraphicChanged; }
    void ClearSelection() override { ++Selections; }
  } view;
  view.LoadFromFile(Data("gif/porsche.gif"), 0);
  EXPECT_EQ(view.Redraws, 1);
  EXPECT_EQ(view.Selections, 1);
  // A failed load by extension clears the selection but does not redraw.
  EXPECT_ANY_THROW(view.LoadFromFile(Data("broken/plain-text.jpg"), 0));
  EXPECT_EQ(view.Redraws, 1);
  EXPECT_EQ(view.Selections, 2);
  // Clear redraws, since the picture changed.
  view.Clear();
  EXPECT_EQ(view.Redraws, 2);
}

TEST_F(ImageViewPicture, SavingShowsTheWaitCursorOnceAcrossThreads) {
  std::vector<bool> calls;
  std::mutex lock;
  // The hook records every change between busy and idle; the mutex is needed because the threads
  // below call it too.
  SetWaitCursorHook([&](bool Busy) {
    std::lock_guard guard(lock);
    calls.push_back(Busy);
  });
  FView.LoadFromFile(Data("png/basn3p04.png"), 0);
  int maxDepth = 0;
  FView.OnBeforeSave = [&](TObject* Sender, TDibGraphic&) {
    EXPECT_EQ(Sender, &FView);
    maxDepth = std::max(maxDepth, WaitCursorDepth());
  };
  {
    // A wait cursor is already shown around the save, so inside the handler the depth is 2. The
    // hook still fires only twice, showing that only the outermost show and hide reach it.
    TWaitCursor outer;
    FView.SaveToFile(Path("a.png"));
  }
  EXPECT_EQ(maxDepth, 2);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));

  // Several views saving at once on their own threads, as the command line's workers do.
  std::vector<std::thread> threads;
  // Four views on four threads each save five times into their own file, so the shared depth
  // counter is changed concurrently.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      TImageScrollBoxPicture view;
      view.LoadFromFile(Data("png/basn3p04.png"), 0);
      for (int n = 0; n < 5; ++n) view.SaveToFile(Path("t" + std::to_string(t) + ".png"));
    });
  for (std::thread& thread : threads) thread.join();
  SetWaitCursorHook(nullptr);
  EXPECT_EQ(WaitCursorDepth(), 0);
  ASSERT_FALSE(calls.empty());
  // Strictly alternating: the cursor never stays busy nor goes idle while a save runs.
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0) << i;
}

}  // namespace
}  // namespace tav
