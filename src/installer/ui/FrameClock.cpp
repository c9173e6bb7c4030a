#include "installer/ui/FrameClock.h"

namespace qor::ui {

void FrameClock::OnPaint(HWND hwnd) {
  if (running_) return;
  running_ = ::SetTimer(hwnd, kTimerId, kFrameMs, nullptr) != 0;
}

bool FrameClock::OnTick(HWND hwnd) {
  if (::IsWindowVisible(hwnd)) return true;
  Stop(hwnd);
  return false;
}

void FrameClock::Stop(HWND hwnd) {
  if (!running_) return;
  ::KillTimer(hwnd, kTimerId);
  running_ = false;
}

}  // namespace qor::ui
