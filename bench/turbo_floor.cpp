// The floor of a captioning pass over real files: plain libjpeg-turbo reads each JPEG,
// decodes it and encodes it again at quality 80 into the output folder, in one process,
// its buffers kept from photo to photo.
// bench/batch_bench.sh times it beside tavlume-cli on the same photos.
//
//   turbo_floor OUTPUT_FOLDER PHOTO...

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "turbo_photo.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: turbo_floor OUTPUT_FOLDER PHOTO...\n", stderr);
    return 2;
  }
  try {
    tav::TTurboHandle decompressor(tjInitDecompress());
    tav::TTurboHandle compressor(tjInitCompress());
    std::vector<std::uint8_t> jpeg, bgr, out;
    for (int i = 2; i < argc; ++i) {
      const std::string path = argv[i];
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      jpeg.resize(static_cast<std::size_t>(in.tellg()));
      in.seekg(0).read(reinterpret_cast<char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
      if (!in) throw std::runtime_error("cannot read " + path);
      int width = 0, height = 0;
      tav::DecompressJpeg(decompressor, jpeg, bgr, 0, width, height);
      tav::CompressInto(compressor, bgr.data(), width, height, tav::kSaveQuality, out);
      std::ofstream(std::string(argv[1]) + "/" + path.substr(path.find_last_of('/') + 1), std::ios::binary)
          .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "turbo_floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
