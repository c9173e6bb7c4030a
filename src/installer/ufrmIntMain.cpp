/*
 * The installer wizard's main window. The constructor sizes the skinned frame around a fixed
 * client area, centres it on the virtual desktop, creates the window, then its components, then
 * runs FormCreate. HandleMessage lets the skin take each message first, then handles closing,
 * background painting, focus restore and the timer, and passes the rest to the base window.
 */
#include "installer/ufrmIntMain.h"

#include <algorithm>

#include "installer/Application.h"

TfrmIntMain* frmIntMain = nullptr;

TfrmIntMain::TfrmIntMain() {
  const SIZE outer = qor::ui::SkinFrame::OuterSize(kClientWidth, kClientHeight);
  // Centred on the whole virtual desktop (all monitors), never left of or
  // above its top-left corner.
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  CREATESTRUCTW params{};
  params.style = static_cast<LONG>(bsBusinessSkinForm1.WindowStyle());
  // With the desktop at left -1920 and 3840 wide and a frame 600 wide, x is -1920 + 1620 = -300; a
  // frame wider than the desktop is held at its left edge by the max.
  params.x = std::max<int>(left, left + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - outer.cx) / 2);
  params.y = std::max<int>(top, top + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - outer.cy) / 2);
  params.cx = outer.cx;
  params.cy = outer.cy;
  CreateParams(params);
  CreateWindowWith(L"TfrmIntMain", params.dwExStyle, static_cast<DWORD>(params.style), L"营养餐安装向导", params.x,
                   params.y, params.cx, params.cy, params.hwndParent, nullptr, 0, nullptr);
  CreateComponents();
  FormCreate();
}

TfrmIntMain::~TfrmIntMain() { FormDestroy(); }

void TfrmIntMain::Show() {
  FormShow();
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  ::UpdateWindow(Handle());
}

// Closing hides the window and ends the application's run instead of destroying the window here.
void TfrmIntMain::Close() {
  ::ShowWindow(Handle(), SW_HIDE);
  Application.Terminate();
}

LRESULT TfrmIntMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Whatever the skin handles returns its result without reaching the cases below.
  if (bsBusinessSkinForm1.HandleMessage(Handle(), msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      ::GetClientRect(Handle(), &rc);
      ::FillRect(reinterpret_cast<HDC>(wParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
      // Returning nonzero tells Windows the background is already erased.
      return 1;
    }
    case WM_ACTIVATE:
      // Remembered while another window (a notice, a message) is active, and
      // given back when the wizard is active again.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(Handle(), focus)) lastFocus_ = focus;
      }
      break;
    case WM_SETFOCUS:
      // The remembered control may have been hidden, disabled or destroyed since; then the active
      // page takes the focus instead.
      if (lastFocus_ && ::IsChild(Handle(), lastFocus_) && ::IsWindowVisible(lastFocus_) &&
          ::IsWindowEnabled(lastFocus_)) {
        ::SetFocus(lastFocus_);
      } else {
        FocusActivePage();
      }
      return 0;
    case WM_TIMER:
      // Timer messages that Timer1 does not claim go on to the base handler.
      if (Timer1.Fire(wParam)) return 0;
      break;
  }
  return BaseWindow::HandleMessage(msg, wParam, lParam);
}
