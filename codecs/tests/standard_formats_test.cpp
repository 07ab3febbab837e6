/*
 * Checks the registry that RegisterStandardGraphicFormats fills. Registering twice must leave each
 * extension once, in start-up order. Lookups by file name then map an extension to its class
 * whatever its case, and an unregistered extension raises an error naming it. The content test
 * must pick the PNG class from a stream's bytes and leave the stream where it started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "imaging/graphic_registry.h"

namespace tav {
namespace {

TEST(StandardFormats, RegisteredOnceInStartUpOrder) {
  RegisterStandardGraphicFormats();
  // The second call must add nothing: a duplicate would show as a repeated key in the list below.
  RegisterStandardGraphicFormats();
  std::vector<std::string> keys;
  // Each key is "EXT=ClassName", so one comparison checks order, uniqueness and the class of every
  // extension.
  for (const auto& entry : RegisteredGraphicFormats()) keys.push_back(entry.first + "=" + std::string(entry.second.GraphicClass->Name));
  // Several extensions share one class; for example, TIF and TIFF both give TTiffGraphic, and all
  // the raw camera extensions give TRawGraphic.
  EXPECT_EQ(keys, (std::vector<std::string>{"TIF=TTiffGraphic", "TIFF=TTiffGraphic", "PPM=TPpmGraphic",
                                            "PGM=TPpmGraphic", "PBM=TPpmGraphic", "JPG=TJpegGraphic",
                                            "JPEG=TJpegGraphic", "PCX=TPcxGraphic", "PCC=TPcxGraphic",
                                            "DCX=TDcxGraphic", "EPS=TEPSGraphic", "PNG=TPngGraphic", "TGA=TTgaGraphic",
                                            "VST=TTgaGraphic", "AFI=TTgaGraphic", "HEIC=THeifGraphic",
                                            "HEIF=THeifGraphic", "HIF=THeifGraphic", "AVIF=TAvifGraphic", "WEBP=TWebpGraphic", "JXL=TJxlGraphic", "DNG=TRawGraphic",
                                            "CR2=TRawGraphic", "CR3=TRawGraphic", "CRW=TRawGraphic", "NEF=TRawGraphic",
                                            "NRW=TRawGraphic", "ARW=TRawGraphic", "SRF=TRawGraphic", "SR2=TRawGraphic",
                                            "RAF=TRawGraphic", "ORF=TRawGraphic", "RW2=TRawGraphic", "PEF=TRawGraphic",
                                            "SRW=TRawGraphic", "3FR=TRawGraphic", "ERF=TRawGraphic", "KDC=TRawGraphic",
                                            "MRW=TRawGraphic", "IIQ=TRawGraphic", "RWL=TRawGraphic"}));
  // Upper-case ".VST" and lower-case ".pcc" both resolve, so the extension is matched without
  // regard to case.
  EXPECT_EQ(CreateGraphicFromFileName("/pics/photo.VST")->ClassName(), "TTgaGraphic");
  EXPECT_EQ(CreateGraphicFromFileName("/pics/photo.pcc")->ClassName(), "TPcxGraphic");
  EXPECT_EQ(CreateGraphicFromFileName("/pics/fax.dcx")->ClassName(), "TDcxGraphic");
  EXPECT_EQ(GraphicClassFromFileName("scan.Tif")->Name, "TTiffGraphic");
  EXPECT_EQ(GraphicClassFromFileName("IMG_0001.HEIC")->Name, "THeifGraphic");
  EXPECT_EQ(GraphicClassFromFileName("photo.avif")->Name, "TAvifGraphic");
  // .bmp is not among the standard formats, so the lookup must throw; FAIL() is reached only if it
  // does not.
  try {
    CreateGraphicFromFileName("/pics/picture.bmp");
    FAIL();
  } catch (const EQuorrantError& e) {
    // The message carries the extension as given, with its dot.
    EXPECT_STREQ(e.what(), "Graphic files of .bmp format are not supported or not registered");
  }
}

TEST(StandardFormats, ContentTestFindsPngAfterTheOthersDeclined) {
  std::string error;
  // The content test needs the FreeImage library bound first; on failure the returned error text
  // is printed.
  ASSERT_TRUE(BindFreeImage(error)) << error;
  RegisterStandardGraphicFormats();
  TMemoryStream png;
  png.LoadFromFile(std::string(TAVLUME_TEST_DATA) + "/standard/basn3p04.png");
  // The stream is rewound so the content test sees the file from its first byte.
  png.SetPosition(0);
  const TDibGraphicClass* found = GraphicClassFromStream(png);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, "TPngGraphic");
  // The probe must restore the position so the class it found can load from the same stream.
  EXPECT_EQ(png.Position(), 0);
}

}  // namespace
}  // namespace tav
