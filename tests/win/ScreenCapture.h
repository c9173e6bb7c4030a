#pragma once

#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::test {

// The screen's pixels of the window (frame included), as a bitmap.
class WindowCapture {
 public:
  explicit WindowCapture(HWND hwnd);
  // A pixel at client coordinates of `of` (a window inside the captured one).
  COLORREF Pixel(HWND of, int x, int y) const;
  // Saves the capture as a PNG file; throws when it cannot.
  void Save(const std::wstring& path) const;

 private:
  RECT rect_;
  qor::win::unique_hdc dc_;
  qor::win::unique_hbitmap bitmap_;
};

// The folder where tests leave screenshots for review, as a Windows path
// ending in "\"; made when missing.
std::wstring ShotsDir();

// Saves what the screen shows of the window as ShotsDir()\<name>.png, once it
// has painted. From the window's own thread or from a thread that plays the
// user, which must not throw: a picture that cannot be saved is a failure of
// the test.
void SaveScreenshot(HWND top, const std::wstring& name);

}  // namespace qor::test
