#include <gtest/gtest.h>

#include <vector>

#include "imaging/common.h"

namespace tav {
namespace {

TEST(ReportProgress, ReportsOnlyChangesAndClamps) {
  std::vector<int> seen;
  const TQuorrantProgressEvent event = [&](TObject*, std::uint8_t p) { seen.push_back(p); };
  int last = -1;
  for (int pos = 0; pos <= 10; ++pos) last = ReportProgress(nullptr, pos, 0, last, 10, event);
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(last, 100);

  seen.clear();
  EXPECT_EQ(ReportProgress(nullptr, 5, 0, 0, 3, event), 100);   // beyond Max
  EXPECT_EQ(ReportProgress(nullptr, -4, 0, 0, 3, event), 0);    // below Min, same as last
  EXPECT_EQ(ReportProgress(nullptr, 7, 2, -1, 2, event), 0);    // empty range
  EXPECT_EQ(ReportProgress(nullptr, 1, 0, 255, 3, event), 33);  // 255 as a signed byte is -1
  EXPECT_EQ(seen, (std::vector<int>{100, 0, 33}));
  // Large positions (bytes of a big file) must not overflow.
  EXPECT_EQ(ReportProgress(nullptr, 2000000000, 0, -1, 2100000000, event), 95);
}

TEST(ReportProgress, WithoutAnEventAnswersZero) {
  EXPECT_EQ(ReportProgress(nullptr, 5, 0, -1, 10, nullptr), 0);
}

}  // namespace
}  // namespace tav
