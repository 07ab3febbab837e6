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

void WriteSavedPicture(std::vector<std::uint8_t>& Encoded, TPictureMetadata Metadata, std::uint32_t Width,
                       std::uint32_t Height, const std::optional<std::string>& Description, const std::string& Source,
                       const std::string& Target, const TOutputRules& Rules) {
  WritePictureFile(Encoded, MetadataForSavedPicture(std::move(Metadata), Width, Height, Description), Source, Target,
                   Rules);
}

void WritePictureFile(std::vector<std::uint8_t>& Encoded, const TPictureMetadata& Metadata, const std::string& Source,
                      const std::string& Target, const TOutputRules& Rules) {
  // Into the encoded file in memory, so the file is written once.
  Metadata.WriteTo(Encoded);

  TSafeWriteRules write;
  write.NoReplace = Rules.NoClobber;
  write.KeepBackup = Rules.Backup;
  struct stat source {};
  if (Rules.KeepTime && ::stat(Source.c_str(), &source) == 0) write.ModificationTime = source.st_mtim;
  TSafeFileWriter writer(Target, write);
  writer.Stream().WriteBuffer(Encoded.data(), static_cast<std::int64_t>(Encoded.size()));
  writer.Commit();
}

}  // namespace tav
