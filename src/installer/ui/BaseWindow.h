#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// The classic window base: WM_NCCREATE stores `this` in GWLP_USERDATA and
// every later message goes to the derived class's HandleMessage. Exceptions
// never cross the window procedure: a failure inside a handler goes to the
// kit's exception sink.
class BaseWindow {
 public:
  BaseWindow() = default;
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;
  virtual ~BaseWindow();

  HWND Handle() const { return hwnd_; }

 protected:
  // Registers the class once per process (by name) and creates the window;
  // throws Error naming the class when there is no window.
  HWND CreateWindowWith(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* title, int x, int y,
                        int width, int height, HWND parent, HMENU menu = nullptr, UINT classStyle = 0,
                        HCURSOR cursor = nullptr);

  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

}  // namespace qor::ui
