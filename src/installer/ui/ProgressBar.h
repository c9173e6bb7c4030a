#pragma once

#include "installer/ui/Control.h"
#include "installer/ui/FrameClock.h"

namespace qor::ui {

struct ProgressBarStyle {
  COLORREF bar = RGB(0x80, 0x00, 0x80);
  COLORREF background = RGB(0x00, 0xA8, 0x00);
  COLORREF border = RGB(0x00, 0xA8, 0x00);
};

// A thin bar from 0 to 100 without text; a lighter highlight moves to and
// fro over the filled part while the bar is on screen.
class ProgressBar : public Control {
 public:
  void Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, const ProgressBarStyle& style);
  void SetPosition(int position);
  int Position() const { return position_; }

 protected:
  void Paint(HDC dc, const RECT& rc) override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  ProgressBarStyle style_;
  int position_ = 0;
  FrameClock clock_;
};

}  // namespace qor::ui
