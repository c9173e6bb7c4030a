/*
 * Draws a row of dots sliding across the control. Create stores the settings, records the start
 * tick and starts GDI+. Each Paint works out the phase from the ticks elapsed since creation and
 * places each dot on an eased path. clock_ then schedules the next frame: OnPaint after each
 * drawing, and OnTimer consumes its timer messages.
 */
#include "installer/ui/ActivityIndicator.h"

#include <cmath>

#include "installer/ui/Images.h"
#include "installer/win/GdiPlus.h"

namespace qor::ui {

namespace {

// Each dot enters fast, lingers near the middle and leaves fast; the dots
// follow one another at a small delay.
constexpr double kDotDelay = 0.08;
// 1 - 4 x 0.08 = 0.68: the share of a period each dot spends crossing, leaving room for the delays
// of dots 0 to 4. The fifth dot starts at phase 0.32 and leaves at 1.0.
constexpr double kTravel = 1.0 - 4 * kDotDelay;

// Position maps 0, 0.5 and 1 to 0, 0.5 and 1. Its slope is 0.3 at the middle against 2.4 at the
// ends, so dots linger at the centre.
double Position(double t) {
  const double u = 2 * t - 1;  // -1 .. 1
  return (u * u * u * 0.7 + u * 0.3 + 1) / 2;
}

}  // namespace

void ActivityIndicator::Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, int dotCount,
                               int dotSize, COLORREF color, DWORD periodMs, const Backdrop* backdrop) {
  dotCount_ = dotCount;
  dotSize_ = dotSize;
  color_ = color;
  period_ = periodMs;
  backdrop_ = backdrop;
  start_ = ::GetTickCount();
  EnsureGdiplus();
  CreateControl(parent, L"QorActivityIndicator", name, L"", x, y, width, height, WS_VISIBLE);
}

void ActivityIndicator::Paint(HDC dc, const RECT& rc) {
  PaintBackground(dc, rc, RGB(0, 0, 0));
  // Unsigned subtraction stays correct when the tick count wraps. For example, 500 ms into a 2000
  // ms period gives a phase of 0.25.
  const double phase = static_cast<double>((::GetTickCount() - start_) % period_) / period_;
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(color_), GetGValue(color_), GetBValue(color_)));
  const double width = rc.right - rc.left;
  const double y = (rc.top + rc.bottom - dotSize_) / 2.0;
  for (int i = 0; i < dotCount_; ++i) {
    const double t = (phase - kDotDelay * i) / kTravel;
    if (t <= 0 || t >= 1) continue;
    // x runs from one dot's width left of the control to its right edge, so each dot enters and
    // leaves fully hidden.
    const double x = rc.left - dotSize_ + Position(t) * (width + dotSize_);
    graphics.FillEllipse(&brush, static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                         static_cast<Gdiplus::REAL>(dotSize_), static_cast<Gdiplus::REAL>(dotSize_));
  }
  clock_.OnPaint(Handle());
}

LRESULT ActivityIndicator::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The frame clock's timer messages stop here; all other messages go to Control.
  if (clock_.OnTimer(Handle(), msg, wParam)) return 0;
  return Control::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
