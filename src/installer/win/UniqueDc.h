#pragma once

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// Owners for the device contexts a window lends and for the objects selected
// into a DC. Each gives back what it took when its scope ends, also when a
// throw leaves the scope half way through the drawing. None can be copied or
// moved: they live as locals of one paint or one measurement.

// A window's DC from GetDC (client area) or GetWindowDC (with the frame),
// released with ReleaseDC on the same window.
class unique_hdc_window {
 public:
  static unique_hdc_window Client(HWND hwnd) { return unique_hdc_window(hwnd, ::GetDC(hwnd)); }
  static unique_hdc_window Window(HWND hwnd) { return unique_hdc_window(hwnd, ::GetWindowDC(hwnd)); }
  unique_hdc_window(const unique_hdc_window&) = delete;
  unique_hdc_window& operator=(const unique_hdc_window&) = delete;
  ~unique_hdc_window() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  unique_hdc_window(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}

  HWND hwnd_;
  HDC dc_;
};

// The paint DC of WM_PAINT: BeginPaint on construction, EndPaint on leaving.
class unique_hdc_paint {
 public:
  explicit unique_hdc_paint(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &paint_)) {}
  unique_hdc_paint(const unique_hdc_paint&) = delete;
  unique_hdc_paint& operator=(const unique_hdc_paint&) = delete;
  ~unique_hdc_paint() { ::EndPaint(hwnd_, &paint_); }

  HDC get() const { return dc_; }
  const PAINTSTRUCT& Paint() const { return paint_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// An object selected into a DC; the object it replaced goes back in on leaving,
// so the DC never outlives its hold on a pen, brush, font or bitmap that its
// owner deletes.
class unique_select_object {
 public:
  unique_select_object(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
  unique_select_object(const unique_select_object&) = delete;
  unique_select_object& operator=(const unique_select_object&) = delete;
  ~unique_select_object() {
    if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace qor::win
