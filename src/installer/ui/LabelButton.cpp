/*
 * LabelButton is an owner-drawn push BUTTON wrapped by a subclass procedure. Drawing and clicks
 * arrive as kReflect + WM_DRAWITEM and kReflect + WM_COMMAND. Draw paints the face or backdrop,
 * the border, the caption and the focus rectangle into a buffered DC. Mouse tracking keeps hot_
 * for the hot-track colours. Clicks run OnClick through RunGuarded. Messages not handled here go
 * to DefSubclassProc, so the system button keeps its own keyboard and click behaviour.
 */
#include "installer/ui/LabelButton.h"

#include <commctrl.h>

#include "installer/ui/WindowCreation.h"
#include "installer/win/UniqueDc.h"
#include "installer/win/WindowText.h"

namespace qor::ui {

// Link buttons have no border, no opaque face, no hot colours and no ellipsis. They use the link
// text colour, a 12-pixel font and the hand cursor.
LabelButtonStyle LabelButton::LinkStyle() {
  LabelButtonStyle style;
  style.font = {skin::kFontFace, -12, false};
  style.text = skin::kLinkText;
  style.border = CLR_INVALID;
  style.opaque = false;
  style.hotTrack = false;
  style.ellipsis = false;
  style.handCursor = true;
  return style;
}

void LabelButton::Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, int width,
                         int height, const LabelButtonStyle& style, const Backdrop* backdrop) {
  style_ = style;
  backdrop_ = backdrop;
  // The window is created and named before it is subclassed. The font is set with FALSE, so it
  // takes effect at the next paint without forcing a redraw now.
  HWND button = CreateWindowOrThrow(0, L"BUTTON", caption.c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_OWNERDRAW | BS_PUSHBUTTON,
                                    x, y, width, height, parent);
  SetControlName(button, name);
  ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(skin::Font(style_.font)), FALSE);
  Subclass(button);
}

std::wstring LabelButton::Caption() const { return win::WindowText(hwnd_); }

LRESULT LabelButton::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kReflect + WM_DRAWITEM:
      Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case kReflect + WM_COMMAND:
      // The second press of a double-click arrives as BN_DOUBLECLICKED after
      // the first one's BN_CLICKED: it is the same click, not another one.
      if (HIWORD(wParam) == BN_CLICKED) RunGuarded(OnClick);
      return 0;
    case WM_ERASEBKGND:
      // Erasing is skipped because Draw fills the whole item itself; a separate erase would only
      // flicker.
      return 1;
    case WM_GETDLGCODE:
      // Enter on the focused button presses it, as Space does.
      if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
        // Only Enter is claimed, so Tab and the arrows keep their usual dialog handling.
        return DLGC_WANTMESSAGE | DLGC_BUTTON;
      }
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        ::PostMessageW(hwnd_, BM_CLICK, 0, 0);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (!hot_) {
        // Leave tracking is asked for once per entry, when hot_ turns true. WM_MOUSELEAVE clears
        // hot_, so the next move asks again.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
        ::TrackMouseEvent(&tme);
        SetHot(true);
      }
      break;
    case WM_MOUSELEAVE:
      SetHot(false);
      break;
    case WM_SETCURSOR:
      // The hand shows only over the client area; elsewhere the default cursor applies.
      if (style_.handCursor && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
  }
  return ::DefSubclassProc(hwnd_, msg, wParam, lParam);
}

void LabelButton::SetHot(bool hot) {
  hot_ = hot;
  // Without hot tracking, drawing never depends on hot_, so no repaint is needed.
  if (style_.hotTrack) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void LabelButton::Draw(const DRAWITEMSTRUCT& item) const {
  const RECT rc = item.rcItem;
  skin::BufferedPaint buffer(item.hDC, rc);
  HDC dc = buffer.Dc();
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  // A press counts as hot only with hot tracking, so link-style buttons never change colour under
  // the mouse.
  const bool hot = style_.hotTrack && (hot_ || pressed);
  if (style_.opaque) {
    // Pressed is checked before hot, so a pressed button shows the pressed face even while the
    // mouse is over it.
    skin::FillSolid(dc, rc,
                    pressed && style_.hotTrack ? skin::kButtonPressedFace
                    : hot                      ? skin::kButtonHotFace
                                               : style_.face);
  } else {
    // A non-opaque button paints what lies behind it, from the backdrop or the face colour, before
    // the text.
    PaintBehind(hwnd_, backdrop_, dc, rc, style_.face);
  }
  if (style_.border != CLR_INVALID) skin::FrameSolid(dc, rc, style_.border);

  const std::wstring caption = Caption();
  const COLORREF color = hot ? skin::kButtonHotText : style_.text;
  {
    const win::unique_select_object font(dc, skin::Font(style_.font));
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (style_.ellipsis) format |= DT_END_ELLIPSIS;
    // With the cool effect, an ampersand is drawn literally instead of marking an accelerator.
    if (style_.coolEffect) format |= DT_NOPREFIX;
    skin::DrawCaptionText(dc, caption, rc, format, color,
                          style_.coolEffect ? std::optional(skin::kCoolShadow) : std::nullopt);
  }
  // The focus rectangle sits 3 px inside the edge. It is drawn only when the button has focus and
  // ODS_NOFOCUSRECT does not hide keyboard cues.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = rc;
    ::InflateRect(&focus, -3, -3);
    ::SetTextColor(dc, hot ? skin::kButtonHotText : style_.text);
    ::DrawFocusRect(dc, &focus);
  }
}

}  // namespace qor::ui
