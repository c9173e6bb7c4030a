/*
 * Provides the shared behaviour of the custom child controls: painting what a transparent
 * control's backdrop shows behind it, simple docking of children inside a container, and a message
 * handler that reflects child notifications back to the child that sent them. HandleMessage routes
 * WM_PAINT through an off-screen buffer into the virtual Paint, re-runs docking on WM_SIZE and
 * turns mouse presses into OnMouseDown. SetAlign records a control in its parent's aligned_ list,
 * which the parent's Realign then lays out. Panel is both a container and a Backdrop, and fills
 * its area with one solid colour.
 */
#include "installer/ui/Control.h"

#include "installer/ui/Skin.h"
#include "installer/win/UniqueDc.h"
#include "installer/win/WindowText.h"

namespace qor::ui {

namespace {

// WM_COMMAND and WM_DRAWITEM name their child; the colour messages carry it
// in lParam.
HWND NotifyingChild(UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM:
      return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
  }
  // Any other message names no child, so HandleMessage skips reflection for it.
  return nullptr;
}

}  // namespace

void PaintBehind(HWND control, const Backdrop* backdrop, HDC dc, const RECT& rc, COLORREF fallback) {
  if (!backdrop) {
    skin::FillSolid(dc, rc, fallback);
    return;
  }
  // The control's rc origin is mapped into the backdrop window's client coordinates; a control
  // sitting at (40, 30) inside its backdrop, with rc at (0, 0), gives dx = 40 and dy = 30.
  POINT origin{rc.left, rc.top};
  ::MapWindowPoints(control, backdrop->BackdropWindow(), &origin, 1);
  const int dx = origin.x - rc.left;
  const int dy = origin.y - rc.top;
  POINT old;
  ::OffsetViewportOrgEx(dc, -dx, -dy, &old);
  // area is rc restated in backdrop coordinates, the form PaintBackdrop expects.
  RECT area = rc;
  ::OffsetRect(&area, dx, dy);
  // SaveDC/RestoreDC undo whatever pens, brushes or clipping the backdrop selects, before the
  // viewport origin is put back.
  const int saved = ::SaveDC(dc);
  backdrop->PaintBackdrop(dc, area);
  ::RestoreDC(dc, saved);
  ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void SetTabOrder(std::initializer_list<HWND> windows) {
  // The first window goes to the top of the z order and each next one directly after the one
  // before, so the listed order becomes the Tab order.
  HWND previous = HWND_TOP;
  for (HWND hwnd : windows) {
    ::SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = hwnd;
  }
}

void Control::SetVisible(bool visible) { ::ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE); }

// Only this window's own WS_VISIBLE bit is read; a hidden ancestor does not make it false.
bool Control::Visible() const { return (::GetWindowLongW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0; }

std::wstring Control::Text() const { return win::WindowText(Handle()); }

void Control::SetBounds(int x, int y, int width, int height) {
  ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetAlign(Align align) {
  align_ = align;
  // The parent's object is read as a BaseWindow pointer from the parent window's GWLP_USERDATA;
  // when it is not a Control, the alignment is only stored and nothing is laid out.
  auto* parent =
      dynamic_cast<Control*>(reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(::GetParent(Handle()), GWLP_USERDATA)));
  if (!parent) return;
  // The parent lays out at once, so the control takes its docked place without waiting for a
  // resize.
  parent->aligned_.push_back(this);
  parent->Realign();
}

// Bottom-aligned children stack up from the bottom edge in the order they
// were aligned; the client-aligned one takes what is left.
void Control::Realign() {
  RECT free;
  ::GetClientRect(Handle(), &free);
  // Example: a 400 x 300 client with bottom children 40 and 25 high puts the first at y 260..300,
  // the second at 235..260, and a client-aligned child gets 0..235.
  for (Control* child : aligned_) {
    if (child->align_ != Align::kBottom) continue;
    RECT rc;
    ::GetWindowRect(child->Handle(), &rc);
    // The height comes from the current window rect, so a bottom child keeps its height and only
    // its position and width change.
    const int height = rc.bottom - rc.top;
    child->SetBounds(free.left, free.bottom - height, free.right - free.left, height);
    free.bottom -= height;
  }
  for (Control* child : aligned_) {
    if (child->align_ == Align::kClient) {
      child->SetBounds(free.left, free.top, free.right - free.left, free.bottom - free.top);
    }
  }
}

HWND Control::CreateControl(HWND parent, const wchar_t* className, const wchar_t* name, const std::wstring& text, int x,
                            int y, int width, int height, DWORD style, DWORD exStyle) {
  // WS_CHILD and WS_CLIPSIBLINGS are always added to the caller's style.
  HWND hwnd = CreateWindowWith(className, exStyle, WS_CHILD | WS_CLIPSIBLINGS | style, text.c_str(), x, y, width,
                               height, parent);
  // The name is optional; a null one leaves the control without a component name.
  if (name) SetControlName(hwnd, name);
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(skin::WindowFont()), FALSE);
  return hwnd;
}

void Control::PaintBackground(HDC dc, const RECT& rc, COLORREF fallback) const {
  PaintBehind(Handle(), backdrop_, dc, rc, fallback);
}

LRESULT Control::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A message that names a window inside this one is resent to that window as kReflect + msg, and
  // its answer is returned; this is how a FlatEdit answers its own colour messages.
  if (HWND child = NotifyingChild(msg, wParam, lParam); child && ::IsChild(Handle(), child)) {
    return ::SendMessageW(child, kReflect + msg, wParam, lParam);
  }
  switch (msg) {
    // Nothing is erased: WM_PAINT covers the whole client area from the buffer, and erasing first
    // would only flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      const win::unique_hdc_paint dc(Handle());
      RECT rc;
      ::GetClientRect(Handle(), &rc);
      // A zero-sized client area skips both the buffer and Paint.
      if (!::IsRectEmpty(&rc)) {
        skin::BufferedPaint buffer(dc.get(), rc);
        Paint(buffer.Dc(), rc);
      }
      return 0;
    }
    case WM_SIZE:
      // Docking reruns only when some child has been aligned, and the message still goes on to the
      // base handler.
      if (!aligned_.empty()) Realign();
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      // With a handler set, the press is consumed and any exception from the handler is reported
      // instead of escaping the window procedure; without one, the default handling runs.
      if (OnMouseDown) {
        RunGuarded(OnMouseDown);
        return 0;
      }
      break;
  }
  return BaseWindow::HandleMessage(msg, wParam, lParam);
}

void Panel::Create(HWND parent, const wchar_t* name, const std::wstring& text, int x, int y, int width, int height,
                   COLORREF color) {
  color_ = color;
  // A container: the dialog manager walks into it for Tab and arrow keys.
  CreateControl(parent, L"QorPanel", name, text, x, y, width, height, WS_VISIBLE | WS_CLIPCHILDREN,
                WS_EX_CONTROLPARENT);
}

// The same colour serves as backdrop and as the panel's own paint, so transparent children blend
// into it.
void Panel::PaintBackdrop(HDC dc, const RECT& area) const { skin::FillSolid(dc, area, color_); }

void Panel::Paint(HDC dc, const RECT& rc) { skin::FillSolid(dc, rc, color_); }

}  // namespace qor::ui
