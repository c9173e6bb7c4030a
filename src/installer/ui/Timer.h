#pragma once

#include <functional>

#include "installer/win/QorWindows.h"

namespace qor::ui {

// A timer of a window, identified by its id: the window routes WM_TIMER with
// that id to Fire. A tick is an ordinary WM_TIMER message, so it is handled
// in the middle of any message loop, nested waits included.
class Timer {
 public:
  Timer(UINT_PTR id, UINT intervalMs) : id_(id), interval_(intervalMs) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  void Attach(HWND owner);
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // True when the message is this timer's tick; OnTimer has then run.
  bool Fire(WPARAM id);

  std::function<void()> OnTimer;

 private:
  void Apply();
  HWND owner_ = nullptr;
  UINT_PTR id_;
  UINT interval_;
  bool enabled_ = false;
};

}  // namespace qor::ui
