#include "app/lossless/lossless_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "freeimage/jpeg_damage.h"

namespace tav {

namespace {

// libjpeg reports errors through a callback that must not return; libjpeg-turbo is built
// with unwind tables, so an exception can leave through its frames.
class EJpegFailure : public std::runtime_error {
 public:
  EJpegFailure(const std::string& Message, int Code) : std::runtime_error(Message), Code(Code) {}
  int Code;
};

struct TErrorManager {
  jpeg_error_mgr Mgr;  // first, so libjpeg's pointer is ours
  std::string Damage;   ///< the first warning that means damaged data
  std::string Warning;  ///< the first other warning that makes the file unfit for the path
};

std::string MessageOf(j_common_ptr Info) {
  char text[JMSG_LENGTH_MAX];
  (*Info->err->format_message)(Info, text);
  return text;
}

[[noreturn]] void RaiseJpegError(j_common_ptr Info) { throw EJpegFailure(MessageOf(Info), Info->err->msg_code); }

// Every warning comes here, not only a file's first (libjpeg's own policy), so damage
// behind a camera file's harmless extraneous bytes is still seen. Those bytes are skipped
// by the decoder and cost the photo nothing; other warnings refuse the file.
void KeepWarning(j_common_ptr Info, int Level) {
  if (Level >= 0) return;  // trace output
  auto* errors = reinterpret_cast<TErrorManager*>(Info->err);
  const std::string message = MessageOf(Info);
  if (IsJpegDamageWarning(message)) {
    if (errors->Damage.empty()) errors->Damage = message;
  } else if (Info->err->msg_code != JWRN_EXTRANEOUS_DATA && errors->Warning.empty()) {
    errors->Warning = message;
  }
}

jpeg_error_mgr* InstallErrors(TErrorManager& Errors) {
  jpeg_std_error(&Errors.Mgr);
  Errors.Mgr.error_exit = RaiseJpegError;
  Errors.Mgr.emit_message = KeepWarning;
  return &Errors.Mgr;
}

class TDecompressor {
 public:
  TDecompressor(const std::uint8_t* Data, std::size_t Size) {
    Info.err = InstallErrors(FErrors);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
  }
  ~TDecompressor() { jpeg_destroy_decompress(&Info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
  /// Refuses the file for what libjpeg warned of so far; damage first.
  void CheckWarnings() const {
    if (!FErrors.Damage.empty()) throw ELosslessDamage(FErrors.Damage);
    if (!FErrors.Warning.empty()) throw ELosslessRefusal("damaged JPEG data: " + FErrors.Warning);
  }

  jpeg_decompress_struct Info{};

 private:
  TErrorManager FErrors;
};

// Compressed bytes gathered in a vector. The library's own memory destination hands its
// buffer over only when compression finishes, so after an error half-way it could be
// neither freed nor found.
struct TVectorDestination {
  jpeg_destination_mgr Pub{};
  std::vector<std::uint8_t> Bytes;

  TVectorDestination() {
    Pub.init_destination = [](j_compress_ptr Info) { Of(Info).Grow(0); };
    Pub.empty_output_buffer = [](j_compress_ptr Info) -> boolean {
      TVectorDestination& self = Of(Info);
      self.Grow(self.Bytes.size());  // the library calls this only for a full buffer
      return TRUE;
    };
    Pub.term_destination = [](j_compress_ptr Info) {
      TVectorDestination& self = Of(Info);
      self.Bytes.resize(self.Bytes.size() - self.Pub.free_in_buffer);
    };
  }
  static TVectorDestination& Of(j_compress_ptr Info) { return *reinterpret_cast<TVectorDestination*>(Info->dest); }
  void Grow(std::size_t Used) {
    Bytes.resize(std::max<std::size_t>(Bytes.size() * 2, 64 * 1024));
    Pub.next_output_byte = Bytes.data() + Used;
    Pub.free_in_buffer = Bytes.size() - Used;
  }
};

class TCompressor {
 public:
  TCompressor() {
    Info.err = InstallErrors(FErrors);
    jpeg_create_compress(&Info);
    Info.dest = &FDestination.Pub;
  }
  ~TCompressor() { jpeg_destroy_compress(&Info); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
  /// The compressed file, once compression finished.
  std::vector<std::uint8_t> Bytes() const { return FDestination.Bytes; }

  jpeg_compress_struct Info{};

 private:
  TErrorManager FErrors;
  TVectorDestination FDestination;
};

bool LooksLikeJpeg(const std::uint8_t* Data, std::size_t Size) {
  return Size >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF;
}

void ReadHeader(TDecompressor& Source, bool SaveMarkers) {
  if (SaveMarkers) {
    jpeg_save_markers(&Source.Info, JPEG_COM, 0xFFFF);
    for (int i = 0; i < 16; ++i) jpeg_save_markers(&Source.Info, JPEG_APP0 + i, 0xFFFF);
  }
  try {
    jpeg_read_header(&Source.Info, TRUE);
  } catch (const EJpegFailure& e) {
    if (e.Code == JERR_BAD_PRECISION) throw ELosslessRefusal("12-bit samples");
    throw ELosslessRefusal("the JPEG header cannot be read: " + std::string(e.what()));
  }
  const jpeg_decompress_struct& info = Source.Info;
  if (info.data_precision != 8) throw ELosslessRefusal(std::to_string(info.data_precision) + "-bit samples");
  if (info.arith_code) throw ELosslessRefusal("arithmetic coding");
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      break;
    case JCS_CMYK:
      throw ELosslessRefusal("CMYK colour");
    case JCS_YCCK:
      throw ELosslessRefusal("YCCK colour");
    default:
      throw ELosslessRefusal("an unusual colour space");
  }
  Source.CheckWarnings();
  // The decoder takes a zero quantization step; the encoder that codes the band with the
  // photo's tables would divide by it.
  for (int c = 0; c < info.num_components; ++c) {
    // The first scan's Huffman table numbers are read but only checked once decoding starts.
    const jpeg_component_info& component = info.comp_info[c];
    if (component.dc_tbl_no < 0 || component.dc_tbl_no >= NUM_HUFF_TBLS || component.ac_tbl_no < 0 ||
        component.ac_tbl_no >= NUM_HUFF_TBLS)
      throw ELosslessRefusal("damaged JPEG data: a Huffman table number out of range");
    const int slot = info.comp_info[c].quant_tbl_no;
    const JQUANT_TBL* table = slot >= 0 && slot < NUM_QUANT_TBLS ? info.quant_tbl_ptrs[slot] : nullptr;
    if (table == nullptr) throw ELosslessRefusal("a component has no quantization table");
    for (const UINT16 step : table->quantval)
      if (step == 0) throw ELosslessRefusal("a quantization table has a zero step");
  }
}

// A component's block rows, as the compressor reads them: either the rows of coefficient
// arrays another object holds, or a mix of two, so nothing is copied.
struct TRowTable {
  std::vector<JBLOCKROW> Rows;
};

// Every row of every component of a decompressor's coefficient arrays. The arrays live
// in memory (libjpeg-turbo has no backing store), so row pointers stay valid.
std::vector<TRowTable> RowsOf(jpeg_decompress_struct& Info, jvirt_barray_ptr* Arrays) {
  std::vector<TRowTable> tables(static_cast<std::size_t>(Info.num_components));
  for (int c = 0; c < Info.num_components; ++c) {
    const jpeg_component_info& component = Info.comp_info[c];
    const JDIMENSION v = static_cast<JDIMENSION>(component.v_samp_factor);
    const JDIMENSION rows = (component.height_in_blocks + v - 1) / v * v;
    for (JDIMENSION r = 0; r < rows; ++r)
      tables[c].Rows.push_back((*Info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&Info), Arrays[c], r, 1, FALSE)[0]);
  }
  return tables;
}

struct TRowAccess {
  std::vector<TRowTable>* Tables;
  JBLOCKARRAY (*Original)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean);
};

// The compressor's view of our row tables in place of virtual arrays it would own.
JBLOCKARRAY AccessRowTable(j_common_ptr Info, jvirt_barray_ptr Array, JDIMENSION Start, JDIMENSION Count,
                           boolean Writable) {
  auto* access = static_cast<TRowAccess*>(Info->client_data);
  for (TRowTable& table : *access->Tables)
    if (reinterpret_cast<jvirt_barray_ptr>(&table) == Array) {
      if (Start + Count > table.Rows.size()) ERREXIT(Info, JERR_BAD_VIRTUAL_ACCESS);
      return table.Rows.data() + Start;
    }
  return access->Original(Info, Array, Start, Count, Writable);
}

// Writes the tables' coefficients with the parameters set on Out; WriteMarkers runs
// where markers go (after the library's own).
void WriteCoefficients(TCompressor& Out, std::vector<TRowTable>& Tables,
                       const std::function<void()>& WriteMarkers = {}) {
  std::vector<jvirt_barray_ptr> arrays;
  for (TRowTable& table : Tables) arrays.push_back(reinterpret_cast<jvirt_barray_ptr>(&table));
  TRowAccess access{&Tables, Out.Info.mem->access_virt_barray};
  Out.Info.client_data = &access;
  Out.Info.mem->access_virt_barray = AccessRowTable;
  jpeg_write_coefficients(&Out.Info, arrays.data());
  for (int c = 0; c < Out.Info.num_components; ++c) {
    const jpeg_component_info& component = Out.Info.comp_info[c];
    TRowTable& table = Tables[static_cast<std::size_t>(c)];
    if (table.Rows.size() < component.height_in_blocks) throw std::logic_error("lossless join: too few block rows");
    // The last MCU row is asked for whole; rows past the picture are not read.
    while (table.Rows.size() % static_cast<std::size_t>(component.v_samp_factor) != 0)
      table.Rows.push_back(table.Rows.back());
  }
  if (WriteMarkers) WriteMarkers();
  jpeg_finish_compress(&Out.Info);
  Out.Info.mem->access_virt_barray = access.Original;
  Out.Info.client_data = nullptr;
}

// Count rows of the photo from MCU row McuRow down, as the decoder shows them: decoded
// from a small JPEG holding just their MCU rows and one on either side (so upsampling
// sees the same neighbours), from the photo's own coefficients.
TRgbRows DecodePhotoRows(jpeg_decompress_struct& Source, const std::vector<TRowTable>& Photo, int McuRow,
                         int Count) {
  const int mcu = Source.max_v_samp_factor * DCTSIZE;
  const int height = static_cast<int>(Source.image_height);
  const int firstMcuRow = std::max(McuRow - 1, 0);
  const int endMcuRow = std::min((McuRow * mcu + Count + mcu - 1) / mcu + 1, (height + mcu - 1) / mcu);
  std::vector<TRowTable> tables(Photo.size());
  for (int c = 0; c < Source.num_components; ++c) {
    const std::size_t v = static_cast<std::size_t>(Source.comp_info[c].v_samp_factor);
    const auto& rows = Photo[static_cast<std::size_t>(c)].Rows;
    tables[static_cast<std::size_t>(c)].Rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(firstMcuRow * v),
                                                    rows.begin() + static_cast<std::ptrdiff_t>(endMcuRow * v));
  }
  TCompressor piece;
  jpeg_copy_critical_parameters(&Source, &piece.Info);
  const int skipped = (McuRow - firstMcuRow) * mcu;
  piece.Info.image_height = static_cast<JDIMENSION>(std::min(height, endMcuRow * mcu) - firstMcuRow * mcu);
  piece.Info.optimize_coding = FALSE;  // the standard tables code every symbol
  WriteCoefficients(piece, tables);
  const std::vector<std::uint8_t> bytes = piece.Bytes();

  TDecompressor decoder(bytes.data(), bytes.size());
  jpeg_read_header(&decoder.Info, TRUE);
  decoder.Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder.Info);
  TRgbRows result;
  result.Width = static_cast<int>(decoder.Info.output_width);
  result.Height = Count;
  const std::size_t rowBytes = static_cast<std::size_t>(result.Width) * 3;
  result.Pixels.resize(rowBytes * static_cast<std::size_t>(Count));
  std::vector<std::uint8_t> scratch(rowBytes);
  while (decoder.Info.output_scanline < decoder.Info.output_height) {
    const int y = static_cast<int>(decoder.Info.output_scanline) - skipped;
    JSAMPROW row = y >= 0 && y < Count ? result.Pixels.data() + rowBytes * static_cast<std::size_t>(y) : scratch.data();
    jpeg_read_scanlines(&decoder.Info, &row, 1);
  }
  jpeg_finish_decompress(&decoder.Info);
  return result;
}

// Pixels encoded as the photo would be: its colour space, sampling and quantization.
std::vector<std::uint8_t> EncodeLikePhoto(jpeg_decompress_struct& Source, const TRgbRows& Pixels) {
  TCompressor strip;
  jpeg_copy_critical_parameters(&Source, &strip.Info);
  strip.Info.image_height = static_cast<JDIMENSION>(Pixels.Height);
  strip.Info.in_color_space = JCS_RGB;
  strip.Info.input_components = 3;
  strip.Info.optimize_coding = FALSE;
  jpeg_start_compress(&strip.Info, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(Pixels.Width) * 3;
  while (strip.Info.next_scanline < strip.Info.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(Pixels.Pixels.data()) + rowBytes * strip.Info.next_scanline;
    jpeg_write_scanlines(&strip.Info, &row, 1);
  }
  jpeg_finish_compress(&strip.Info);
  return strip.Bytes();
}

// Pixels encoded like the photo, and their blocks.
class TEncodedStrip {
 public:
  TEncodedStrip(jpeg_decompress_struct& Source, const TRgbRows& Pixels)
      : FBytes(EncodeLikePhoto(Source, Pixels)), Decoder(FBytes.data(), FBytes.size()) {
    jpeg_read_header(&Decoder.Info, TRUE);
    Rows = RowsOf(Decoder.Info, jpeg_read_coefficients(&Decoder.Info));
  }

 private:
  std::vector<std::uint8_t> FBytes;  // before Decoder, which reads it

 public:
  TDecompressor Decoder;
  std::vector<TRowTable> Rows;
};

bool StartsWith(const jpeg_saved_marker_ptr Marker, const char* Tag, std::size_t Length) {
  return Marker->data_length >= Length && std::memcmp(Marker->data, Tag, Length) == 0;
}

void CopyMarkers(const jpeg_decompress_struct& Source, jpeg_compress_struct& Out) {
  for (jpeg_saved_marker_ptr m = Source.marker_list; m != nullptr; m = m->next) {
    if (Out.write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF", 5)) continue;
    if (Out.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(m, "Adobe", 5)) continue;
    if (m->marker == JPEG_APP0 + 2 && StartsWith(m, "MPF", 4)) continue;
    jpeg_write_marker(&Out, m->marker, m->data, m->data_length);
  }
}

// Position in the block of the n-th coefficient in zigzag order.
constexpr int kZigzag[DCTSIZE2] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

int Category(int Value) {
  int bits = 0;
  for (unsigned v = static_cast<unsigned>(std::abs(Value)); v != 0; v >>= 1) ++bits;
  return bits;
}

using TSymbols = std::array<bool, 256>;

// The symbols the joined picture's single scan codes, per Huffman table slot.
struct TNeededSymbols {
  std::array<TSymbols, NUM_HUFF_TBLS> Dc{}, Ac{};
};

// The AC symbols of blocks: run/size pairs, runs of 16 zeros (ZRL) and end of block.
void NeedAcSymbols(const jpeg_component_info& Component, const TRowTable& Table, std::size_t First, std::size_t Last,
                   TSymbols& Needed) {
  for (std::size_t r = First; r < Last && r < Table.Rows.size(); ++r)
    for (JDIMENSION b = 0; b < Component.width_in_blocks; ++b) {
      const JCOEF* block = Table.Rows[r][b];
      // Most of a caption band is flat: its blocks code their AC terms as one end of block.
      static constexpr JCOEF kNoAcTerms[DCTSIZE2 - 1] = {};
      if (std::memcmp(block + 1, kNoAcTerms, sizeof kNoAcTerms) == 0) {
        Needed[0x00] = true;
        continue;
      }
      int run = 0;
      for (int k = 1; k < DCTSIZE2; ++k) {
        const int value = block[kZigzag[k]];
        if (value == 0) {
          ++run;
          continue;
        }
        for (; run >= 16; run -= 16) Needed[0xF0] = true;
        Needed[static_cast<std::size_t>(run << 4 | std::min(Category(value), 15))] = true;
        run = 0;
      }
      if (run > 0) Needed[0x00] = true;
    }
}

// The DC differences of the joined picture (Height rows), walked in the order the single
// scan codes them, MCU by MCU, with the predictors reset at each restart; blocks past the
// picture's edge repeat the DC before them and hold no AC terms, as libjpeg makes them.
void NeedDcSymbols(const jpeg_decompress_struct& Source, const std::vector<TRowTable>& Tables, long Height,
                   unsigned RestartInterval, TNeededSymbols& Needed) {
  const int n = Source.num_components;
  const long mcuHeight = Source.max_v_samp_factor * DCTSIZE;
  std::vector<int> predictor(static_cast<std::size_t>(n), 0);
  const auto code = [&](int C, long Row, long Column) {
    const jpeg_component_info& component = Source.comp_info[C];
    TSymbols& needed = Needed.Dc[static_cast<std::size_t>(component.dc_tbl_no)];
    const long heightInBlocks = (Height * component.v_samp_factor + mcuHeight - 1) / mcuHeight;
    if (Row >= heightInBlocks || Column >= static_cast<long>(component.width_in_blocks)) {
      needed[0] = true;
      Needed.Ac[static_cast<std::size_t>(component.ac_tbl_no)][0x00] = true;
      return;
    }
    const int dc = Tables[static_cast<std::size_t>(C)].Rows[static_cast<std::size_t>(Row)][Column][0];
    needed[static_cast<std::size_t>(std::min(Category(dc - std::exchange(predictor[static_cast<std::size_t>(C)], dc)), 15))] = true;
  };
  long mcuRows, mcuColumns;
  if (n == 1) {  // a scan of one component has no MCUs beyond its blocks
    mcuRows = (Height * Source.comp_info[0].v_samp_factor + mcuHeight - 1) / mcuHeight;
    mcuColumns = static_cast<long>(Source.comp_info[0].width_in_blocks);
  } else {
    mcuRows = (Height + mcuHeight - 1) / mcuHeight;
    const long mcuWidth = Source.max_h_samp_factor * DCTSIZE;
    mcuColumns = (static_cast<long>(Source.image_width) + mcuWidth - 1) / mcuWidth;
  }
  long count = 0;
  for (long row = 0; row < mcuRows; ++row)
    for (long column = 0; column < mcuColumns; ++column, ++count) {
      if (RestartInterval != 0 && count % RestartInterval == 0)
        std::fill(predictor.begin(), predictor.end(), 0);
      if (n == 1) {
        code(0, row, column);
        continue;
      }
      for (int c = 0; c < n; ++c) {
        const jpeg_component_info& component = Source.comp_info[c];
        for (int y = 0; y < component.v_samp_factor; ++y)
          for (int x = 0; x < component.h_samp_factor; ++x)
            code(c, row * component.v_samp_factor + y, column * component.h_samp_factor + x);
      }
    }
}

TSymbols SymbolsOf(const JHUFF_TBL& Table) {
  TSymbols present{};
  int count = 0;
  for (int length = 1; length <= 16; ++length) count += Table.bits[length];
  for (int k = 0; k < std::min(count, 256); ++k) present[Table.huffval[k]] = true;
  return present;
}

// Gives Table a code for every needed symbol it lacks: the longest code shorter than 16
// bits is split in two, one half for its symbol, the other for the new one, so the other
// codes keep their lengths and the photo's blocks cost what they did, or a bit more for
// one rare symbol. False when no code can be split.
bool AddSymbols(JHUFF_TBL& Table, const TSymbols& Needed, int MaxSymbol) {
  std::vector<std::pair<int, int>> codes;  // length, symbol
  const TSymbols present = SymbolsOf(Table);
  for (int length = 1, k = 0; length <= 16; ++length)
    for (int i = 0; i < Table.bits[length]; ++i, ++k) codes.emplace_back(length, Table.huffval[k]);
  bool added = false;
  for (int symbol = 0; symbol < 256; ++symbol) {
    if (!Needed[static_cast<std::size_t>(symbol)] || present[static_cast<std::size_t>(symbol)]) continue;
    if (symbol > MaxSymbol) return false;
    auto longest = codes.end();
    for (auto it = codes.begin(); it != codes.end(); ++it)
      if (it->first < 16 && (longest == codes.end() || it->first >= longest->first)) longest = it;
    if (longest == codes.end()) return false;
    ++longest->first;
    codes.emplace_back(longest->first, symbol);
    added = true;
  }
  if (!added) return true;
  std::stable_sort(codes.begin(), codes.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::memset(Table.bits, 0, sizeof(Table.bits));
  for (std::size_t k = 0; k < codes.size(); ++k) {
    ++Table.bits[codes[k].first];
    Table.huffval[k] = static_cast<UINT8>(codes[k].second);
  }
  return true;
}

// Out codes with Dc and Ac in the photo's table slots, selected as the photo's scan does.
void InstallTables(const jpeg_decompress_struct& Source, const std::array<JHUFF_TBL, NUM_HUFF_TBLS>& Dc,
                   const std::array<JHUFF_TBL, NUM_HUFF_TBLS>& Ac, jpeg_compress_struct& Out) {
  const auto install = [&](const JHUFF_TBL* Photo, const JHUFF_TBL& From, JHUFF_TBL*& To) {
    if (Photo == nullptr) return;
    if (To == nullptr) To = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&Out));
    std::memcpy(To->bits, From.bits, sizeof(To->bits));
    std::memcpy(To->huffval, From.huffval, sizeof(To->huffval));
    To->sent_table = FALSE;
  };
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    install(Source.dc_huff_tbl_ptrs[slot], Dc[slot], Out.dc_huff_tbl_ptrs[slot]);
    install(Source.ac_huff_tbl_ptrs[slot], Ac[slot], Out.ac_huff_tbl_ptrs[slot]);
  }
  for (int c = 0; c < Source.num_components; ++c) {
    Out.comp_info[c].dc_tbl_no = Source.comp_info[c].dc_tbl_no;
    Out.comp_info[c].ac_tbl_no = Source.comp_info[c].ac_tbl_no;
  }
}

// Out codes with the photo's Huffman tables, as its components select them, completed
// with the symbols the band needs: no statistics pass (the slow part of a transcode in
// libjpeg-turbo), and the photo's blocks cost what they did. libjpeg writes a corrupt
// stream for a symbol its table lacks, so every symbol is accounted for. Only for a photo
// of one sequential scan; false (Out untouched) when the tables cannot be kept.
bool UsePhotoTables(const jpeg_decompress_struct& Source, const std::vector<TRowTable>& Tables, long Height,
                    const std::vector<std::pair<std::size_t, std::size_t>>& NewRows, jpeg_compress_struct& Out) {
  if (Source.progressive_mode || Source.input_scan_number != 1) return false;
  TNeededSymbols needed;
  for (int c = 0; c < Source.num_components; ++c) {
    const jpeg_component_info& component = Source.comp_info[c];
    if (Source.dc_huff_tbl_ptrs[component.dc_tbl_no] == nullptr || Source.ac_huff_tbl_ptrs[component.ac_tbl_no] == nullptr)
      return false;
    const auto [first, last] = NewRows[static_cast<std::size_t>(c)];
    NeedAcSymbols(component, Tables[static_cast<std::size_t>(c)], first, last,
                  needed.Ac[static_cast<std::size_t>(component.ac_tbl_no)]);
  }
  NeedDcSymbols(Source, Tables, Height, Source.restart_interval, needed);
  std::array<JHUFF_TBL, NUM_HUFF_TBLS> dc{}, ac{};
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    if (const JHUFF_TBL* table = Source.dc_huff_tbl_ptrs[slot]) {
      dc[slot] = *table;
      if (!AddSymbols(dc[slot], needed.Dc[slot], 11)) return false;
    }
    if (const JHUFF_TBL* table = Source.ac_huff_tbl_ptrs[slot]) {
      ac[slot] = *table;
      if (!AddSymbols(ac[slot], needed.Ac[slot], 0xFF)) return false;
    }
  }
  InstallTables(Source, dc, ac, Out);
  return true;
}

// --- the photo's entropy-coded bytes, copied unread ------------------------------------

// Where the pieces of a file of one sequential frame lie.
struct TStreamLayout {
  std::vector<std::pair<std::size_t, std::size_t>> Segments;  ///< offset and size of each marker segment before SOS
  std::size_t SofAt = 0;
  std::size_t ScanAt = 0;   ///< the SOS marker
  std::size_t DataAt = 0;   ///< the first entropy-coded byte
  std::size_t DataEnd = 0;  ///< past the last one; only fill bytes and EOI follow
  long Restarts = 0;        ///< restart markers in the scan, all in sequence
};

// Nothing when the file is not one Huffman-coded sequential frame whose single scan runs
// to an EOI (a truncated file or one with a DNL or a second scan), or when its restart
// markers are out of sequence.
std::optional<TStreamLayout> LayOutStream(const std::uint8_t* Data, std::size_t Size) {
  TStreamLayout layout;
  int frames = 0;
  std::size_t i = 2;
  for (;;) {
    if (i >= Size || Data[i] != 0xFF) return std::nullopt;
    while (i + 1 < Size && Data[i + 1] == 0xFF) ++i;  // fill bytes
    if (i + 4 > Size) return std::nullopt;
    const int code = Data[i + 1];
    const std::size_t length = static_cast<std::size_t>(Data[i + 2] << 8 | Data[i + 3]);
    if (length < 2 || i + 2 + length > Size) return std::nullopt;
    if (code == 0xC0 || code == 0xC1) {
      ++frames;
      layout.SofAt = i;
      if (length < 8) return std::nullopt;
    } else if ((code >= 0xC2 && code <= 0xCF && code != 0xC4) || (code >= 0xD0 && code <= 0xD9) || code == 0xDC ||
               code == 0xDE || code == 0xDF || code < 0xC0) {
      return std::nullopt;  // another kind of frame, a marker without length, DNL, hierarchy
    }
    if (code == 0xDA) {
      layout.ScanAt = i;
      layout.DataAt = i + 2 + length;
      break;
    }
    layout.Segments.emplace_back(i, 2 + length);
    i += 2 + length;
  }
  if (frames != 1) return std::nullopt;
  for (std::size_t k = layout.DataAt;;) {
    const void* mark = k < Size ? std::memchr(Data + k, 0xFF, Size - k) : nullptr;
    if (mark == nullptr) return std::nullopt;  // truncated: no EOI
    k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - Data);
    std::size_t m = k + 1;
    while (m < Size && Data[m] == 0xFF) ++m;
    if (m >= Size) return std::nullopt;
    const int code = Data[m];
    if (code == 0x00 && m == k + 1) {
      k = m + 1;  // a stuffed FF
    } else if (code >= 0xD0 && code <= 0xD7) {
      if (code - 0xD0 != layout.Restarts % 8) return std::nullopt;
      ++layout.Restarts;
      k = m + 1;
    } else if (code == 0xD9) {
      layout.DataEnd = k;
      return layout;
    } else {
      return std::nullopt;
    }
  }
}

void Append(std::vector<std::uint8_t>& To, const std::uint8_t* From, std::size_t Size) {
  To.insert(To.end(), From, From + Size);
}

// The join of a bottom band without reading the photo's blocks: its entropy-coded bytes,
// then a restart marker, so the band starts byte-aligned with its DC predictors at 0,
// then the band coded with the photo's own tables and restart interval, and the SOF's
// line count raised. Nothing when the file does not allow it; the coefficient path then
// runs. Band is not empty.
std::optional<TEncodedFile> JoinUnread(const std::uint8_t* Data, std::size_t Size, jpeg_decompress_struct& Info,
                                       const TRgbRows& Band) {
  const int n = Info.num_components;
  if (Info.progressive_mode || Info.arith_code || Info.comps_in_scan != n) return std::nullopt;
  if (Info.jpeg_color_space != JCS_YCbCr && Info.jpeg_color_space != JCS_GRAYSCALE) return std::nullopt;
  // The band's MCUs follow in the scan's order, which must be the frame's, as ours is.
  for (int c = 0; c < n; ++c)
    if (Info.cur_comp_info[c] != &Info.comp_info[c]) return std::nullopt;
  // A scan of one component has one block an MCU, whatever its sampling factors.
  const long mcuHeight = n == 1 ? DCTSIZE : Info.max_v_samp_factor * DCTSIZE;
  const long height = static_cast<long>(Info.image_height);
  if (height == 0 || height % mcuHeight != 0) return std::nullopt;
  const long mcuWidth = n == 1 ? DCTSIZE : Info.max_h_samp_factor * DCTSIZE;
  const long mcus = (static_cast<long>(Info.image_width) + mcuWidth - 1) / mcuWidth * (height / mcuHeight);
  const long interval = Info.restart_interval != 0 ? static_cast<long>(Info.restart_interval) : mcus;
  if (interval > 65535 || mcus % interval != 0) return std::nullopt;
  for (int c = 0; c < n; ++c)
    if (Info.dc_huff_tbl_ptrs[Info.comp_info[c].dc_tbl_no] == nullptr ||
        Info.ac_huff_tbl_ptrs[Info.comp_info[c].ac_tbl_no] == nullptr)
      return std::nullopt;
  const std::optional<TStreamLayout> photo = LayOutStream(Data, Size);
  if (!photo || photo->Restarts != mcus / interval - 1) return std::nullopt;

  try {
    // libjpeg codes a symbol its table lacks as garbage, silently: every symbol the band
    // needs must already have a code in the tables the photo's scan selects.
    TEncodedStrip strip(Info, Band);
    TNeededSymbols needed;
    for (int c = 0; c < n; ++c)
      NeedAcSymbols(Info.comp_info[c], strip.Rows[static_cast<std::size_t>(c)], 0,
                    strip.Decoder.Info.comp_info[c].height_in_blocks,
                    needed.Ac[static_cast<std::size_t>(Info.comp_info[c].ac_tbl_no)]);
    NeedDcSymbols(Info, strip.Rows, Band.Height, static_cast<unsigned>(interval), needed);
    std::array<JHUFF_TBL, NUM_HUFF_TBLS> dc{}, ac{};
    const auto covers = [](const JHUFF_TBL* Table, const TSymbols& Needed, JHUFF_TBL& Copy) {
      if (Table == nullptr) return std::find(Needed.begin(), Needed.end(), true) == Needed.end();
      Copy = *Table;
      const TSymbols present = SymbolsOf(*Table);
      for (std::size_t symbol = 0; symbol < 256; ++symbol)
        if (Needed[symbol] && !present[symbol]) return false;
      return true;
    };
    for (std::size_t slot = 0; slot < NUM_HUFF_TBLS; ++slot)
      if (!covers(Info.dc_huff_tbl_ptrs[slot], needed.Dc[slot], dc[slot]) ||
          !covers(Info.ac_huff_tbl_ptrs[slot], needed.Ac[slot], ac[slot]))
        return std::nullopt;

    TCompressor band;
    jpeg_copy_critical_parameters(&Info, &band.Info);
    band.Info.image_height = static_cast<JDIMENSION>(Band.Height);
    band.Info.restart_interval = static_cast<unsigned>(interval);
    band.Info.optimize_coding = FALSE;
    InstallTables(Info, dc, ac, band.Info);
    WriteCoefficients(band, strip.Rows);
    const std::vector<std::uint8_t> bandBytes = band.Bytes();
    const std::optional<TStreamLayout> bandLayout = LayOutStream(bandBytes.data(), bandBytes.size());
    if (!bandLayout) throw std::logic_error("lossless join: the band's scan cannot be found");

    // The photo's coded data, most of the file, is borrowed where it lies.
    TEncodedFile joined;
    std::vector<std::uint8_t>& out = joined.Head;
    out.reserve(photo->DataAt + 16);
    Append(out, Data, 2);
    for (const auto& [at, size] : photo->Segments) {
      const int code = Data[at + 1];
      if (code == 0xDD) continue;  // one DRI is written below
      if (code == JPEG_APP0 + 2 && size >= 8 && std::memcmp(Data + at + 4, "MPF", 4) == 0) continue;
      const std::size_t start = out.size();
      Append(out, Data + at, size);
      if (at == photo->SofAt) {
        const long total = height + Band.Height;
        out[start + 5] = static_cast<std::uint8_t>(total >> 8);
        out[start + 6] = static_cast<std::uint8_t>(total & 0xFF);
      }
    }
    const std::uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x04, static_cast<std::uint8_t>(interval >> 8),
                                static_cast<std::uint8_t>(interval & 0xFF)};
    Append(out, dri, sizeof dri);
    Append(out, Data + photo->ScanAt, photo->DataAt - photo->ScanAt);
    joined.Borrowed = {Data + photo->DataAt, photo->DataEnd - photo->DataAt};
    std::vector<std::uint8_t>& tail = joined.Tail;
    const long photoIntervals = mcus / interval;
    tail.push_back(0xFF);
    tail.push_back(static_cast<std::uint8_t>(0xD0 + (photoIntervals - 1) % 8));
    // The band's own restart markers continue the photo's count.
    const std::size_t bandStart = tail.size();
    Append(tail, bandBytes.data() + bandLayout->DataAt, bandLayout->DataEnd - bandLayout->DataAt);
    for (std::size_t k = bandStart; k + 1 < tail.size(); ++k)
      if (tail[k] == 0xFF && tail[k + 1] >= 0xD0 && tail[k + 1] <= 0xD7) {
        tail[k + 1] = static_cast<std::uint8_t>(0xD0 + (tail[k + 1] - 0xD0 + photoIntervals) % 8);
        ++k;
      }
    tail.push_back(0xFF);
    tail.push_back(0xD9);
    return joined;
  } catch (const EJpegFailure&) {
    return std::nullopt;  // e.g. a table libjpeg will not code with; the coefficient path decides
  }
}

// The photo's blocks, refusing damaged entropy-coded data.
std::vector<TRowTable> ReadPhotoBlocks(TDecompressor& Source) {
  jvirt_barray_ptr* coefficients = nullptr;
  try {
    coefficients = jpeg_read_coefficients(&Source.Info);
  } catch (const EJpegFailure& e) {
    throw ELosslessRefusal("damaged JPEG data: " + std::string(e.what()));
  }
  Source.CheckWarnings();
  return RowsOf(Source.Info, coefficients);
}

// Tables (Height rows) written as the photo is coded, with its markers; NewRows are the
// block rows of each component that are not the photo's own.
std::vector<std::uint8_t> WritePhoto(jpeg_decompress_struct& Info, std::vector<TRowTable>& Tables, long Height,
                                     const std::vector<std::pair<std::size_t, std::size_t>>& NewRows) {
  // The photo's tables where they can be kept, else optimal ones: either way the file
  // keeps about its size.
  const auto write = [&](bool PhotoTables) {
    TCompressor out;
    jpeg_copy_critical_parameters(&Info, &out.Info);
    out.Info.image_height = static_cast<JDIMENSION>(Height);
    out.Info.restart_interval = Info.restart_interval;
    if (Info.progressive_mode) jpeg_simple_progression(&out.Info);
    if (!PhotoTables || !UsePhotoTables(Info, Tables, Height, NewRows, out.Info)) out.Info.optimize_coding = TRUE;
    WriteCoefficients(out, Tables, [&] { CopyMarkers(Info, out.Info); });
    return out.Bytes();
  };
  try {
    return write(true);
  } catch (const EJpegFailure&) {
    // A Huffman table the decoder took but the encoder will not code with.
  }
  try {
    return write(false);
  } catch (const EJpegFailure& e) {
    throw ELosslessRefusal("the photo's blocks cannot be coded again: " + std::string(e.what()));
  }
}

}  // namespace

TJpegLayout InspectJpeg(const std::uint8_t* Data, std::size_t Size) {
  if (!LooksLikeJpeg(Data, Size)) throw ELosslessRefusal("not a JPEG");
  TDecompressor source(Data, Size);
  ReadHeader(source, false);
  TJpegLayout layout;
  layout.Width = static_cast<int>(source.Info.image_width);
  layout.Height = static_cast<int>(source.Info.image_height);
  layout.McuHeight = source.Info.max_v_samp_factor * DCTSIZE;
  layout.Progressive = source.Info.progressive_mode != 0;
  return layout;
}

int TopBandPadding(int BandHeight, int McuHeight) { return (McuHeight - BandHeight % McuHeight) % McuHeight; }

namespace {

// A library error that escaped the checks above (the library refuses more than it
// reads) still only sends the photo the normal way.
template <class TBody>
auto RefusingLibraryErrors(TBody&& Body) {
  try {
    return Body();
  } catch (const EJpegFailure& e) {
    throw ELosslessRefusal("the JPEG cannot be coded again: " + std::string(e.what()));
  }
}

TEncodedFile JoinBand(const std::uint8_t* Data, std::size_t Size, const TRgbRows& Band, bool Bottom, TJoinPath* Path) {
  if (!LooksLikeJpeg(Data, Size)) throw ELosslessRefusal("not a JPEG");
  TDecompressor source(Data, Size);
  ReadHeader(source, true);
  jpeg_decompress_struct& info = source.Info;
  const int width = static_cast<int>(info.image_width);
  const int photoHeight = static_cast<int>(info.image_height);
  const int mcu = info.max_v_samp_factor * DCTSIZE;
  if (Band.Height > 0 && Band.Width != width) throw std::invalid_argument("lossless join: the band is not as wide as the photo");
  const int padding = Bottom ? 0 : TopBandPadding(Band.Height, mcu);
  const long total = static_cast<long>(photoHeight) + Band.Height + padding;
  if (total > kMaxJpegHeight)
    throw ELosslessRefusal("the captioned picture would be taller than " + std::to_string(kMaxJpegHeight) + " rows");

  if (Bottom && Band.Height > 0)
    if (std::optional<TEncodedFile> joined = JoinUnread(Data, Size, info, Band)) {
      if (Path) *Path = TJoinPath::Unread;
      return std::move(*joined);
    }
  if (Path) *Path = TJoinPath::Coefficients;

  std::vector<TRowTable> photo = ReadPhotoBlocks(source);

  // The band's blocks come from a small JPEG encoded like the photo; at the bottom it
  // starts with the photo's partial MCU row, at the top with the white padding.
  std::vector<TRowTable> tables = photo;
  std::vector<std::pair<std::size_t, std::size_t>> newRows(photo.size());  // per component
  std::optional<TEncodedStrip> strip;
  if (Band.Height > 0) {
    const int fullMcuRows = photoHeight / mcu;
    const int partialRows = Bottom ? photoHeight % mcu : 0;
    TRgbRows pixels;
    pixels.Width = width;
    pixels.Height = Band.Height + (Bottom ? partialRows : padding);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    pixels.Pixels.assign(rowBytes * static_cast<std::size_t>(pixels.Height), 0xFF);
    std::size_t bandOffset = rowBytes * static_cast<std::size_t>(padding);
    if (partialRows > 0) {
      const TRgbRows joining = DecodePhotoRows(info, photo, fullMcuRows, partialRows);
      std::copy(joining.Pixels.begin(), joining.Pixels.end(), pixels.Pixels.begin());
      bandOffset = joining.Pixels.size();
    }
    std::copy(Band.Pixels.begin(), Band.Pixels.end(), pixels.Pixels.begin() + static_cast<std::ptrdiff_t>(bandOffset));
    strip.emplace(info, pixels);
    const std::vector<TRowTable>& band = strip->Rows;

    for (int c = 0; c < info.num_components; ++c) {
      const std::size_t v = static_cast<std::size_t>(info.comp_info[c].v_samp_factor);
      auto& rows = tables[static_cast<std::size_t>(c)].Rows;
      const auto& photoRows = photo[static_cast<std::size_t>(c)].Rows;
      const auto& bandRows = band[static_cast<std::size_t>(c)].Rows;
      if (Bottom) {
        rows.assign(photoRows.begin(), photoRows.begin() + static_cast<std::ptrdiff_t>(fullMcuRows * v));
        rows.insert(rows.end(), bandRows.begin(), bandRows.end());
        newRows[static_cast<std::size_t>(c)] = {fullMcuRows * v, rows.size()};
      } else {
        const std::size_t bandMcuRows = static_cast<std::size_t>(pixels.Height / mcu);
        rows.assign(bandRows.begin(), bandRows.begin() + static_cast<std::ptrdiff_t>(bandMcuRows * v));
        newRows[static_cast<std::size_t>(c)] = {0, rows.size()};
        rows.insert(rows.end(), photoRows.begin(), photoRows.end());
      }
    }
  }

  return TEncodedFile{WritePhoto(info, tables, total, newRows), {}, {}};
}

std::vector<std::uint8_t> RedrawRows(const std::uint8_t* Data, std::size_t Size, int First, int Last,
                                     const std::function<void(TRgbRows& Rows, int Top)>& Draw) {
  if (!LooksLikeJpeg(Data, Size)) throw ELosslessRefusal("not a JPEG");
  TDecompressor source(Data, Size);
  ReadHeader(source, true);
  jpeg_decompress_struct& info = source.Info;
  std::vector<TRowTable> photo = ReadPhotoBlocks(source);
  const int height = static_cast<int>(info.image_height);
  const int mcu = info.max_v_samp_factor * DCTSIZE;
  First = std::clamp(First, 0, height);
  Last = std::clamp(Last, First, height);

  std::vector<TRowTable> tables = photo;
  std::vector<std::pair<std::size_t, std::size_t>> newRows(photo.size());  // per component
  std::optional<TEncodedStrip> strip;
  if (First < Last) {
    const int firstMcuRow = First / mcu;
    const int top = firstMcuRow * mcu;
    TRgbRows rows = DecodePhotoRows(info, photo, firstMcuRow, std::min((Last + mcu - 1) / mcu * mcu, height) - top);
    Draw(rows, top);
    strip.emplace(info, rows);
    for (int c = 0; c < info.num_components; ++c) {
      const std::size_t at = static_cast<std::size_t>(firstMcuRow * info.comp_info[c].v_samp_factor);
      const auto& redrawn = strip->Rows[static_cast<std::size_t>(c)].Rows;
      auto& rows = tables[static_cast<std::size_t>(c)].Rows;
      std::copy(redrawn.begin(), redrawn.end(), rows.begin() + static_cast<std::ptrdiff_t>(at));
      newRows[static_cast<std::size_t>(c)] = {at, at + redrawn.size()};
    }
  }
  return WritePhoto(info, tables, height, newRows);
}

}  // namespace

TEncodedFile JoinBandLosslessly(const std::uint8_t* Data, std::size_t Size, const TRgbRows& Band, bool Bottom,
                                TJoinPath* Path) {
  return RefusingLibraryErrors([&] { return JoinBand(Data, Size, Band, Bottom, Path); });
}

std::vector<std::uint8_t> RedrawRowsLosslessly(const std::uint8_t* Data, std::size_t Size, int First, int Last,
                                               const std::function<void(TRgbRows& Rows, int Top)>& Draw) {
  return RefusingLibraryErrors([&] { return RedrawRows(Data, Size, First, Last, Draw); });
}

std::string JpegLibraryVersion() {
  constexpr int kNumber = LIBJPEG_TURBO_VERSION_NUMBER;  // 2001005 for 2.1.5
  return std::to_string(kNumber / 1000000) + "." + std::to_string(kNumber / 1000 % 1000) + "." +
         std::to_string(kNumber % 1000);
}

}  // namespace tav
