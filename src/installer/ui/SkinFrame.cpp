/*
 * Draws and runs a custom non-client frame for a popup window. HandleMessage takes sizing,
 * hit-testing, painting, activation and mouse messages before the window's own procedure does.
 * ButtonRect is the one source of caption geometry: PartAt uses it for hit-testing, Paint for
 * drawing and Invoke for placing the system menu. Mouse state lives in hot_ (the button under the
 * cursor), pressed_ (the button held while the mouse is captured) and tracking_ (a non-client
 * leave notice is pending), and changes to hot_ or pressed_ are followed by Paint. Commands are
 * posted as WM_SYSCOMMAND, so the system's default handling minimizes, maximizes and closes.
 */
#include "installer/ui/SkinFrame.h"

#include <string>

#include <windowsx.h>

#include "installer/win/UniqueDc.h"
#include "installer/win/WindowText.h"

namespace qor::ui {

namespace {

// Gap before the title when there is no system-menu button: the text starts at kBorder + 12 = 13.
constexpr int kTitleIndent = 12;

// The window rectangle moved to the origin, so right and bottom are the outer width and height in
// window coordinates.
RECT WindowRectIn(HWND hwnd) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  ::OffsetRect(&rc, -rc.left, -rc.top);
  return rc;
}

// Converts a screen point to window coordinates, whose origin is the outer top-left corner, border
// included.
POINT ToWindow(HWND hwnd, POINT screen) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  return {screen.x - rc.left, screen.y - rc.top};
}

// LineTo leaves out its end pixel, so callers pass one past the last pixel they want drawn.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
  ::MoveToEx(dc, x1, y1, nullptr);
  ::LineTo(dc, x2, y2);
}

}  // namespace

// A popup without WS_CAPTION, so the system draws no caption of its own; the box styles follow the
// buttons shown, and WS_THICKFRAME is added only when the frame is resizable.
DWORD SkinFrame::WindowStyle() const {
  DWORD style = WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN;
  if (style_.buttons & kCaptionMinimize) style |= WS_MINIMIZEBOX;
  if (style_.buttons & kCaptionMaximize) style |= WS_MAXIMIZEBOX;
  if (style_.resizable) style |= WS_THICKFRAME;
  return style;
}

// Adds the one-pixel border on every side plus the caption, which is the reverse of WM_NCCALCSIZE
// below: a 600 x 400 client area gives 602 x 434.
SIZE SkinFrame::OuterSize(int width, int height) {
  return {width + 2 * kBorder, height + kCaptionHeight + 2 * kBorder};
}

// Buttons fill the caption strip from y = 1 to 33. In a 400-wide window showing close and
// minimize, close is {359,1,399,33}, maximize takes no slot and minimize is {319,1,359,33}. A
// button that is not shown gets an empty RECT.
RECT SkinFrame::ButtonRect(HWND hwnd, Part part) const {
  const RECT window = WindowRectIn(hwnd);
  const int top = kBorder;
  const int bottom = kBorder + kCaptionHeight;
  if (part == Part::kSystemMenu) {
    return (style_.buttons & kCaptionSystemMenu) ? RECT{kBorder, top, kBorder + kButtonWidth, bottom} : RECT{};
  }
  int right = window.right - kBorder;
  // The slots run from the right edge leftward in this order, and a hidden button gives up its
  // slot to the next one.
  for (Part p : {Part::kClose, Part::kMaximize, Part::kMinimize}) {
    const unsigned flag = p == Part::kClose      ? kCaptionClose
                          : p == Part::kMaximize ? kCaptionMaximize
                                                 : kCaptionMinimize;
    if (!(style_.buttons & flag)) continue;
    if (p == part) return {right - kButtonWidth, top, right, bottom};
    right -= kButtonWidth;
  }
  return {};
}

// Mouse messages under capture carry client coordinates, which are negative over the caption;
// GET_X_LPARAM keeps the sign, so ClientToScreen maps them correctly.
SkinFrame::Part SkinFrame::PartAtClientPoint(HWND hwnd, LPARAM lParam) const {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ClientToScreen(hwnd, &pt);
  return PartAt(hwnd, pt);
}

// Empty rectangles of hidden buttons never contain a point, so only visible buttons can be
// returned.
SkinFrame::Part SkinFrame::PartAt(HWND hwnd, POINT screen) const {
  const POINT pt = ToWindow(hwnd, screen);
  for (Part p : {Part::kSystemMenu, Part::kMinimize, Part::kMaximize, Part::kClose}) {
    const RECT rc = ButtonRect(hwnd, p);
    if (::PtInRect(&rc, pt)) return p;
  }
  return Part::kNone;
}

// Buttons come first, then the sizing edges, then the one-pixel border, and finally the caption or
// the client area.
LRESULT SkinFrame::HitTest(HWND hwnd, POINT screen) const {
  switch (PartAt(hwnd, screen)) {
    case Part::kSystemMenu:
      return HTSYSMENU;
    case Part::kMinimize:
      return HTMINBUTTON;
    case Part::kMaximize:
      return HTMAXBUTTON;
    case Part::kClose:
      return HTCLOSE;
    case Part::kNone:
      break;
  }
  const POINT pt = ToWindow(hwnd, screen);
  const RECT window = WindowRectIn(hwnd);
  // A maximized window does not size, so its edges fall through to the border and caption tests.
  // With a 6-pixel grip, the top 6 rows of the caption size the window instead of moving it.
  if (style_.resizable && !::IsZoomed(hwnd)) {
    const bool left = pt.x < kSizingGrip, right = pt.x >= window.right - kSizingGrip;
    const bool top = pt.y < kSizingGrip, bottom = pt.y >= window.bottom - kSizingGrip;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if (pt.x < kBorder || pt.y < kBorder || pt.x >= window.right - kBorder || pt.y >= window.bottom - kBorder) {
    return HTBORDER;  // fixed size: the border never resizes
  }
  // Below the border and above y = 33 is the caption, which the system drags to move the window.
  return pt.y < kBorder + kCaptionHeight ? HTCAPTION : HTCLIENT;
}

// Glyphs are centred on the button. Ends are one past the last pixel, so cx - 5 to cx + 6 draws 11
// pixels from cx - 5 through cx + 5.
void SkinFrame::PaintGlyph(HDC dc, Part part, const RECT& rc, bool maximized, COLORREF color) const {
  const int cx = (rc.left + rc.right) / 2;
  const int cy = (rc.top + rc.bottom) / 2;
  const win::unique_hgdiobj pen(::CreatePen(PS_SOLID, 1, color));
  const win::unique_select_object selectedPen(dc, pen.get());
  // A null brush makes Rectangle draw only an outline, leaving the button's fill visible inside
  // it.
  const win::unique_select_object selectedBrush(dc, ::GetStockObject(NULL_BRUSH));
  switch (part) {
    case Part::kSystemMenu:
      for (int dy : {-4, 0, 4}) Line(dc, cx - 6, cy + dy, cx + 7, cy + dy);
      break;
    case Part::kMinimize:
      Line(dc, cx - 5, cy, cx + 6, cy);
      break;
    case Part::kMaximize:
      // The restore glyph is a smaller front box plus two lines for the top and right edges of a
      // box behind it.
      if (maximized) {
        ::Rectangle(dc, cx - 5, cy - 3, cx + 4, cy + 6);
        Line(dc, cx - 3, cy - 5, cx + 6, cy - 5);
        Line(dc, cx + 6, cy - 5, cx + 6, cy + 4);
      } else {
        ::Rectangle(dc, cx - 5, cy - 5, cx + 6, cy + 6);
      }
      break;
    case Part::kClose:
      Line(dc, cx - 5, cy - 5, cx + 6, cy + 6);
      Line(dc, cx + 5, cy - 5, cx - 6, cy + 6);
      break;
    case Part::kNone:
      break;
  }
}

// Draws through the window DC, which covers the whole outer rectangle, in window coordinates like
// ButtonRect.
void SkinFrame::Paint(HWND hwnd) const {
  const auto windowDc = win::unique_hdc_window::Window(hwnd);
  if (!windowDc) return;
  const RECT window = WindowRectIn(hwnd);
  // Only the caption strip and the border belong to the frame; the client
  // area is the window's own and is left alone.
  ::ExcludeClipRect(windowDc.get(), kBorder, kBorder + kCaptionHeight, window.right - kBorder, window.bottom - kBorder);
  {
    // The block ends the buffer's and the font selection's lifetimes before windowDc is released.
    skin::BufferedPaint buffer(windowDc.get(), window);
    HDC dc = buffer.Dc();
    skin::FillSolid(dc, window, active_ ? skin::kCaptionActive : skin::kCaptionInactive);
    skin::FrameSolid(dc, window, active_ ? skin::kFrameBorderActive : skin::kFrameBorderInactive);

    const bool maximized = ::IsZoomed(hwnd);
    for (Part p : {Part::kSystemMenu, Part::kMinimize, Part::kMaximize, Part::kClose}) {
      const RECT rc = ButtonRect(hwnd, p);
      if (::IsRectEmpty(&rc)) continue;
      // A held button shows as pressed only while the cursor stays on it; WM_MOUSEMOVE clears hot_
      // when the cursor leaves, so it falls back to its normal look.
      const bool pressed = pressed_ == p && hot_ == p;
      COLORREF glyph = active_ ? skin::kGlyph : skin::kGlyphInactive;
      if (pressed || hot_ == p) {
        const bool close = p == Part::kClose;
        skin::FillSolid(dc, rc,
                        close ? (pressed ? skin::kCloseButtonPressed : skin::kCloseButtonHot)
                              : (pressed ? skin::kCaptionButtonPressed : skin::kCaptionButtonHot));
        // The close button's hot and pressed fills take a white glyph; the other buttons keep the
        // caption's glyph colour.
        if (close) glyph = skin::kWhite;
      }
      PaintGlyph(dc, p, rc, maximized, glyph);
    }

    const std::wstring title = win::WindowText(hwnd);
    // The title runs from after the system-menu button (its right edge plus 4) to the left edge of
    // the leftmost right-side button.
    RECT text{kBorder + kTitleIndent, kBorder, window.right - kBorder, kBorder + kCaptionHeight};
    const RECT menu = ButtonRect(hwnd, Part::kSystemMenu);
    if (!::IsRectEmpty(&menu)) text.left = menu.right + 4;
    for (Part p : {Part::kMinimize, Part::kMaximize, Part::kClose}) {
      const RECT rc = ButtonRect(hwnd, p);
      if (!::IsRectEmpty(&rc) && rc.left < text.right) text.right = rc.left;
    }
    const win::unique_select_object font(dc,
                                         skin::Font(active_ ? style_.activeCaptionFont : style_.inactiveCaptionFont));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(active_ ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
    ::DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}

// Repaints only when the hot part actually changes, so repeated mouse moves over the same part
// draw nothing.
void SkinFrame::SetHot(HWND hwnd, Part part) {
  if (hot_ == part) return;
  hot_ = part;
  Paint(hwnd);
}

// Acts on a completed click, after the press state has been cleared and repainted.
void SkinFrame::Invoke(HWND hwnd, Part part) {
  switch (part) {
    case Part::kSystemMenu: {
      const RECT rc = ButtonRect(hwnd, part);
      RECT window;
      ::GetWindowRect(hwnd, &window);
      // The menu opens under the button's bottom-left corner, converted from window to screen
      // coordinates by adding the window origin.
      ShowSystemMenu(hwnd, {window.left + rc.left, window.top + rc.bottom});
      break;
    }
    case Part::kMinimize:
      ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    // The one button toggles: restore when zoomed, maximize otherwise.
    case Part::kMaximize:
      ::PostMessageW(hwnd, WM_SYSCOMMAND, ::IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
      break;
    case Part::kClose:
      ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Part::kNone:
      break;
  }
}

// Shows the window's own system menu at a screen point and carries out whatever the user picks.
void SkinFrame::ShowSystemMenu(HWND hwnd, POINT screen) {
  HMENU menu = ::GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  // The system updates these items only for the menu it shows itself; ours
  // is shown with TrackPopupMenu, so their state is set here.
  const bool zoomed = ::IsZoomed(hwnd);
  const bool iconic = ::IsIconic(hwnd);
  auto enable = [menu](UINT item, bool on) {
    ::EnableMenuItem(menu, item, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, zoomed || iconic);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, style_.resizable && !zoomed);
  enable(SC_MINIMIZE, (style_.buttons & kCaptionMinimize) && !iconic);
  enable(SC_MAXIMIZE, (style_.buttons & kCaptionMaximize) && !zoomed);
  enable(SC_CLOSE, true);
  // TPM_RETURNCMD returns the chosen command, or 0 when the menu is dismissed, instead of sending
  // WM_COMMAND; TPM_NONOTIFY suppresses the menu's notification messages.
  const UINT command = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, hwnd, nullptr));
  // The choice is posted as a system command, so default handling performs it just as it would for
  // the system's own menu.
  if (command) ::PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
}

bool SkinFrame::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_NCCALCSIZE:
      // A minimized window is only its caption, which the system sizes.
      if (::IsIconic(hwnd)) return false;
      // With wParam set, rgrc[0] holds the proposed window rectangle and becomes the client
      // rectangle. A window at {0,0,602,434} gets a client area of {1,33,601,433}, which is 600 x
      // 400.
      if (wParam) {
        RECT& rc = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        rc.left += kBorder;
        rc.right -= kBorder;
        rc.top += kBorder + kCaptionHeight;
        rc.bottom -= kBorder;
      } else {
        RECT& rc = *reinterpret_cast<RECT*>(lParam);
        rc.left += kBorder;
        rc.right -= kBorder;
        rc.top += kBorder + kCaptionHeight;
        rc.bottom -= kBorder;
      }
      result = 0;
      return true;
    case WM_NCHITTEST:
      // lParam is in screen coordinates here, which is what HitTest expects.
      result = HitTest(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_NCPAINT:
      Paint(hwnd);
      result = 0;
      return true;
    case WM_NCACTIVATE:
      // The result of TRUE lets the activation change proceed; skipping DefWindowProc keeps the
      // system from drawing its own caption.
      active_ = wParam != FALSE;
      Paint(hwnd);
      result = TRUE;
      return true;
    case WM_SETTEXT:
      // Default handling stores the text first, so Paint reads the new title through WindowText.
      result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
      Paint(hwnd);
      return true;
    case WM_NCMOUSEMOVE: {
      // TrackMouseEvent asks for one WM_NCMOUSELEAVE; tracking_ keeps it from being requested on
      // every move until that notice arrives.
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, hwnd, 0};
        tracking_ = ::TrackMouseEvent(&tme) != FALSE;
      }
      SetHot(hwnd, PartAt(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return false;
    }
    case WM_NCMOUSELEAVE:
      tracking_ = false;
      // While a button is held, the capture takes over the mouse, so leaving the non-client area
      // does not clear the highlight.
      if (pressed_ == Part::kNone) SetHot(hwnd, Part::kNone);
      return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      // A double click on a button is treated as a second press, so it never reaches the system's
      // caption handling.
      const Part part = PartAt(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (part == Part::kNone) return false;
      // A press on a caption button is ours: the system would draw its own
      // classic button over the skin.
      pressed_ = part;
      hot_ = part;
      ::SetCapture(hwnd);
      Paint(hwnd);
      result = 0;
      return true;
    }
    case WM_MOUSEMOVE:
      if (pressed_ == Part::kNone) return false;
      // While captured, the held button lights only when the cursor is back over it.
      SetHot(hwnd, PartAtClientPoint(hwnd, lParam) == pressed_ ? pressed_ : Part::kNone);
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (pressed_ == Part::kNone) return false;
      {
        // The click counts only if the button is released over the part that was pressed.
        const bool released = PartAtClientPoint(hwnd, lParam) == pressed_;
        const Part part = pressed_;
        // pressed_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it triggers finds no
        // press and does not repaint a second time. Invoke runs last because the menu it may show
        // is modal.
        pressed_ = Part::kNone;
        ::ReleaseCapture();
        hot_ = Part::kNone;
        Paint(hwnd);
        if (released) Invoke(hwnd, part);
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining capture; if it is another window, the press is abandoned
      // without invoking anything.
      if (pressed_ != Part::kNone && reinterpret_cast<HWND>(lParam) != hwnd) {
        pressed_ = Part::kNone;
        hot_ = Part::kNone;
        Paint(hwnd);
      }
      return false;
    case WM_NCRBUTTONUP:
      // wParam is the hit-test code that HitTest returned for the point.
      if (wParam == HTCAPTION || wParam == HTSYSMENU) {
        ShowSystemMenu(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        result = 0;
        return true;
      }
      return false;
    // The low four bits of wParam are used by the system, so the command is masked; for
    // SC_KEYMENU, lParam is the character typed with Alt.
    case WM_SYSCOMMAND:
      // Alt+Space: the window has no system caption, so the menu is ours to show.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == L' ') {
        RECT window;
        ::GetWindowRect(hwnd, &window);
        // The menu opens at the bottom-left of the caption.
        ShowSystemMenu(hwnd, {window.left + kBorder, window.top + kBorder + kCaptionHeight});
        result = 0;
        return true;
      }
      return false;
    case WM_GETMINMAXINFO: {
      // Maximized, a borderless popup would cover the task bar: keep it to
      // the work area of its monitor.
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        // ptMaxPosition is relative to the monitor's origin. On a 1920 x 1080 monitor with a
        // 40-pixel task bar at the bottom, rcWork is {0,0,1920,1040}, so the position is {0,0} and
        // the size is 1920 x 1040.
        mmi->ptMaxPosition = {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
        mmi->ptMaxSize = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
      }
      return false;
    }
    case WM_SIZE:
      // The maximize glyph changes with the state.
      Paint(hwnd);
      return false;
  }
  return false;
}

}  // namespace qor::ui
