#pragma once

#include <memory>
#include <string>

#include "installer/ufrmIntMain.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"

namespace qor::test {

// The child window of `top` whose "QorName" is `name`, null when none.
HWND FindNamedChild(HWND top, const std::wstring& name);

// Handles what is waiting, then keeps handling messages for `ms`.
void PumpFor(DWORD ms);

// The screen's pixels of the window, as a 32-bit top-down bitmap.
class WindowCapture {
 public:
  explicit WindowCapture(HWND hwnd);
  ~WindowCapture();
  WindowCapture(const WindowCapture&) = delete;
  WindowCapture& operator=(const WindowCapture&) = delete;
  // A pixel at client coordinates of `of` (a window inside the captured one).
  COLORREF Pixel(HWND of, int x, int y) const;
  // Saves the capture as a PNG file.
  void Save(const std::wstring& path) const;

 private:
  HWND hwnd_;
  RECT rect_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// The folder where tests leave screenshots for review, as a Windows path.
std::wstring ShotsDir();

// A wizard window for one test: created, shown and destroyed again; the quit
// request its Close() posts is drained so the next test starts clean.
class WizardWindow {
 public:
  WizardWindow();
  ~WizardWindow();
  TfrmIntMain& operator*() const { return *form_; }
  TfrmIntMain* operator->() const { return form_.get(); }
  HWND Child(const std::wstring& name) const;

 private:
  std::unique_ptr<TfrmIntMain> form_;
};

}  // namespace qor::test
