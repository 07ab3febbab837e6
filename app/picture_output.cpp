/*
 * Produces the saved file from an encoded picture. The metadata is first adjusted to the saved
 * size and optional description, then rewritten into the start of the encoding's head. The pieces
 * are streamed through a TSafeFileWriter, which commits only after every piece was written.
 */
#include "app/picture_output.h"

#include <sys/stat.h>

#include <utility>

#include "platform/safe_file_writer.h"

namespace tav {

TPictureMetadata MetadataForSavedPicture(TPictureMetadata Metadata, std::uint32_t Width, std::uint32_t Height,
                                         const std::optional<std::string>& Description) {
  Metadata.PrepareForSavedPicture(Width, Height);
  if (Description) Metadata.SetDescription(*Description);
  return Metadata;
}

void WriteSavedPicture(const TEncodedFile& Encoded, TPictureMetadata Metadata, std::uint32_t Width,
                       std::uint32_t Height, const std::optional<std::string>& Description, const std::string& Source,
                       const std::string& Target, const TOutputRules& Rules) {
  WritePictureFile(Encoded, MetadataForSavedPicture(std::move(Metadata), Width, Height, Description), Source, Target,
                   Rules);
}

void WritePictureFile(const TEncodedFile& Encoded, const TPictureMetadata& Metadata, const std::string& Source,
                      const std::string& Target, const TOutputRules& Rules) {
  // Made before the work file exists: a metadata failure leaves nothing behind.
  const TRewrittenStart start = Metadata.Rewrite(Encoded.Head);

  TSafeWriteRules write;
  write.NoReplace = Rules.NoClobber;
  write.KeepBackup = Rules.Backup;
  struct stat source {};
  // The source's modification time is used only when stat succeeds; otherwise the writer gets no
  // time.
  if (Rules.KeepTime && ::stat(Source.c_str(), &source) == 0) write.ModificationTime = source.st_mtim;
  TSafeFileWriter writer(Target, write);
  TStream& out = writer.Stream();
  const auto put = [&](const std::uint8_t* Data, std::size_t Size) {
    if (Size > 0) out.WriteBuffer(Data, static_cast<std::int64_t>(Size));
  };
  // The rewritten bytes stand in for the first start.Replaced bytes of Head; the rest of Head,
  // Borrowed and Tail follow in that order, and empty pieces are skipped by put.
  put(start.Bytes.data(), start.Bytes.size());
  put(Encoded.Head.data() + start.Replaced, Encoded.Head.size() - start.Replaced);
  put(Encoded.Borrowed.data(), Encoded.Borrowed.size());
  put(Encoded.Tail.data(), Encoded.Tail.size());
  // Reached only when every write returned without raising.
  writer.Commit();
}

}  // namespace tav
