#pragma once

#include "installer/ui/Control.h"
#include "installer/ui/FrameClock.h"

namespace qor::ui {

// A row of dots running across the control, one pass per period; it runs
// from creation and animates whenever it is on screen. Transparent over its
// backdrop.
class ActivityIndicator : public Control {
 public:
  void Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, int dotCount, int dotSize,
              COLORREF color, DWORD periodMs, const Backdrop* backdrop);

 protected:
  void Paint(HDC dc, const RECT& rc) override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  int dotCount_ = 5;
  int dotSize_ = 6;
  COLORREF color_ = RGB(0xFF, 0xFF, 0xFF);
  DWORD period_ = 2000;
  DWORD start_ = 0;
  FrameClock clock_;
};

}  // namespace qor::ui
