/*
 * Tests Delay: a wait of 300 ms must return after at least that long and well before 2 s, dispatch
 * messages that arrived before and during it, and spend its time blocked on the queue rather than
 * spinning. Each check counts WM_APP messages reaching a CountingWindow.
 */
#include "installer/win/MessagePump.h"

#include <gtest/gtest.h>

#include "installer/win/QorWindows.h"
#include "lib/win/CountingWindow.h"

namespace {

using qor::test::CountingWindow;

TEST(Delay, ReturnsAfterTheTimeAndDispatchesMeanwhile) {
  CountingWindow window(WM_APP);
  ::PostMessageW(window.Handle(), WM_APP, 0, 0);

  // Creation and exit times are unused; the call requires them.
  FILETIME createdAt, exitedAt, kernelBefore, userBefore, kernelAfter, userAfter;
  ::GetThreadTimes(::GetCurrentThread(), &createdAt, &exitedAt, &kernelBefore, &userBefore);
  const DWORD start = ::GetTickCount();
  qor::win::Delay(300);
  // Unsigned subtraction stays correct across a GetTickCount wraparound.
  const DWORD elapsed = ::GetTickCount() - start;
  ::GetThreadTimes(::GetCurrentThread(), &createdAt, &exitedAt, &kernelAfter, &userAfter);

  EXPECT_GE(elapsed, 300u);
  EXPECT_LT(elapsed, 2000u);
  EXPECT_EQ(window.Count(), 1);
  // A busy loop would burn the whole 300 ms; waiting on the queue burns almost nothing.
  auto ticks = [](const FILETIME& f) {
    // Joins the two FILETIME halves into one count of 100 ns units.
    return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  const auto cpu100ns = (ticks(kernelAfter) - ticks(kernelBefore)) + (ticks(userAfter) - ticks(userBefore));
  // 1,000,000 units of 100 ns is 100 ms, a third of the wait; dividing by 10,000 reports
  // milliseconds.
  EXPECT_LT(cpu100ns, 1000000ull) << "Delay used " << cpu100ns / 10000 << " ms of CPU";
}

// The message is posted only once the wait is running, so a Delay that dispatched only at its
// start would leave the count at 0.
TEST(Delay, MessagePostedDuringTheWaitIsDispatchedBeforeItEnds) {
  CountingWindow window(WM_APP);
  // A timer fires inside the wait; its handler posts the counted message.
  struct Poster {
    static void CALLBACK Fire(HWND h, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(h, id);
      ::PostMessageW(h, WM_APP, 0, 0);
    }
  };
  ::SetTimer(window.Handle(), 1, 50, Poster::Fire);
  qor::win::Delay(300);
  EXPECT_EQ(window.Count(), 1);
}

}  // namespace
