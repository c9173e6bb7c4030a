#include "installer/ui/ProgressBar.h"

#include <algorithm>
#include <string>

#include "installer/ui/Skin.h"

namespace qor::ui {

namespace {

constexpr DWORD kHighlightPeriodMs = 2400;  // there and back

COLORREF Lighter(COLORREF c, int percent) {
  auto mix = [percent](int v) { return v + (255 - v) * percent / 100; };
  return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

}  // namespace

void ProgressBar::Create(HWND parent, const wchar_t* name, int x, int y, int width, int height,
                         const ProgressBarStyle& style) {
  style_ = style;
  // Hidden when created; the window text is the position, for assistive tools.
  CreateControl(parent, L"QorProgressBar", name, L"0", x, y, width, height);
}

void ProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, 0, 100);
  ::SetWindowTextW(Handle(), std::to_wstring(position_).c_str());
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void ProgressBar::Paint(HDC dc, const RECT& rc) {
  skin::FillSolid(dc, rc, style_.background);
  skin::FrameSolid(dc, rc, style_.border);
  RECT inner = rc;
  ::InflateRect(&inner, -1, -1);
  const int filled = (inner.right - inner.left) * position_ / 100;
  if (filled <= 0) return;
  RECT bar{inner.left, inner.top, inner.left + filled, inner.bottom};
  skin::FillSolid(dc, bar, style_.bar);

  // Ping-pong: the band runs to the end of the filled part and back.
  const int band = std::max(8, filled / 4);
  const double phase = static_cast<double>(::GetTickCount() % kHighlightPeriodMs) / kHighlightPeriodMs;
  const double along = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  const int left = bar.left + static_cast<int>((filled - band) * along);
  for (int i = 0; i < band; ++i) {
    // Brightest in the middle of the band, fading to the bar colour at its edges.
    const int strength = 45 - std::abs(2 * i - band) * 45 / band;
    RECT column{left + i, bar.top, left + i + 1, bar.bottom};
    skin::FillSolid(dc, column, Lighter(style_.bar, strength));
  }
  clock_.OnPaint(Handle());
}

LRESULT ProgressBar::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (clock_.OnTimer(Handle(), msg, wParam)) return 0;
  return Control::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
