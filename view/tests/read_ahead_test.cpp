#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "platform/stream.h"
#include "view/image_scroll_box_picture.h"
#include "view/read_ahead_reader.h"

namespace tav {
namespace {

std::string Data(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

class ReadAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(BindFreeImage(error)) << error;
    RegisterStandardGraphicFormats();
    char pattern[] = "/tmp/tavlume-readahead-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FDir = pattern;
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + FDir + "'").c_str()), 0); }

  // Polls, as a window's timer would; a reader that never finishes fails the test.
  static void WaitUntilFinished(const TReadAheadReader& Reader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Reader.Finished() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Reader.Finished());
  }

  std::string FDir;
};

TEST_F(ReadAheadTest, HandsOverTheFinishedPictureOnlyForItsOwnName) {
  TReadAheadReader reader;
  reader.Start(Data("tiff/multipage.tiff"));
  WaitUntilFinished(reader);
  EXPECT_EQ(reader.Take(Data("TIFF/MULTIPAGE.TIFF"), 0), nullptr);  // file names are case-sensitive
  EXPECT_EQ(reader.Take(Data("tiff/multipage.tiff"), 2), nullptr);  // only image 1 or all were read
  std::unique_ptr<TDibGraphic> all = reader.Take(Data("tiff/multipage.tiff"), 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->FrameCount(), 3);
  EXPECT_TRUE(reader.FileName().empty());
  EXPECT_EQ(reader.Take(Data("tiff/multipage.tiff"), 0), nullptr);

  reader.Start(Data("tiff/multipage.tiff"));
  WaitUntilFinished(reader);
  std::unique_ptr<TDibGraphic> first = reader.Take(Data("tiff/multipage.tiff"), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FrameCount(), 0);
  EXPECT_EQ(first->GetWidth(), 10);
}

TEST_F(ReadAheadTest, FailuresAndMissingFilesDeliverNothing) {
  TReadAheadReader reader;
  for (const std::string& name :
       {Data("broken/plain-text.jpg"), FDir + "/missing.png", Data("bmp/pal1.bmp.xyz")}) {
    reader.Start(name);
    WaitUntilFinished(reader);
    EXPECT_EQ(reader.Take(name, 0), nullptr) << name;
  }
}

// The superseded reader is held inside its decode (it waits on a pipe) until the newer
// one has delivered, so it is certain to finish last.
TEST_F(ReadAheadTest, AResultForASupersededNameIsDiscarded) {
  const std::string pipe = FDir + "/slow.gif";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TReadAheadReader reader;
  reader.Start(pipe);
  reader.Start(Data("gif/porsche.gif"));
  WaitUntilFinished(reader);
  {
    // Opening the pipe's other end lets the old reader go on; it reads a whole GIF.
    TMemoryStream gif;
    gif.LoadFromFile(Data("gif/porsche.gif"));
    TFileStream writer(pipe, TFileMode::fmOpenReadWrite);
    writer.WriteBuffer(gif.Memory(), gif.Size());
    // Time for the old reader to finish; had it delivered, the picture below would be its.
    // The writing end stays open meanwhile: closed before a slow reader has opened the
    // pipe, it would take the bytes with it and leave that reader waiting for a writer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::unique_ptr<TDibGraphic> graphic = reader.Take(Data("gif/porsche.gif"), 0);
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->GetWidth(), 320);
  EXPECT_EQ(reader.Take(pipe, 0), nullptr);
  // A reader still waiting to open the pipe (a very loaded machine) is let go, so that
  // ending the reader does not wait for it forever.
  TFileStream wake(pipe, TFileMode::fmOpenReadWrite);
}

TEST_F(ReadAheadTest, TheViewTakesTheReadAheadPictureInsteadOfDecoding) {
  const std::string file = FDir + "/photo.png";
  TMemoryStream png;
  png.LoadFromFile(Data("png/basn3p04.png"));
  png.SaveToFile(file);
  TImageScrollBoxPicture view;
  view.SetReadAheadFileName(file);
  EXPECT_EQ(view.ReadAheadFileName(), file);
  // Let the reader finish, then make the file unreadable as a PNG: only a hand-over loads.
  for (int i = 0; i < 4000 && !view.ReadAheadFinished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(view.ReadAheadFinished());
  TMemoryStream text;
  text.LoadFromFile(Data("broken/plain-text.jpg"));
  text.SaveToFile(file);
  int progress = 0;
  view.OnReadWriteProgress = [&](TObject*, std::uint8_t) { ++progress; };
  view.LoadFromFile(file, 0);
  EXPECT_EQ(view.Graphic().GetWidth(), 32);
  EXPECT_EQ(view.FileName(), file);
  EXPECT_EQ(progress, 0);
  EXPECT_TRUE(view.ReadAheadFileName().empty());
  // The picture is taken once: the next load decodes the file as it is now.
  EXPECT_ANY_THROW(view.LoadFromFile(file, 0));
}

TEST_F(ReadAheadTest, NoReaderOutlivesItsOwner) {
  const std::string pipe = FDir + "/blocked.gif";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> ownerGone{false};
  std::thread unblock;
  {
    TReadAheadReader reader;
    reader.Start(pipe);
    // The reader now waits in the pipe's open; the destructor must wait for it, so the
    // pipe is opened from elsewhere a little later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unblock = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(ownerGone.load());
      for (int i = 0; i < 400; ++i) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ADD_FAILURE() << "the reader never opened the pipe";
    });
  }
  ownerGone = true;
  unblock.join();
}

}  // namespace
}  // namespace tav
