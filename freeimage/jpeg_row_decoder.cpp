#include "freeimage/jpeg_row_decoder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "freeimage/jpeg_damage.h"

namespace tav {

namespace {

// libjpeg reports errors through a callback that must not return; libjpeg-turbo is built
// with unwind tables, so an exception can leave through its frames.
struct EJpegFatal {};

struct TErrors {
  jpeg_error_mgr Mgr;  // first, so libjpeg's pointer is ours
  /// The first warning that means damage; every warning is looked at, so damage behind
  /// a camera file's harmless one is seen. It is told to the damage watch only once the
  /// picture decoded: a file given back to the library is judged by that decoding alone.
  std::string Damage;
};

void OnError(j_common_ptr) { throw EJpegFatal{}; }

void OnMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;  // trace output
  auto* errors = reinterpret_cast<TErrors*>(Info->err);
  if (!errors->Damage.empty()) return;
  char text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, text);
  if (IsJpegDamageWarning(text)) errors->Damage = text;
}

// The stream as libjpeg's source, read in blocks. At the end of the data it warns and
// makes up an end-of-image marker, as the library's own source does, so a file cut short
// decodes the same way (the rest grey) and is named damaged.
struct TStreamSource {
  jpeg_source_mgr Pub{};  // first, so libjpeg's pointer is ours
  TStream* Stream = nullptr;
  std::vector<JOCTET> Buffer = std::vector<JOCTET>(64 * 1024);
  bool StartOfFile = true;

  static TStreamSource& Of(j_decompress_ptr Info) { return *reinterpret_cast<TStreamSource*>(Info->src); }

  static void Init(j_decompress_ptr Info) { Of(Info).StartOfFile = true; }

  static boolean Fill(j_decompress_ptr Info) {
    TStreamSource& self = Of(Info);
    std::int64_t n = 0;
    try {
      n = self.Stream->Read(self.Buffer.data(), static_cast<std::int64_t>(self.Buffer.size()));
    } catch (...) {
      n = 0;  // a failing read ends the data like its end does
    }
    if (n <= 0) {
      if (self.StartOfFile) ERREXIT(Info, JERR_INPUT_EMPTY);
      WARNMS(Info, JWRN_JPEG_EOF);
      self.Buffer[0] = 0xFF;
      self.Buffer[1] = JPEG_EOI;
      n = 2;
    }
    self.Pub.next_input_byte = self.Buffer.data();
    self.Pub.bytes_in_buffer = static_cast<std::size_t>(n);
    self.StartOfFile = false;
    return TRUE;
  }

  static void Skip(j_decompress_ptr Info, long Count) {
    TStreamSource& self = Of(Info);
    while (Count > static_cast<long>(self.Pub.bytes_in_buffer)) {
      Count -= static_cast<long>(self.Pub.bytes_in_buffer);
      Fill(Info);  // never suspends
    }
    if (Count > 0) {
      self.Pub.next_input_byte += Count;
      self.Pub.bytes_in_buffer -= static_cast<std::size_t>(Count);
    }
  }

  static void Term(j_decompress_ptr) {}

  explicit TStreamSource(TStream& From) : Stream(&From) {
    Pub.init_source = Init;
    Pub.fill_input_buffer = Fill;
    Pub.skip_input_data = Skip;
    Pub.resync_to_restart = jpeg_resync_to_restart;
    Pub.term_source = Term;
  }
};

class TDecompressor {
 public:
  explicit TDecompressor(TStream& Stream) : FSource(Stream) {
    jpeg_std_error(&FErrors.Mgr);
    FErrors.Mgr.error_exit = OnError;
    FErrors.Mgr.emit_message = OnMessage;
    Info.err = &FErrors.Mgr;
    jpeg_create_decompress(&Info);
    Info.src = &FSource.Pub;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&Info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  const std::string& Damage() const { return FErrors.Damage; }

  jpeg_decompress_struct Info{};

 private:
  TErrors FErrors;
  TStreamSource FSource;
};

// The library's loader turns the JFIF density into pixels per metre this way (rounding
// through a float for inches, truncating for centimetres); without a unit it keeps its
// bitmaps' default of 72 dpi.
std::int32_t PelsPerMeter(int Unit, unsigned Density) {
  if (Unit == 1) return static_cast<std::int32_t>(static_cast<unsigned>(static_cast<float>(Density) / 0.0254 + 0.5));
  if (Unit == 2) return static_cast<std::int32_t>(Density * 100);
  return 2835;
}

void Report(TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress, int Percent) {
  ReportProgress(&Graphic, Percent, 0, -1, 100, OnProgress);
}

// Decodes into Graphic; false for files left to the library. Raises EJpegFatal.
bool Decode(TDecompressor& Decoder, TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress) {
  jpeg_decompress_struct& info = Decoder.Info;
  jpeg_read_header(&info, TRUE);
  if (info.data_precision != 8 || info.num_components != 3 ||
      (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
    return false;
  Report(Graphic, OnProgress, 0);
  // The rows are blue, green, red as the picture keeps them; libjpeg's colour conversion
  // to this order is the one to red, green, blue with the bytes placed otherwise.
  info.out_color_space = JCS_EXT_BGR;
  CheckPictureLimits(info.image_width, info.image_height, 24);
  jpeg_start_decompress(&info);
  if (info.output_components != 3) return false;

  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  Graphic.NewImage(width, height, TImageFormat::ifTrueColor, nullptr,
                   DpiFromPelsPerMeter(PelsPerMeter(info.density_unit, info.X_density)),
                   DpiFromPelsPerMeter(PelsPerMeter(info.density_unit, info.Y_density)));
  // A few rows at a time, as many as libjpeg hands out at once.
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(info.rec_outbuf_height));
  while (info.output_scanline < info.output_height) {
    const int first = static_cast<int>(info.output_scanline);
    const int count = std::min<int>(static_cast<int>(rows.size()), height - first);
    for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)] = Graphic.ScanLine(first + i);
    jpeg_read_scanlines(&info, rows.data(), static_cast<JDIMENSION>(count));
  }
  Report(Graphic, OnProgress, 80);
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool DecodeJpegRows(TStream& Stream, TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress) {
  const std::int64_t start = Stream.Position();
  bool decoded = false;
  std::string damage;
  {
    TDecompressor decoder(Stream);
    try {
      decoded = Decode(decoder, Graphic, OnProgress);
    } catch (const EJpegFatal&) {
      decoded = false;
    }
    damage = decoder.Damage();
  }
  if (!decoded) {
    Stream.SetPosition(start);
    return false;
  }
  if (!damage.empty()) TJpegDamageWatch::Note(damage);
  // As if the library had read the whole rest of the stream.
  if (start != 0) Stream.Seek(0, TSeekOrigin::soEnd);
  Report(Graphic, OnProgress, 100);
  return true;
}

}  // namespace tav
