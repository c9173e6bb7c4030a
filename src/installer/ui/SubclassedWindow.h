#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// A system control (an EDIT, a BUTTON) that the kit draws or steers itself:
// the object subclasses its window, sees every message in HandleMessage under
// the kit's guard, forgets the window when it is destroyed, and destroys it
// when the object goes first.
class SubclassedWindow {
 public:
  SubclassedWindow(const SubclassedWindow&) = delete;
  SubclassedWindow& operator=(const SubclassedWindow&) = delete;
  HWND Handle() const { return hwnd_; }

 protected:
  SubclassedWindow() = default;
  ~SubclassedWindow();
  // Takes the window just created and subclasses it.
  void Subclass(HWND hwnd);
  // The messages the control handles itself; the rest go to DefSubclassProc.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
};

}  // namespace qor::ui
