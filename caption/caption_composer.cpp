#include "caption/caption_composer.h"

#include "caption/caption_renderer.h"
#include "caption/caption_scaling.h"
#include "caption/rtf/rtf_reader.h"
#include "caption/rtf/rtf_writer.h"
#include "imaging/bitmap32.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/str_to_int.h"

namespace tav {

namespace {

// The height field: "0" exactly means measured (nothing); anything else is a number.
std::optional<int> GivenHeight(const std::string& Text) {
  if (Text == "0") return std::nullopt;
  const int height = StrToInt(Text);
  if (height < 0) throw EConvertError(Format("The caption height must be 0 or more, not %d", height));
  return height;
}

}  // namespace

std::string FilledCaptionRtf(const TCaptionJob& Job, std::time_t Now) {
  // Written out as the editor would, so placeholders are found in one form.
  QTextDocument editor;
  ReadRtf(Job.CaptionRtf, editor, TCaptionRenderer::DefaultFont());
  return FillCaptionPlaceholders(WriteRtf(editor), Job.Source, Now);
}

std::string CaptionPlainText(const TCaptionJob& Job, std::time_t Now) {
  QTextDocument filled;
  ReadRtf(FilledCaptionRtf(Job, Now), filled, TCaptionRenderer::DefaultFont());
  // Paragraph and line separators come out as "\n".
  QString text = filled.toPlainText();
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text.toStdString();
}

TCaptionComposer::TCaptionComposer() : FRenderer(std::make_unique<TCaptionRenderer>()) {}
TCaptionComposer::~TCaptionComposer() = default;

void TCaptionComposer::ResetPlacement(int TheHeight) { Offsets = TCaptionOffsets{0, TheHeight}; }

int TCaptionComposer::PrepareAndMeasure(const TCaptionJob& Job, std::time_t Now) {
  const std::optional<int> given = GivenHeight(Job.HeightText);
  const std::optional<double> scale = CaptionScale(Job.TheWidth, Job.DesignWidth);
  FRenderer->Load(FilledCaptionRtf(Job, Now), Job.TheWidth, Job.DesignWidth);
  if (given) return scale ? ScaledCaptionHeight(*given, *scale) : *given;
  return FRenderer->MeasuredHeight(Job.TheHeight);
}

int TCaptionComposer::CaptionHeight(const TCaptionJob& Job, std::time_t Now) { return PrepareAndMeasure(Job, Now); }

void TCaptionComposer::DrawCaption(TDibGraphic& Picture, const TCaptionJob& Job, std::time_t Now) {
  if (Picture.IsEmpty()) return;
  const int height = PrepareAndMeasure(Job, Now);
  // Rows beyond the picture's height are not rendered: they would be cut anyway.
  const QImage caption = FRenderer->Render(std::min(height, std::max(Job.TheHeight, 0)));
  const TBitmap32View view{caption.constBits(), caption.width(), caption.height(), caption.bytesPerLine()};
  PlaceCaption(Picture, view, height, Job.Place, Job.VPlace, Offsets);
}

}  // namespace tav
