/*
 * Keeps one repeating frame timer for a control: the first paint sets it, each tick invalidates
 * the visible control, and a tick that finds it hidden kills the timer.
 */
#include "installer/ui/FrameClock.h"

namespace qor::ui {

void FrameClock::OnPaint(HWND hwnd) {
  if (running_) return;
  running_ = ::SetTimer(hwnd, kTimerId, kFrameMs, nullptr) != 0;
}

bool FrameClock::OnTimer(HWND hwnd, UINT msg, WPARAM wParam) {
  if (msg != WM_TIMER || wParam != kTimerId) return false;
  if (::IsWindowVisible(hwnd)) {
    ::InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    Stop(hwnd);
  }
  return true;
}

void FrameClock::Stop(HWND hwnd) {
  if (!running_) return;
  ::KillTimer(hwnd, kTimerId);
  running_ = false;
}

}  // namespace qor::ui
