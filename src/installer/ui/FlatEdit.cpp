/*
 * Wraps a read-only single-line EDIT control in a subclass that draws a flat one-pixel frame and
 * centres the text line vertically by enlarging the non-client area. Create builds the edit, sets
 * its font and margins, installs the subclass, then forces a frame recalculation so WM_NCCALCSIZE
 * goes through HandleMessage. Its colour messages arrive reflected from a parent Control and are
 * answered with the edit face colours. A test hook, when set, sees each message first.
 */
#include "installer/ui/FlatEdit.h"

#include <commctrl.h>

#include <algorithm>

#include "installer/ui/Control.h"
#include "installer/ui/Skin.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/UniqueDc.h"
#include "installer/win/WindowText.h"

namespace qor::ui {

namespace {
constexpr int kTextIndent = 3;
void (*gMessageHookForTesting)(UINT msg) = nullptr;
}  // namespace

void SetFlatEditMessageHookForTesting(void (*hook)(UINT msg)) { gMessageHookForTesting = hook; }

void FlatEdit::Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, COLORREF border) {
  border_ = border;
  HWND edit = CreateWindowOrThrow(0, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_READONLY | ES_AUTOHSCROLL,
                                  x, y, width, height, parent);
  SetControlName(edit, name);
  ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(skin::WindowFont()), FALSE);
  ::SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kTextIndent, kTextIndent));
  // Frame recalculation is forced only after subclassing, because the frame is computed in
  // HandleMessage.
  Subclass(edit);
  // The frame (border and the padding that centres the line) is computed by
  // the subclass, which exists only now.
  ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::wstring FlatEdit::Text() const { return win::WindowText(hwnd_); }

void FlatEdit::SetText(const std::wstring& text) { ::SetWindowTextW(hwnd_, text.c_str()); }

int FlatEdit::TextHeight() const {
  // Measures the skin font's line height, which WM_NCCALCSIZE uses to centre the line.
  const auto dc = win::unique_hdc_window::Client(hwnd_);
  const win::unique_select_object font(dc.get(), skin::WindowFont());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc.get(), &tm);
  return tm.tmHeight;
}

void FlatEdit::PaintFrame() const {
  const auto dc = win::unique_hdc_window::Window(hwnd_);
  RECT window, client;
  ::GetWindowRect(hwnd_, &window);
  ::GetClientRect(hwnd_, &client);
  ::MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
  ::OffsetRect(&client, -window.left, -window.top);
  ::OffsetRect(&window, -window.left, -window.top);
  ::ExcludeClipRect(dc.get(), client.left, client.top, client.right, client.bottom);
  skin::FillSolid(dc.get(), window, skin::kEditFace);
  skin::FrameSolid(dc.get(), window, border_);
}

LRESULT FlatEdit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gMessageHookForTesting) gMessageHookForTesting(msg);
  switch (msg) {
    case WM_NCCALCSIZE: {
      // With wParam set, lParam points to NCCALCSIZE_PARAMS; otherwise it points to a plain RECT.
      RECT& rc = wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
      // One-pixel border, and the single text line centred vertically.
      const int pad = std::max(0, static_cast<int>((rc.bottom - rc.top) - 2 - TextHeight()) / 2);
      rc.left += 1;
      rc.right -= 1;
      rc.top += 1 + pad;
      rc.bottom -= 1 + pad;
      // An edit too small for its frame gets an empty client area, never a negative one.
      if (rc.bottom < rc.top) rc.bottom = rc.top;
      return 0;
    }
    case WM_NCPAINT:
      PaintFrame();
      return 0;
    case kReflect + WM_CTLCOLORSTATIC:
    case kReflect + WM_CTLCOLOREDIT: {
      // A read-only edit asks for the static colours and would be grey.
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, skin::kEditText);
      ::SetBkColor(dc, skin::kEditFace);
      // A stock brush is returned, so nothing has to delete it.
      return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
  }
  // Everything else goes on down the subclass chain to the edit's own procedure.
  return ::DefSubclassProc(hwnd_, msg, wParam, lParam);
}

}  // namespace qor::ui
