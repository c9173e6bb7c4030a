#pragma once

#include <functional>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// A message-only window (HWND_MESSAGE): the address a worker thread posts its
// notices to. It belongs to the thread that made it, whose message loop and
// pumps (ProcessMessages, Delay, a modal dialog's loop) dispatch them; it shows
// nothing, has no owner to follow and gets no broadcasts, so a front end
// without any window of its own can receive them too.
class MessageWindow {
 public:
  // Gets the private messages (WM_USER and above), which are answered 0;
  // DefWindowProc answers the rest. The handler must not throw: nothing may
  // cross the window procedure (a throw there ends the process).
  using Handler = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;

  // Throws Error when the window cannot be made.
  explicit MessageWindow(Handler handler);
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Handle() const { return hwnd_.get(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

  Handler handler_;
  unique_hwnd hwnd_;
};

}  // namespace qor::win
