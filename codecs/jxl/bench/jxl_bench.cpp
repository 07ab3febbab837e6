// Times the JPEG XL codec on one file: decoding, reading its metadata, and encoding the
// decoded picture at the default quality. Usage: jxl_bench FILE.jxl [REPETITIONS]
// The best of the repetitions is printed, in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"
#include "platform/stream.h"

namespace {

double BestMs(int Reps, const std::function<void()>& Fn) {
  double best = 1e300;
  for (int i = 0; i < Reps; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.jxl [REPETITIONS]\n", argv[0]);
    return 2;
  }
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  tav::TMemoryStream file;
  file.LoadFromFile(argv[1]);
  const std::vector<std::uint8_t> bytes = file.TakeBytes();

  tav::TJxlGraphic picture;
  const double decode = BestMs(reps, [&] {
    tav::TMemoryStream in(bytes);
    picture.LoadFromStream(in);
  });
  std::printf("decode   %dx%d: %.1f ms\n", picture.GetWidth(), picture.GetHeight(), decode);

  tav::TEmbeddedMetadata meta;
  const double metadata =
      BestMs(reps, [&] { tav::TJxlGraphic::ReadEmbeddedMetadata(bytes.data(), bytes.size(), meta); });
  std::printf("metadata: %.2f ms\n", metadata);

  std::size_t size = 0;
  const double encode = BestMs(std::max(1, reps / 2), [&] {
    tav::TMemoryStream out;
    picture.SaveToStream(out);
    size = static_cast<std::size_t>(out.Size());
  });
  std::printf("encode   default quality: %.1f ms, %zu bytes\n", encode, size);
  return 0;
}
