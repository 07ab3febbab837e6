/*
 * Tests TMemoryStream and TFileStream: reading, writing, seeking, growing, copying, and the errors
 * raised with their texts. Temporary files come from CreateTempFile and are removed by
 * TempFileGuard at the end of its scope.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/temp_file.h"

namespace tav {
namespace {

class TempFileGuard {
 public:
  TempFileGuard() : Name(CreateTempFile("stream_test", "bin")) {}
  ~TempFileGuard() { std::remove(Name.c_str()); }
  std::string Name;
};

TEST(MemoryStream, ReadWriteSeekAndGrow) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  // From size 6, Seek(-2, soEnd) lands at position 4, so the next two bytes are "ef".
  s.Seek(-2, TSeekOrigin::soEnd);
  char two[2];
  s.ReadBuffer(two, 2);
  EXPECT_EQ(std::string(two, 2), "ef");
  // Writing past the end grows the stream; reading at the end answers 0 bytes.
  s.SetPosition(8);
  s.WriteBuffer("z", 1);
  // Position 8 lies two past the old end of 6; writing one byte there gives size 9.
  EXPECT_EQ(s.Size(), 9);
  // Read returns how many bytes it got rather than throwing, unlike ReadBuffer.
  EXPECT_EQ(s.Read(two, 2), 0);
  s.SetSize(3);
  // Shrinking the size below the position pulls the position back to the new end.
  EXPECT_EQ(s.Position(), 3);
}

TEST(MemoryStream, ShortReadRaisesReadError) {
  TMemoryStream s(std::vector<std::uint8_t>{1, 2, 3});
  char buf[4];
  EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
  try {
    s.SetPosition(0);
    s.ReadBuffer(buf, 4);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

TEST(MemoryStream, CopyFromZeroCopiesWholeSourceFromStart) {
  TMemoryStream source(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  source.SetPosition(3);
  TMemoryStream dest;
  // A count of 0 copies the whole source from its start, whatever its position, and returns the 5
  // bytes copied. A nonzero count copies from the current position, so position 1 and count 2 give
  // {2, 3}.
  EXPECT_EQ(dest.CopyFrom(source, 0), 5);
  EXPECT_EQ(dest.Bytes(), source.Bytes());
  source.SetPosition(1);
  TMemoryStream part;
  part.CopyFrom(source, 2);
  EXPECT_EQ(part.Bytes(), (std::vector<std::uint8_t>{2, 3}));
}

TEST(FileStream, CreateWriteReopenReadAndAppend) {
  TempFileGuard tmp;
  {
    TFileStream out(tmp.Name, TFileMode::fmCreate);
    out.WriteBuffer("hello", 5);
  }
  {
    TFileStream rw(tmp.Name, TFileMode::fmOpenReadWrite);
    EXPECT_EQ(rw.Size(), 5);
    // Seeking to the end before writing appends, so the file ends as "hello!".
    rw.Seek(0, TSeekOrigin::soEnd);
    rw.WriteBuffer("!", 1);
  }
  TFileStream in(tmp.Name, TFileMode::fmOpenRead);
  char buf[6];
  in.ReadBuffer(buf, 6);
  EXPECT_EQ(std::string(buf, 6), "hello!");
  // On a stream opened read-only, Write answers 0 bytes instead of throwing.
  EXPECT_EQ(in.Write("x", 1), 0) << "a read-only stream must not write";
}

TEST(FileStream, FailuresNameTheFileAndTheReason) {
  try {
    TFileStream in("/nonexistent-folder/missing.jpg", TFileMode::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"/nonexistent-folder/missing.jpg\". No such file or directory");
  }
  EXPECT_THROW(TFileStream("/nonexistent-folder/new.jpg", TFileMode::fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream("/tmp", TFileMode::fmOpenRead), EFOpenError) << "a folder is not a file";
}

// A stream that takes no bytes, as a codec's own stream may refuse them.
class TRefusingStream : public TMemoryStream {
 public:
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
};

TEST(StreamWriteError, AFileStreamSaysWhyItsWriteStopped) {
  TempFileGuard tmp;
  struct TCase {
    const char* Name;
    std::string FileName;
    TFileMode Mode;
    const char* Says;
  };
  const TCase cases[] = {
      {"full disk", "/dev/full", TFileMode::fmOpenReadWrite, "Stream write error: No space left on device"},
      {"read-only", tmp.Name, TFileMode::fmOpenRead, "Stream write error: Bad file descriptor"},
  };
  for (const TCase& c : cases) {
    // Without /dev/full the case cannot run, so it is recorded as a failure and skipped.
    if (!FileExists(c.FileName)) {
      ADD_FAILURE() << c.Name << ": " << c.FileName << " is missing";
      continue;
    }
    TFileStream file(c.FileName, c.Mode);
    try {
      file.WriteBuffer("caption", 7);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), c.Says) << c.Name;
    }
  }

  // Streams that cannot know a cause keep the plain text.
  TRefusingStream refusing;
  try {
    refusing.WriteBuffer("caption", 7);
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

}  // namespace
}  // namespace tav
