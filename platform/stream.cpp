/*
 * Implements the byte streams. TStream's helpers are written only in terms of the virtual Read,
 * Write and Seek. TFileStream maps these onto a POSIX file descriptor, and TMemoryStream onto a
 * growable byte vector with its own position. Read and Write report short transfers as counts, and
 * only ReadBuffer and WriteBuffer turn them into exceptions. A file stream keeps the errno of its
 * last failed write, so the exception can carry the system's reason.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

// Finds the size by seeking to the end and back again, so the caller's position is kept.
std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A zero count never touches the stream, so an empty buffer succeeds even at the end of the
  // stream.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  // Goes through the virtual RaiseWriteError, so a file stream can add the errno that its Write
  // recorded.
  if (Count != 0 && Write(Buffer, Count) != Count) RaiseWriteError();
}

void TStream::RaiseWriteError() { throw EWriteError("Stream write error"); }

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  // Count 0 means the whole source. The source is rewound first, so its earlier position is
  // ignored.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  constexpr std::int64_t kChunk = 1 << 16;
  // The buffer holds at most 64 KiB, and a smaller copy allocates only what it needs. A short read
  // raises EReadError before that chunk is written, but earlier chunks stay written.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, kChunk)));
  std::int64_t left = Count;
  while (left > 0) {
    const std::int64_t n = std::min(left, kChunk);
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return Count;
}

// ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
  // O_CLOEXEC keeps the descriptor out of child processes. A new file gets 0666 less the umask,
  // and fmCreate truncates an existing one.
  int flags = O_CLOEXEC;
  switch (Mode) {
    case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  FHandle = ::open(FileName.c_str(), flags, 0666);
  if (FHandle < 0) {
    const int err = errno;
    if (Mode == TFileMode::fmCreate)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName, SysErrorMessage(err)));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName, SysErrorMessage(err)));
  }
  struct stat st {};
  // open can succeed on a folder for reading. Such a handle is closed here and rejected with the
  // system's "is a directory" text.
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName, SysErrorMessage(EISDIR)));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

namespace {
// read() and write() may move fewer bytes than asked; repeat until done, at the end of
// the file or on an error, whose errno goes to Error (else 0).
template <class TSysCall>
std::int64_t TransferAll(std::int64_t Count, int& Error, TSysCall&& Call) {
  std::int64_t done = 0;
  Error = 0;
  while (done < Count) {
    const ssize_t n = Call(done, static_cast<std::size_t>(Count - done));
    // A call cut short by a signal is retried. Any other error stops with the bytes moved so far,
    // and so does a zero return.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Error = errno;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::string WriteErrorText(int Error) { return Format("Stream write error: %s", SysErrorMessage(Error)); }
}  // namespace

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  int error = 0;
  // The errno of a read is dropped. A short read shows only as a count, and ReadBuffer raises a
  // plain EReadError.
  return TransferAll(Count, error, [&](std::int64_t done, std::size_t n) { return ::read(FHandle, out + done, n); });
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  // Every Write resets FWriteError to 0, so RaiseWriteError reports only the cause of the latest
  // write.
  return TransferAll(Count, FWriteError,
                     [&](std::int64_t done, std::size_t n) { return ::write(FHandle, in + done, n); });
}

void TFileStream::RaiseWriteError() {
  // A full disk, a lost network share or a quota: the user needs the cause to act on it.
  if (FWriteError != 0) throw EWriteError(WriteErrorText(FWriteError));
  TStream::RaiseWriteError();
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t pos = ::lseek(FHandle, Offset, whence);
  if (pos < 0) throw EStreamError(Format("Stream seek error: %s", SysErrorMessage(errno)));
  return pos;
}

std::int64_t TFileStream::Size() {
  struct stat st {};
  // If fstat fails, the size is found by seeking instead, which keeps the position.
  if (::fstat(FHandle, &st) != 0) return TStream::Size();
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0) throw EWriteError(WriteErrorText(errno));
  // ftruncate leaves the offset alone, so the position is pulled back to the new end here.
  if (Position() > NewSize) SetPosition(NewSize);
}

// ---------------------------------------------------------------------------

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  // Reading at or past the end answers 0. Seek allows a position beyond the size.
  if (Count <= 0 || FPosition >= Size()) return 0;
  const std::int64_t n = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  const std::int64_t end = FPosition + Count;
  // Writing past the end grows the vector and zero-fills any gap. For example, writing 2 bytes at
  // position 10 of a 4-byte stream gives size 12.
  if (end > Size()) FData.resize(static_cast<std::size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == TSeekOrigin::soCurrent) base = FPosition;
  if (Origin == TSeekOrigin::soEnd) base = Size();
  const std::int64_t pos = base + Offset;
  // Only a negative position is refused. Any position beyond the end is accepted.
  if (pos < 0) throw EStreamError("Stream seek error: negative position");
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(NewSize, 0)));
  // When the data shrinks, the position moves back to the new end, so the next Write appends
  // there.
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // The source is read from its start, whatever its position. The vector is sized first, so a
  // single ReadBuffer fills it and raises if the source delivers less.
  Source.SetPosition(0);
  const std::int64_t size = Source.Size();
  FData.resize(static_cast<std::size_t>(size));
  FPosition = 0;
  Source.ReadBuffer(FData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Dest) { Dest.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
  // fmCreate truncates the named file at once and writes straight into it.
  TFileStream file(FileName, TFileMode::fmCreate);
  SaveToStream(file);
}

}  // namespace tav
