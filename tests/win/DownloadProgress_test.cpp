// The download percentage on a thread as Windows starts it: the x87 precision
// control of a new thread is not the full 64 bits the values are defined for.
#include "core/DownloadProgress.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace {

struct Sample {
  std::int64_t count;
  std::int64_t total;
  int percent = 0;
};

Sample gSamples[] = {{1, 1000}, {500, 1000}, {990, 1000}, {991, 1000}, {3, 10}, {15, 100}, {30, 100}, {7, 100}};

DWORD WINAPI ComputeOnNewThread(void*) {
  for (Sample& s : gSamples) s.percent = qor::DownloadPercent(s.count, s.total);
  return 0;
}

TEST(DownloadPercent, SameValuesOnAFreshWin32Thread) {
  const qor::win::unique_handle thread(::CreateThread(nullptr, 0, ComputeOnNewThread, nullptr, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(::WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  const int expected[] = {1, 50, 99, 100, 31, 16, 31, 7};
  for (std::size_t i = 0; i < std::size(gSamples); ++i) {
    EXPECT_EQ(gSamples[i].percent, expected[i]) << gSamples[i].count << " of " << gSamples[i].total;
  }
}

}  // namespace
