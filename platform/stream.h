#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tav {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

/// A sequence of bytes with a position, as codecs read and write pictures.
/// Read and Write move as many bytes as they can and answer the count;
/// ReadBuffer and WriteBuffer raise EReadError / EWriteError on a short transfer.
class TStream {
 public:
  virtual ~TStream() = default;

  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  /// Answers the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }

  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  /// Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  /// Answers the number of bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);

 protected:
  /// Raised by WriteBuffer after a short write: EWriteError "Stream write error". A
  /// stream that knows why its write stopped says so after the text.
  [[noreturn]] virtual void RaiseWriteError();
};

/// Reads up to Count bytes from the stream's position and steps back to it, as content
/// tests look at a file's first bytes; answers the number of bytes read.
inline std::int64_t PeekBuffer(TStream& Stream, void* Buffer, std::int64_t Count) {
  const std::int64_t position = Stream.Position();
  const std::int64_t read = Stream.Read(Buffer, Count);
  Stream.SetPosition(position);
  return read;
}

/// How a TFileStream opens its file.
enum class TFileMode {
  fmOpenRead,       ///< read an existing file
  fmOpenReadWrite,  ///< read and write an existing file
  fmCreate,         ///< create or truncate, read and write
};

/// A stream on a file. Open failures raise EFOpenError, create failures EFCreateError,
/// both with the file name and the system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t NewSize) override;

  const std::string& FileName() const { return FFileName; }

 protected:
  /// "Stream write error: <the system's reason>" when the last Write stopped on an error.
  [[noreturn]] void RaiseWriteError() override;

 private:
  std::string FFileName;
  int FHandle = -1;
  int FWriteError = 0;  ///< errno of the last Write that stopped short, else 0
};

/// A stream held in memory; grows as it is written.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> Bytes) : FData(std::move(Bytes)) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize) override;

  std::uint8_t* Memory() { return FData.data(); }
  const std::uint8_t* Memory() const { return FData.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }
  /// Hands the bytes over without copying; the stream is empty afterwards.
  std::vector<std::uint8_t> TakeBytes() {
    FPosition = 0;
    return std::exchange(FData, {});
  }
  void Clear();
  void LoadFromStream(TStream& Source);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Dest);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

}  // namespace tav
