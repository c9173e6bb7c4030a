#include "installer/win/MessagePump.h"

#include <gtest/gtest.h>

#include "installer/win/QorWindows.h"

namespace {

struct Counter {
  int dispatched = 0;
};

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP) {
    reinterpret_cast<Counter*>(lParam)->dispatched++;
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MessageWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QorDelayTest";
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(0, L"QorDelayTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

TEST(Delay, ReturnsAfterTheTimeAndDispatchesMeanwhile) {
  Counter counter;
  HWND hwnd = MessageWindow();
  ASSERT_NE(hwnd, nullptr);
  ::PostMessageW(hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&counter));

  FILETIME createdAt, exitedAt, kernelBefore, userBefore, kernelAfter, userAfter;
  ::GetThreadTimes(::GetCurrentThread(), &createdAt, &exitedAt, &kernelBefore, &userBefore);
  const DWORD start = ::GetTickCount();
  qor::win::Delay(300);
  const DWORD elapsed = ::GetTickCount() - start;
  ::GetThreadTimes(::GetCurrentThread(), &createdAt, &exitedAt, &kernelAfter, &userAfter);

  EXPECT_GE(elapsed, 300u);
  EXPECT_LT(elapsed, 2000u);
  EXPECT_EQ(counter.dispatched, 1);
  // A busy loop would burn the whole 300 ms; waiting on the queue burns almost nothing.
  auto ticks = [](const FILETIME& f) {
    return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  const auto cpu100ns = (ticks(kernelAfter) - ticks(kernelBefore)) + (ticks(userAfter) - ticks(userBefore));
  EXPECT_LT(cpu100ns, 1000000ull) << "Delay used " << cpu100ns / 10000 << " ms of CPU";
  ::DestroyWindow(hwnd);
}

TEST(Delay, MessagePostedDuringTheWaitIsDispatchedBeforeItEnds) {
  Counter counter;
  HWND hwnd = MessageWindow();
  // A timer fires inside the wait; its handler posts the counted message.
  ::SetTimer(hwnd, 1, 50, nullptr);
  struct Poster {
    static void CALLBACK Fire(HWND h, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(h, id);
      ::PostMessageW(h, WM_APP, 0, static_cast<LPARAM>(::GetWindowLongPtrW(h, GWLP_USERDATA)));
    }
  };
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&counter));
  ::SetTimer(hwnd, 1, 50, Poster::Fire);
  qor::win::Delay(300);
  EXPECT_EQ(counter.dispatched, 1);
  ::DestroyWindow(hwnd);
}

}  // namespace
