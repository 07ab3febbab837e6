// Splitting a run: the lists it reads, the shards it deals out, the options that say so.
#include "cli/run_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "platform/temp_file.h"

namespace tav::cli {
namespace {

using namespace std::string_view_literals;
using Paths = std::vector<std::string>;

// Builds the values 1 to Count, so value i stands for picture i at zero-based position i-1. A
// Count of 0 gives an empty vector, which the loop below relies on.
std::vector<int> Numbers(int Count) {
  std::vector<int> numbers(static_cast<std::size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  return numbers;
}

// Shard {K, N} keeps each picture whose (i-1) % N + 1 equals K. With 7 pictures over 3 shards,
// shard 1 takes 1, 4 and 7, shard 2 takes 2 and 5, and shard 3 takes 3 and 6.
TEST(RunPlan, ShardKTakesEveryNthPictureFromTheKth) {
  EXPECT_EQ(TakeShard(Numbers(7), {1, 3}), (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(TakeShard(Numbers(7), {2, 3}), (std::vector<int>{2, 5}));
  EXPECT_EQ(TakeShard(Numbers(7), {3, 3}), (std::vector<int>{3, 6}));
  EXPECT_EQ(TakeShard(Numbers(7), {1, 1}), Numbers(7));
  // A K past the number of pictures gives an empty shard, not an error: 2 pictures have no member
  // in shard 3 of 5.
  EXPECT_EQ(TakeShard(Numbers(2), {3, 5}), std::vector<int>{});
  // Any count over any split: every picture in exactly one shard, each shard in order.
  for (int count : {0, 1, 2, 9, 10, 101})
    for (std::size_t n : {1u, 2u, 3u, 7u, 64u}) {
      // Counts how many shards hold each picture. The check after the k loop wants every entry to
      // be exactly 1.
      std::vector<int> seen(static_cast<std::size_t>(count), 0);
      for (std::size_t k = 1; k <= n; ++k) {
        const std::vector<int> shard = TakeShard(Numbers(count), {k, n});
        EXPECT_TRUE(std::is_sorted(shard.begin(), shard.end()));
        // No shard may exceed count / N + 1 pictures. For example, 10 pictures over 3 shards allow
        // at most 4, and shard 1 takes 1, 4, 7 and 10.
        EXPECT_LE(shard.size(), static_cast<std::size_t>(count) / n + 1);
        for (int i : shard) {
          ++seen[static_cast<std::size_t>(i - 1)];
          // Checks membership picture by picture: picture 10 over 3 shards gives (10-1) % 3 + 1 =
          // 1, so it may only come from shard 1.
          EXPECT_EQ(static_cast<std::size_t>(i - 1) % n + 1, k);
        }
      }
      // Counting the entries equal to 1 catches both a lost picture (a count of 0) and one dealt
      // twice (a count of 2).
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count) << count << " over " << n;
    }
}

// Runs of separators give no empty paths. Spaces, a carriage return, a non-UTF-8 byte and a
// newline inside a NUL-separated list all stay untouched. The sv suffix keeps embedded NULs in
// Bytes, which a plain literal would cut at the first one.
TEST(RunPlan, ListsKeepEachPathsBytes) {
  const struct {
    std::string_view Bytes;
    char Separator;
    Paths Expected;
  } cases[] = {
      {"", '\n', {}},
      {"a.jpg\nb c.jpg\n", '\n', {"a.jpg", "b c.jpg"}},
      {"a.jpg\n\n\nb.jpg", '\n', {"a.jpg", "b.jpg"}},  // the last line may lack its end
      {" a.jpg \r\n", '\n', {" a.jpg \r"}},            // no trimming: these are file names
      {"Caf\xE9.jpg\n", '\n', {"Caf\xE9.jpg"}},
      {"two\nlines.jpg\0b.jpg\0\0"sv, '\0', {"two\nlines.jpg", "b.jpg"}},
      {"a.jpg\nb.jpg"sv, '\0', {"a.jpg\nb.jpg"}},
  };
  // The input is printed through PrintToString so that NULs and other unprintable bytes show up in
  // a failure message.
  for (const auto& c : cases)
    EXPECT_EQ(SplitFileList(c.Bytes, c.Separator), c.Expected) << testing::PrintToString(std::string(c.Bytes));
}

TEST(RunPlan, ListFilesAreReadWholeOrNamedInTheError) {
  // The process id in the folder name keeps test processes that run at once from sharing a folder.
  const std::string folder = TempDirectory() + "/tavlume-run-plan-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  // Larger than one read, so the pieces must be joined.
  std::string bytes;
  // Each of the 20000 entries ends in a NUL, including the last one. That final separator must not
  // add an empty path.
  for (int i = 0; i < 20000; ++i) bytes += "in/picture-" + std::to_string(i) + ".jpg" + '\0';
  std::ofstream(folder + "/list", std::ios::binary) << bytes;
  const Paths paths = ReadFileList(folder + "/list", true);
  ASSERT_EQ(paths.size(), 20000u);
  EXPECT_EQ(paths.back(), "in/picture-19999.jpg");
  // Read with newline separation, the same bytes hold no separator, so the whole file must come
  // back as one path, byte for byte.
  EXPECT_EQ(ReadFileList(folder + "/list", false), Paths{bytes});

  for (const std::string& file : {folder + "/missing", folder}) {
    try {
      ReadFileList(file, false);
      ADD_FAILURE() << file;
    } catch (const EUsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot read the list " + file + ": ", 0), 0u) << e.what();
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(RunPlan, TheOptionsThatSplitARunAreParsed) {
  // "--files-from=-" is given in the = form, while the other options take their value from the
  // next argument.
  const TCaptionArguments args = ParseCaptionArguments(
      {"--caption", "c.rtf", "--ignore-settings", "--files-from=-", "--null", "--shard", "2/3", "--today",
       "2026-12-12 14:03:05", "--report", "r.jsonl", "--target", "out", "in"});
  EXPECT_EQ(args.FilesFrom, "-");
  EXPECT_TRUE(args.NullSeparated);
  EXPECT_TRUE(args.IgnoreSettings);
  EXPECT_EQ(args.Shard.K, 2u);
  EXPECT_EQ(args.Shard.N, 3u);
  // Only checks that a date was parsed, not which date.
  EXPECT_TRUE(args.Today.has_value());
  EXPECT_EQ(args.Report, "r.jsonl");
  EXPECT_EQ(args.Paths, Paths{"in"});

  // K equal to N and an N as large as 999999999 are both accepted.
  for (const char* shard : {"1/1", "7/7", "1/999999999"}) EXPECT_NO_THROW(ParseCaptionArguments({"--shard", shard, "--in-place", "in"})) << shard;
  // Every rejected form, including zero, K above N, missing or extra parts, a leading space and an
  // N of 1000000000, must give this one message quoting the input as given.
  for (const char* shard : {"0/3", "4/3", "3", "/3", "1/", "a/b", "-1/3", "1/3/5", " 1/3", "1/0", "1/1000000000"}) {
    try {
      ParseCaptionArguments({"--shard", shard, "--in-place", "in"});
      ADD_FAILURE() << shard;
    } catch (const EUsageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("--shard takes K/N with 1 <= K <= N, not \"") + shard + "\"");
    }
  }
}

}  // namespace
}  // namespace tav::cli
