#pragma once

// What the JPEG XL tests share: fixture bytes, pictures compared by PSNR, and files
// written straight through libjxl's encoder with what the codec itself never writes
// (an orientation, odd boxes, a colour encoding other than sRGB).

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tests/bind_freeimage.h"
#include "freeimage/tests/picture_compare.h"
#include "platform/stream.h"

namespace tav::jxl_test {

using testing_support::Psnr;

inline std::string DataPath(const std::string& Name) { return std::string(TAVLUME_TEST_DATA) + "/" + Name; }

inline std::vector<std::uint8_t> FileBytes(const std::string& Name) {
  TMemoryStream stream;
  stream.LoadFromFile(DataPath(Name));
  return stream.TakeBytes();
}

inline void LoadJxl(const std::vector<std::uint8_t>& Bytes, TJxlGraphic& Graphic) {
  TMemoryStream stream(Bytes);
  Graphic.LoadFromStream(stream);
}

inline std::vector<std::uint8_t> SaveJxl(TJxlGraphic& Graphic) {
  TMemoryStream stream;
  Graphic.SaveToStream(stream);
  return stream.TakeBytes();
}

/// What RawJxl writes beside the pixels.
struct TRawOptions {
  JxlOrientation Orientation = JXL_ORIENT_IDENTITY;
  bool DisplayP3 = false;  ///< colour encoding Display P3 instead of sRGB
  struct TBox {
    std::string Type;
    std::vector<std::uint8_t> Contents;
    bool Compress = false;
  };
  std::vector<TBox> Boxes;
};

/// A lossless 8-bit RGB file of Width x Height pixels (Rgb, top row first).
inline std::vector<std::uint8_t> RawJxl(std::uint32_t Width, std::uint32_t Height, const std::vector<std::uint8_t>& Rgb,
                                        const TRawOptions& Options) {
  JxlEncoderPtr enc = JxlEncoderMake(nullptr);
  if (!Options.Boxes.empty()) {
    EXPECT_EQ(JxlEncoderUseBoxes(enc.get()), JXL_ENC_SUCCESS);
  }
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = Width;
  info.ysize = Height;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_TRUE;
  info.orientation = Options.Orientation;
  EXPECT_EQ(JxlEncoderSetBasicInfo(enc.get(), &info), JXL_ENC_SUCCESS);
  JxlColorEncoding color;
  JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
  if (Options.DisplayP3) color.primaries = JXL_PRIMARIES_P3;
  EXPECT_EQ(JxlEncoderSetColorEncoding(enc.get(), &color), JXL_ENC_SUCCESS);
  for (const TRawOptions::TBox& box : Options.Boxes) {
    JxlBoxType type;
    std::copy(box.Type.begin(), box.Type.begin() + 4, type);
    EXPECT_EQ(JxlEncoderAddBox(enc.get(), type, box.Contents.data(), box.Contents.size(), box.Compress),
              JXL_ENC_SUCCESS);
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  EXPECT_EQ(JxlEncoderSetFrameLossless(settings, JXL_TRUE), JXL_ENC_SUCCESS);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, Rgb.data(), Rgb.size()), JXL_ENC_SUCCESS);
  JxlEncoderCloseInput(enc.get());
  std::vector<std::uint8_t> out(1 << 16);
  std::uint8_t* next = out.data();
  std::size_t avail = out.size();
  EXPECT_EQ(JxlEncoderProcessOutput(enc.get(), &next, &avail), JXL_ENC_SUCCESS);
  out.resize(out.size() - avail);
  return out;
}

/// A big-endian TIFF block with one entry: Orientation = Value.
inline std::vector<std::uint8_t> ExifWithOrientation(int Value) {
  return {'M', 'M', 0, 42, 0, 0, 0, 8,                      // header, first directory at 8
          0, 1,                                              // one entry
          0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(Value), 0, 0,  // Orientation, SHORT
          0, 0, 0, 0};                                       // no next directory
}

}  // namespace tav::jxl_test
