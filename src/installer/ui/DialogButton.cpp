/*
 * Creates and paints the flat push buttons used by the dialogs. CreateDialogButton makes a real
 * owner-drawn BUTTON child with a control id, a font and a component name; because it is
 * owner-drawn, the parent receives WM_DRAWITEM and must pass the DRAWITEMSTRUCT to
 * DrawDialogButton. That function draws from the item state alone: the face, border, text colour
 * and a pressed offset.
 */
#include "installer/ui/DialogButton.h"

#include <string>

#include "installer/ui/ControlName.h"
#include "installer/ui/Skin.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/UniqueDc.h"
#include "installer/win/WindowText.h"

namespace qor::ui {

HWND CreateDialogButton(HWND parent, int id, const wchar_t* text, const wchar_t* name, const RECT& rc, HFONT font) {
  // For a child window the HMENU argument carries the control id, which the parent later reads
  // from WM_COMMAND.
  HWND button = CreateWindowOrThrow(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, rc.left,
                                    rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
  ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetControlName(button, name);
  return button;
}

void DrawDialogButton(const DRAWITEMSTRUCT& item) {
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool focused = item.itemState & ODS_FOCUS;
  const bool disabled = item.itemState & ODS_DISABLED;
  HDC dc = item.hDC;
  RECT rc = item.rcItem;

  // A press changes only the face and focus only the border; being disabled changes only the text
  // colour.
  skin::FillSolid(dc, rc, pressed ? skin::kDialogButtonPressedFace : skin::kDialogButtonFace);
  skin::FrameSolid(dc, rc, focused ? skin::kDialogButtonFocusBorder : skin::kDialogButtonBorder);

  const std::wstring text = win::WindowText(item.hwndItem);
  // The font is read back from the button itself, so the text uses whatever font it was given at
  // creation.
  const win::unique_select_object font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? skin::kDialogDisabledText : skin::kDialogText);
  // A pressed button shifts its text one pixel right and down so it appears pushed in.
  if (pressed) ::OffsetRect(&rc, 1, 1);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace qor::ui
