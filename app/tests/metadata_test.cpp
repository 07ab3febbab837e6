/*
 * Checks the Exif and IPTC blocks (TExifData, TIptcData) against real data files. It covers
 * loading from a path or from bytes, replacing what an earlier load left, saving into copies of
 * other pictures, refusing files that cannot take the blocks, and preparing the Exif for a
 * re-encoded picture. Fixtures derived from MetadataTest work in a temporary folder, FDir, and its
 * Entries() listing shows whether a save left extra files behind. Saves to disk are compared with
 * WriteMetadataToMemory on the same starting bytes. A threaded test repeats loads and writes on
 * four workers after InitializeMetadataLibrary.
 */
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_folder_test.h"
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/metadata/exif_data.h"
#include "app/metadata/iptc_data.h"
#include "app/tests/byte_files.h"
#include "platform/exceptions.h"

namespace tav {
namespace {

using testing_support::ReadBytes;
using testing_support::TBytes;
using testing_support::WriteBytes;

// Matches a byte sequence anywhere in Bytes. An empty Text counts as found, because std::search
// returns the start for an empty needle.
bool Contains(const TBytes& Bytes, const std::string& Text) {
  return std::search(Bytes.begin(), Bytes.end(), Text.begin(), Text.end()) != Bytes.end();
}

std::string DataFile(const std::string& Name) {
  // The data folder comes from TAVLUME_TEST_DATA; Name may include no folder of its own.
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

// ImageMagick's signature of the decoded pixels, or "" when identify is not installed.
std::string PixelSignature(const std::string& File) {
  // The [0] suffix asks for the first image only, so a layered PSD or multi-page TIFF still yields
  // one line. stderr is discarded, so a missing tool gives empty output.
  const std::string command = "identify -quiet -format '%#\\n' '" + File + "[0]' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = {};
  // Only the first line (at most 255 characters) is kept, newline included; both sides of a
  // comparison get it the same way.
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  // Without identify, before and after are both "", so the pixel check passes without looking at
  // pixels.
  return read ? std::string(line) : "";
}

class MetadataTest : public testing_support::TTempFolderTest {
 protected:
  MetadataTest() : TTempFolderTest("meta") {}

  // A writable copy of a data file in the test's folder.
  std::string Copy(const std::string& Name, const std::string& As = "") {
    // As renames the copy, e.g. NIKON-D100.JPG saved as nikon.jpg; an empty As keeps Name.
    const std::string target = FDir + "/" + (As.empty() ? Name : As);
    WriteBytes(target, ReadBytes(DataFile(Name)));
    return target;
  }
};

// One photo loaded by path and by bytes must give the same entries, and an unknown key reads as ""
// rather than failing.
TEST_F(MetadataTest, LoadsBothBlocksOfAPhoto) {
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  iptc.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  EXPECT_EQ(exif.ValueText("Exif.Image.Make"), "Nokia");
  EXPECT_EQ(exif.ValueText("Exif.Photo.DateTimeOriginal"), "2006:07:08 21:14:45");
  EXPECT_TRUE(exif.HasThumbnail());
  EXPECT_EQ(iptc.ValueText("Iptc.Application2.City"), "Budapest");
  EXPECT_EQ(iptc.Count(), 9u);
  EXPECT_EQ(exif.ValueText("Exif.Image.NoSuchTag"), "");

  // The same from the bytes of the file.
  const TBytes bytes = ReadBytes(DataFile("iptc-exif.jpg"));
  TExifData fromBytes;
  TIptcData iptcFromBytes;
  fromBytes.LoadFromBytes(bytes.data(), bytes.size());
  iptcFromBytes.LoadFromBytes(bytes.data(), bytes.size());
  // Entries() is compared whole, so both load paths must give the same keys, values and order.
  EXPECT_EQ(fromBytes.Entries(), exif.Entries());
  EXPECT_EQ(iptcFromBytes.Entries(), iptc.Entries());
}

// File is the second file loaded over iptc-exif.jpg; ExifEmpty and IptcEmpty say what each object
// must be afterwards.
struct LoadCase {
  const char* File;
  bool ExifEmpty;
  bool IptcEmpty;
};

class MetadataLoadReplaces : public MetadataTest, public testing::WithParamInterface<LoadCase> {};

// Every load replaces or empties: nothing of the previous file stays in the objects.
TEST_P(MetadataLoadReplaces, WhatThePreviousFileLeft) {
  const LoadCase& c = GetParam();
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  iptc.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  // Both objects must hold data first, so a later empty result can only come from the second load
  // clearing them.
  ASSERT_FALSE(exif.IsEmpty());
  ASSERT_FALSE(iptc.IsEmpty());
  exif.LoadFromGraphic(DataFile(c.File));
  iptc.LoadFromGraphic(DataFile(c.File));
  EXPECT_EQ(exif.IsEmpty(), c.ExifEmpty);
  EXPECT_EQ(iptc.IsEmpty(), c.IptcEmpty);
  // "Nokia" and "Budapest" come only from the first file, so finding either means the second load
  // kept old entries.
  EXPECT_NE(exif.ValueText("Exif.Image.Make"), "Nokia");
  EXPECT_EQ(iptc.ValueText("Iptc.Application2.City"), "");
}

// gtest names take only letters, digits and underscores, so each other character becomes '_', e.g.
// "basn0g01.png" gives basn0g01_png.
INSTANTIATE_TEST_SUITE_P(
    Table, MetadataLoadReplaces,
    testing::Values(LoadCase{"basn0g01.png", true, true},             // another format
                    LoadCase{"testimgari.jpg", true, true},           // JPEG without blocks
                    LoadCase{"exif-orientation-1.jpg", false, true},  // Exif only
                    LoadCase{"small.psd", true, true}, LoadCase{"g4_orientation_6.tif", false, true},
                    LoadCase{"infinite_loop_exif.jpg", false, true},  // hostile IFD chains
                    LoadCase{"minimal_IFD_with_endless_loop.tif", false, true}),
    [](const auto& Info) {
      std::string name = Info.param.File;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

TEST_F(MetadataTest, LoadRaisesWhenTheFileCannotBeOpened) {
  TExifData exif;
  exif.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  // A missing file and a path that names a folder (FDir itself) must both raise EFOpenError, even
  // after a good load.
  EXPECT_THROW(exif.LoadFromGraphic(FDir + "/missing.jpg"), EFOpenError);
  EXPECT_THROW(exif.LoadFromGraphic(FDir), EFOpenError);
  TIptcData iptc;
  EXPECT_THROW(iptc.LoadFromGraphic(FDir + "/missing.jpg"), EFOpenError);
}

class MetadataSaveInto : public MetadataTest, public testing::WithParamInterface<const char*> {};

// The blocks of a photo copied into a file of each format that takes them: read back
// equal, the picture itself untouched, and the in-memory path giving the same bytes.
TEST_P(MetadataSaveInto, CarriesBothBlocksOver) {
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  iptc.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  const std::string target = Copy(GetParam());
  // The target's bytes are read before any save, so the in-memory path starts from the same file
  // as the disk path.
  TBytes inMemory = ReadBytes(target);
  const std::string pixelsBefore = PixelSignature(target);

  exif.SaveToGraphic(target);
  iptc.SaveToGraphic(target);
  // Both blocks go in with one call here, but with two separate saves on disk; the results must
  // still match byte for byte.
  WriteMetadataToMemory(inMemory, {&exif, &iptc});
  EXPECT_EQ(inMemory, ReadBytes(target));
  EXPECT_EQ(PixelSignature(target), pixelsBefore);
  // The folder must hold only the copied file, with no temporary files from the saves.
  EXPECT_THAT(Entries(), testing::ElementsAre(GetParam()));  // no work files left behind

  TExifData exifBack;
  TIptcData iptcBack;
  exifBack.LoadFromGraphic(target);
  iptcBack.LoadFromGraphic(target);
  // IPTC carries no offsets, so its entries must come back exactly.
  EXPECT_EQ(iptcBack.Entries(), iptc.Entries());
  // Offsets depend on where the blocks land; a TIFF keeps the tags that describe its own
  // picture (resolution, sampling) and takes the rest.
  const bool tiff = std::string(GetParam()).ends_with(".tif");
  for (const auto& [key, value] : exif.Entries()) {
    if (key == "Exif.Thumbnail.JPEGInterchangeFormat" || key == "Exif.Image.ExifTag") continue;
    if (tiff && key.starts_with("Exif.Image.") && key != "Exif.Image.Make" && key != "Exif.Image.Model")
      continue;
    EXPECT_EQ(exifBack.ValueText(key), value) << key;
  }
}

// Targets are two JPEGs, a PSD and two TIFFs, one of them with a looping IFD chain; names are made
// as in the load table.
INSTANTIATE_TEST_SUITE_P(Formats, MetadataSaveInto,
                         testing::Values("exif-orientation-1.jpg", "testimgari.jpg", "small.psd",
                                         "g4_orientation_6.tif", "minimal_IFD_with_endless_loop.tif"),
                         [](const auto& Info) {
                           std::string name = Info.param;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

TEST_F(MetadataTest, SaveKeepsTheRestOfTheFile) {
  // The target's XMP packet and colour profile stay; an empty IPTC object removes the
  // target's IPTC; the Exif keeps the byte order it came with.
  TExifData exif;
  exif.LoadFromGraphic(DataFile("NIKON-D100.JPG"));
  TIptcData noIptc;
  const std::string target = Copy("iptc-exif.jpg");
  exif.SaveToGraphic(target);
  // An IPTC object that was never loaded is saved to strip the target's own IPTC block.
  noIptc.SaveToGraphic(target);
  TIptcData iptcBack;
  iptcBack.LoadFromGraphic(target);
  EXPECT_TRUE(iptcBack.IsEmpty());

  const std::string bare = Copy("testimgari.jpg");
  exif.SaveToGraphic(bare);
  // The explicit length keeps the two NUL bytes, which would otherwise end the string at "Exif".
  // "MM" marks big-endian TIFF data, and the bare JPEG had no Exif of its own.
  EXPECT_TRUE(Contains(ReadBytes(bare), std::string("Exif\0\0MM", 8)));

  const std::string nikon = Copy("NIKON-D100.JPG", "nikon.jpg");
  const TBytes original = ReadBytes(nikon);
  const std::string marker = "<x:xmpmeta";
  const auto xmpStart = std::search(original.begin(), original.end(), marker.begin(), marker.end());
  ASSERT_NE(xmpStart, original.end());
  // The first 200 bytes from the packet's opening tag serve as a sample that must survive the Exif
  // save unchanged.
  const std::string xmp(xmpStart, xmpStart + 200);
  TExifData other;
  other.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  other.SaveToGraphic(nikon);
  const TBytes bytes = ReadBytes(nikon);
  EXPECT_TRUE(Contains(bytes, xmp));
  EXPECT_TRUE(Contains(bytes, "ICC_PROFILE"));
  TExifData back;
  back.LoadFromGraphic(nikon);
  // Make from the Nokia photo shows the Exif was replaced while the XMP sample and the ICC_PROFILE
  // segment stayed.
  EXPECT_EQ(back.ValueText("Exif.Image.Make"), "Nokia");
}

// Name is the file created in FDir, Bytes its whole content, and Message the required start of the
// error text.
struct UnsupportedCase {
  const char* Name;
  std::string Bytes;
  const char* Message;
};

class MetadataSaveFails : public MetadataTest, public testing::WithParamInterface<UnsupportedCase> {};

TEST_P(MetadataSaveFails, WithoutTouchingTheFile) {
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  iptc.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  const std::string target = FDir + "/" + GetParam().Name;
  const TBytes before(GetParam().Bytes.begin(), GetParam().Bytes.end());
  WriteBytes(target, before);

  // The casts give the initializer list one element type, so both blocks are driven through the
  // TMetadataBlock base.
  for (const TMetadataBlock* block :
       {static_cast<const TMetadataBlock*>(&exif), static_cast<const TMetadataBlock*>(&iptc)}) {
    try {
      block->SaveToGraphic(target);
      // Reached only when SaveToGraphic returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const EMetadataError& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(GetParam().Message));
    }
    // The memory path must also throw and leave its buffer exactly as it was.
    TBytes inMemory = before;
    EXPECT_THROW(block->SaveToMemory(inMemory), EMetadataError);
    EXPECT_EQ(inMemory, before);
  }
  EXPECT_EQ(ReadBytes(target), before);
  // The failed saves must leave the file's bytes and the folder listing as they were.
  EXPECT_THAT(Entries(), testing::ElementsAre(GetParam().Name));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MetadataSaveFails,
    testing::Values(UnsupportedCase{"picture.png",
                                    [] {
                                      // A real PNG, a format that this test expects to be refused.
                                      const TBytes png = ReadBytes(DataFile("basn0g01.png"));
                                      return std::string(png.begin(), png.end());
                                    }(),
                                    "Unsupported graphic format"},
                    UnsupportedCase{"empty.jpg", "", "Unsupported graphic format"},
                    UnsupportedCase{"text.tif", "not a picture", "Unsupported graphic format"},
                    // Looks like a JPEG but cannot be parsed: refused with the reason.
                    UnsupportedCase{"cut.jpg", std::string("\xFF\xD8", 2), "Cannot write metadata: "}),
    [](const auto& Info) {
      // Test names are the file names up to the first dot: picture, empty, text and cut.
      return std::string(Info.param.Name).substr(0, std::string(Info.param.Name).find('.'));
    });

TEST_F(MetadataTest, SaveIntoAMissingFileRaises) {
  TExifData exif;
  EXPECT_THROW(exif.SaveToGraphic(FDir + "/missing.jpg"), EFOpenError);
  // A failed save into a missing path must not create the file.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(MetadataTest, PrepareForSavedPictureDescribesTheUprightPicture) {
  TExifData exif;
  exif.LoadFromGraphic(DataFile("exif-orientation-6.jpg"));
  ASSERT_EQ(exif.ValueText("Exif.Image.Orientation"), "6");
  // Orientation 6 becomes 1, and the pixel dimensions take the given width 40 and height 80.
  exif.PrepareForSavedPicture(40, 80);
  EXPECT_EQ(exif.ValueText("Exif.Image.Orientation"), "1");
  EXPECT_EQ(exif.ValueText("Exif.Photo.PixelXDimension"), "40");
  EXPECT_EQ(exif.ValueText("Exif.Photo.PixelYDimension"), "80");

  TExifData nikon;
  nikon.LoadFromGraphic(DataFile("NIKON-D100.JPG"));
  ASSERT_TRUE(nikon.HasThumbnail());
  // The height 70000 is above 65535, so the read-back checks that a value beyond 16 bits survives.
  // The thumbnail is dropped because it no longer shows the new picture.
  nikon.PrepareForSavedPicture(400, 70000);
  EXPECT_FALSE(nikon.HasThumbnail());
  const std::string target = Copy("testimgari.jpg");
  nikon.SaveToGraphic(target);
  TExifData back;
  back.LoadFromGraphic(target);
  EXPECT_FALSE(back.HasThumbnail());
  EXPECT_EQ(back.ValueText("Exif.Photo.PixelYDimension"), "70000");
  EXPECT_EQ(back.ValueText("Exif.Image.Orientation"), "1");
  EXPECT_EQ(back.ValueText("Exif.Image.Make"), "NIKON CORPORATION");

  TExifData empty;
  // Preparing an empty object must not add the orientation or dimension tags.
  empty.PrepareForSavedPicture(10, 10);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(MetadataTest, CopiesAreIndependent) {
  TExifData exif;
  exif.LoadFromGraphic(DataFile("exif-orientation-6.jpg"));
  // A copy is separate: preparing it must leave the original's orientation at 6.
  TExifData copy = exif;
  copy.PrepareForSavedPicture(1, 2);
  EXPECT_EQ(exif.ValueText("Exif.Image.Orientation"), "6");
  TIptcData iptc;
  iptc.LoadFromGraphic(DataFile("iptc-exif.jpg"));
  TIptcData iptcCopy;
  // Copy assignment is separate too: clearing the source leaves the copy's 9 entries.
  iptcCopy = iptc;
  iptc.Clear();
  EXPECT_EQ(iptcCopy.Count(), 9u);
}

// The command line runs files on several workers; the photo's XMP packet is parsed on
// every read, which the library's XMP toolkit only allows under the lock set up once.
TEST(Metadata, WorkersReadAndWriteAtTheSameTime) {
  InitializeMetadataLibrary();
  const TBytes source = ReadBytes(DataFile("NIKON-D100.JPG"));
  const TBytes target = ReadBytes(DataFile("testimgari.jpg"));
  TExifData exif;
  TIptcData iptc;
  exif.LoadFromBytes(source.data(), source.size());
  iptc.LoadFromBytes(source.data(), source.size());
  // The expected bytes are made on one thread before the workers start.
  TBytes expected = target;
  WriteMetadataToMemory(expected, {&exif, &iptc});

  std::vector<TBytes> results(4);
  std::vector<std::thread> workers;
  // Each worker writes only its own element of results, while source and target are only read.
  for (TBytes& result : results)
    workers.emplace_back([&] {
      // Each round loads and writes from scratch, so parsing runs many times across threads.
      for (int i = 0; i < 10; ++i) {
        TExifData ownExif;
        TIptcData ownIptc;
        ownExif.LoadFromBytes(source.data(), source.size());
        ownIptc.LoadFromBytes(source.data(), source.size());
        result = target;
        WriteMetadataToMemory(result, {&ownExif, &ownIptc});
      }
    });
  for (std::thread& worker : workers) worker.join();
  // Every worker's last result must equal the single-threaded bytes.
  for (const TBytes& result : results) EXPECT_EQ(result, expected);
}

// Decides from the bytes alone: JPEG and PSD can hold blocks, PNG and a null buffer of size 0
// cannot.
TEST(Metadata, CanHoldMetadataByContent) {
  const TBytes jpeg = ReadBytes(DataFile("testimgari.jpg"));
  const TBytes png = ReadBytes(DataFile("basn0g01.png"));
  const TBytes psd = ReadBytes(DataFile("small.psd"));
  EXPECT_TRUE(CanHoldMetadata(jpeg.data(), jpeg.size()));
  EXPECT_TRUE(CanHoldMetadata(psd.data(), psd.size()));
  EXPECT_FALSE(CanHoldMetadata(png.data(), png.size()));
  EXPECT_FALSE(CanHoldMetadata(nullptr, 0));
}

}  // namespace
}  // namespace tav
