/*
 * Checks DownloadRate, which Begin starts at a time in milliseconds and Arrived feeds with each
 * piece of the body and its arrival time. Arrived returns false once the bytes fall below the
 * floor's count over its window, 100 bytes per 1000 ms in these cases.
 */
#include "core/DownloadRate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Arrival {
  std::int64_t atMs;
  std::int64_t bytes;
};

struct RateCase {
  const char* name;
  std::vector<Arrival> arrivals;
  int refusedAt;  // index of the arrival found too slow; -1: none
};

TEST(DownloadRate, ABodyBelowTheFloorOverAWholeWindowEndsTheDownload) {
  // {1000, 100} is the window in milliseconds and the byte count it must reach; the window field
  // is the same windowMs that the default floor names.
  constexpr qor::DownloadRateFloor kFloor{1000, 100};
  const RateCase cases[] = {
      {"steady above the floor", {{400, 50}, {800, 50}, {1200, 50}, {1900, 50}, {2300, 60}}, -1},
      {"a byte just inside each silence bound", {{590, 1}, {1180, 1}, {1770, 1}}, 1},
      {"a fast start does not pay for a trickle later", {{100, 5000}, {1000, 1}, {1600, 1}, {2100, 1}}, 3},
      {"a long pause made up within the window", {{950, 0}, {990, 200}, {1500, 100}, {2100, 1}}, -1},
      {"exactly the floor passes", {{1000, 100}, {2000, 100}}, -1},
      {"one short of it does not", {{1000, 99}}, 0},
  };
  // Each case gets a fresh rate begun at 0 ms, and the loop stops at the first refusal so that
  // refusedAt records only that arrival.
  for (const auto& c : cases) {
    qor::DownloadRate rate(kFloor);
    rate.Begin(0);
    int refused = -1;
    for (size_t i = 0; i < c.arrivals.size() && refused < 0; ++i) {
      if (!rate.Arrived(c.arrivals[i].bytes, c.arrivals[i].atMs)) refused = static_cast<int>(i);
    }
    EXPECT_EQ(refused, c.refusedAt) << c.name;
  }
}

// Begin restarts the window at the new start time, so the 10 bytes of the first try count for
// nothing after it.
TEST(DownloadRate, EachTryStartsAFreshWindow) {
  qor::DownloadRate rate({1000, 100});
  rate.Begin(0);
  EXPECT_TRUE(rate.Arrived(10, 500));
  // The body broke off; the try after a wait of four seconds begins.
  rate.Begin(4500);
  // 100 bytes 1000 ms after the restart meet the floor; the single byte at 6500 ms, one window
  // later, does not.
  EXPECT_TRUE(rate.Arrived(100, 5500));
  EXPECT_FALSE(rate.Arrived(1, 6500));
}

TEST(DownloadRate, TheFloorIsFarBelowASlowSharedLine) {
  // A till on 2G: 20 kbit/s, 2500 bytes a second, for one whole window.
  qor::DownloadRate rate;
  rate.Begin(0);
  // 250 bytes every 100 ms is 2500 bytes a second, sent through two whole windows of the default
  // floor, and every arrival must pass.
  for (std::int64_t ms = 100; ms <= 2 * qor::kDownloadRateFloor.windowMs; ms += 100) {
    ASSERT_TRUE(rate.Arrived(250, ms)) << ms;
  }
}

}  // namespace
