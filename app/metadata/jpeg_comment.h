#pragma once

#include <string>

#include "app/metadata/metadata_block.h"

namespace tav {

/// The comment of a JPEG file (its first COM segment; the library reads and writes only
/// that one). Trailing NUL bytes are not part of the text, and the library ends the
/// written segment with one NUL. Other formats have none here: they are neither read
/// nor written.
class TJpegComment : public TMetadataBlock {
 public:
  void Clear() override;
  bool IsEmpty() const override;
  /// 1 with a comment, 0 without.
  std::size_t Count() const override;
  /// "Jpeg.Comment": the comment's bytes as they are stored.
  std::string ValueText(const std::string& Key) const override;
  std::vector<std::pair<std::string, std::string>> Entries() const override;
  const std::string& Text() const;

 private:
  void TakeFrom(Exiv2::Image& Image) override;
  void PutInto(Exiv2::Image& Image) const override;

  std::string FText;
};

}  // namespace tav
