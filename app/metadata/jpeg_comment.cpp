/*
 * Holds the text of a JPEG's comment segment. TakeFrom reads it only from JPEG images, and PutInto
 * writes it or clears it there, capped to the segment's size; other formats are skipped both ways.
 */
#include "app/metadata/jpeg_comment.h"

#include <exiv2/exiv2.hpp>

namespace tav {
namespace {

constexpr const char* kCommentKey = "Jpeg.Comment";

}  // namespace

void TJpegComment::Clear() {
  FText.clear();
}
bool TJpegComment::IsEmpty() const {
  return FText.empty();
}
std::size_t TJpegComment::Count() const {
  return FText.empty() ? 0 : 1;
}
std::string TJpegComment::ValueText(const std::string& Key) const {
  // Any other key gives an empty text.
  return Key == kCommentKey ? FText : std::string();
}
std::vector<std::pair<std::string, std::string>> TJpegComment::Entries() const {
  if (FText.empty()) return {};
  return {{kCommentKey, FText}};
}
const std::string& TJpegComment::Text() const {
  return FText;
}

void TJpegComment::TakeFrom(Exiv2::Image& Image) {
  // A TIFF or PSD image loads as having no comment.
  FText = Image.imageType() == Exiv2::ImageType::jpeg ? Image.comment() : std::string();
}

void TJpegComment::PutInto(Exiv2::Image& Image) const {
  // Other formats raise on setComment.
  if (Image.imageType() != Exiv2::ImageType::jpeg) return;
  if (FText.empty()) {
    // An empty text removes the file's existing comment.
    Image.clearComment();
  } else {
    // The segment holds 65533 bytes, one of which the library spends on a closing NUL.
    constexpr std::size_t kLongest = 65532;
    // A 70000-byte text is written as its first 65532 bytes.
    Image.setComment(FText.size() > kLongest ? FText.substr(0, kLongest) : FText);
  }
}

}  // namespace tav
