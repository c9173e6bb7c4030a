#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// The frame timer of an animation that runs only while its control is on
// screen: painting starts it, a tick that finds the control hidden stops it,
// so a hidden page costs no CPU.
class FrameClock {
 public:
  static constexpr UINT_PTR kTimerId = 0x51;
  static constexpr UINT kFrameMs = 30;

  void OnPaint(HWND hwnd);
  // True when the message is the clock's tick, which the control need not
  // handle further: the control is invalidated for its next frame, or the
  // clock stops when it is hidden.
  bool OnTimer(HWND hwnd, UINT msg, WPARAM wParam);
  void Stop(HWND hwnd);

 private:
  bool running_ = false;
};

}  // namespace qor::ui
