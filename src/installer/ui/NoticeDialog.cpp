#include "installer/ui/NoticeDialog.h"

#include <richedit.h>

#include <string>

#include "installer/ui/ControlName.h"
#include "installer/ui/DialogButton.h"
#include "installer/ui/MessageDialog.h"
#include "installer/ui/Skin.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/Error.h"
#include "installer/win/Resources.h"
#include "installer/win/Strings.h"
#include "installer/win/SystemLibraries.h"

namespace qor::ui {
namespace {

constexpr int kPanelHeight = 57;
constexpr int kButtonTop = 16;
constexpr wchar_t kPanelClass[] = L"QorNoticePanel";

// The rich edit control lives in msftedit.dll, loaded once from the system
// folder and kept for the life of the process.
void LoadRichEdit() { [[maybe_unused]] static const HMODULE module = win::LoadSystemLibrary(L"msftedit.dll"); }

// The texts are stored with LF line ends; the edit control wants CR LF.
std::wstring TextOf(int resource) {
  const std::wstring lf = win::Utf8ToWide(win::ResourceData(resource, L"文字资源 " + std::to_wstring(resource)));
  std::wstring crlf;
  crlf.reserve(lf.size() + lf.size() / 16);
  for (wchar_t c : lf) {
    if (c == L'\n') crlf += L'\r';
    crlf += c;
  }
  return crlf;
}

// The panel only paints its face; commands and owner drawing of its button go
// up to the dialog.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
    case WM_DRAWITEM:
      return ::SendMessageW(::GetParent(hwnd), msg, wParam, lParam);
    case WM_ERASEBKGND: {
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      skin::FillSolid(reinterpret_cast<HDC>(wParam), rc, skin::kDialogStrip);
      return 1;
    }
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterPanelClass() {
  WNDCLASSEXW wc{};
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (::GetClassInfoExW(instance, kPanelClass, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PanelProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPanelClass;
  ::RegisterClassExW(&wc);
}

}  // namespace

NoticeDialog::NoticeDialog(const NoticeLayout& layout)
    : ModalForm({.buttons = kCaptionSystemMenu | kCaptionMaximize | kCaptionClose}),
      layout_(layout),
      windowFont_(skin::Font({.height = -layout.windowFontHeight})),
      textFont_(skin::Font({.height = -layout.textFontHeight})) {
  LoadRichEdit();
  RegisterPanelClass();
  const std::wstring text = TextOf(layout.textResource);

  // No owner to centre over: a notice opens in the middle of the screen.
  CreateForm(L"QorNoticeDialog", layout.caption, layout.clientWidth, layout.clientHeight, ActiveOwner(), nullptr);

  text_ = CreateWindowOrThrow(
      0, MSFTEDIT_CLASS, nullptr,
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL, 0,
      0, 0, 0, Handle());
  SetControlName(text_, L"cxRichEdit1");
  ::SendMessageW(text_, EM_SETTEXTMODE, TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_SINGLECODEPAGE, 0);
  ::SendMessageW(text_, EM_AUTOURLDETECT, FALSE, 0);
  ::SendMessageW(text_, EM_SETBKGNDCOLOR, 0, skin::kWhite);
  ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), FALSE);

  panel_ = CreateWindowOrThrow(WS_EX_CONTROLPARENT, kPanelClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               0, 0, Handle());
  SetControlName(panel_, L"bsSkinPanel4");
  button_ = CreateDialogButton(
      panel_, IDOK, layout.buttonCaption, L"btnNextPage",
      {layout.buttonLeft, kButtonTop, layout.buttonLeft + kDialogButtonWidth, kButtonTop + kDialogButtonHeight},
      windowFont_);
  Layout();
  // The text goes in once the area has its size: wrapped in a zero-width
  // control first, it would come up scrolled away from its first line.
  ::SetWindowTextW(text_, text.c_str());
  ::SendMessageW(text_, EM_SETSEL, 0, 0);
  ::SendMessageW(text_, WM_VSCROLL, SB_TOP, 0);
  ::SetFocus(button_);
}

void NoticeDialog::Layout() {
  RECT rc;
  ::GetClientRect(Handle(), &rc);
  const int panelTop = rc.bottom - kPanelHeight;
  ::MoveWindow(text_, 0, 0, rc.right, panelTop, TRUE);
  ::MoveWindow(panel_, 0, panelTop, rc.right, kPanelHeight, TRUE);
}

bool NoticeDialog::PreTranslateMessage(const MSG& msg) {
  // A multi-line edit asks its parent to close on Esc. A notice has no Cancel
  // button and ignores typing, so the key never reaches it.
  const bool escape = (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) &&
                      msg.wParam == (msg.message == WM_CHAR ? 0x1B : VK_ESCAPE);
  return escape && (msg.hwnd == Handle() || ::IsChild(Handle(), msg.hwnd));
}

LRESULT NoticeDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (text_) Layout();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        SetModalResult(mrOk);
        return 0;
      }
      break;
    case WM_DRAWITEM:
      DrawDialogButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_ERASEBKGND:
      return 1;  // the text area and the panel cover the whole client area
  }
  return ModalForm::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
