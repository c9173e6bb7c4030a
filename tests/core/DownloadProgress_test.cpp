#include "core/DownloadProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

struct PercentCase {
  std::int64_t count;
  std::int64_t total;
  int percent;
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.count << " of " << c.total; }

class DownloadPercentTable : public testing::TestWithParam<PercentCase> {};

TEST_P(DownloadPercentTable, ExtendedArithmeticRoundsTheQuotientFirst) {
  const auto& c = GetParam();
  EXPECT_EQ(qor::DownloadPercent(c.count, c.total), c.percent) << c.count << " of " << c.total;
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadPercentTable,
                         testing::Values(
                             // A total of 1000: 100 comes once the count passes 99 %, before the end.
                             PercentCase{1, 1000, 1}, PercentCase{500, 1000, 50}, PercentCase{990, 1000, 99},
                             PercentCase{991, 1000, 100}, PercentCase{1000, 1000, 100},
                             // The rounded quotient times 100 lands just above a whole number here.
                             PercentCase{3, 10, 31}, PercentCase{15, 100, 16}, PercentCase{30, 100, 31},
                             PercentCase{7, 100, 7},
                             // Packages of 2 GiB and more keep their percentages.
                             PercentCase{std::int64_t{1} << 31, std::int64_t{1} << 32, 50},
                             PercentCase{(std::int64_t{5} << 30) - 1, std::int64_t{5} << 30, 100},
                             PercentCase{std::int64_t{1} << 30, std::int64_t{5} << 30, 20}));

}  // namespace
