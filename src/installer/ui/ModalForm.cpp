/*
 * Shows a window modally: ShowModal disables the thread's other visible, enabled windows, then
 * runs its own message loop until a modal result is set or the window is destroyed, and finally
 * re-enables those windows, restores activation and hides the window. HandleMessage turns close,
 * Esc and Enter into CloseResult() and DefaultResult(), which subclasses override.
 * PreTranslateMessage lets a subclass swallow messages before dialog navigation. CreateForm
 * centres the new window over a given window or the work area.
 */
#include "installer/ui/ModalForm.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "installer/ui/MessageDialog.h"

namespace qor::ui {
namespace {

// Passed to DisableOne through the LPARAM. `disabled` holds exactly the windows this showing
// disabled, so only those are enabled again.
struct DisableContext {
  HWND modal;
  std::vector<HWND> disabled;
  std::exception_ptr failure;
};

// Nothing may leave the enumeration callback: a window that cannot be
// remembered stops the walk before it is disabled, and the failure is
// rethrown once EnumThreadWindows has returned.
BOOL CALLBACK DisableOne(HWND hwnd, LPARAM lp) {
  auto* context = reinterpret_cast<DisableContext*>(lp);
  // Hidden or already disabled windows are left alone, so a window disabled by someone else stays
  // disabled afterwards.
  if (hwnd == context->modal || !::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd)) return TRUE;
  try {
    // Recorded before it is disabled, so the list never misses a window this walk disabled.
    context->disabled.push_back(hwnd);
  } catch (...) {
    context->failure = std::current_exception();
    return FALSE;
  }
  ::EnableWindow(hwnd, FALSE);
  return TRUE;
}

}  // namespace

HWND ActiveOwner() { return ::GetActiveWindow(); }

void ModalForm::CreateForm(const wchar_t* className, const std::wstring& caption, int clientWidth, int clientHeight,
                           HWND owner, HWND centreOver) {
  const SIZE outer = SkinFrame::OuterSize(clientWidth, clientHeight);
  RECT area{};
  if (centreOver && ::IsWindowVisible(centreOver)) {
    ::GetWindowRect(centreOver, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // With a 1920-pixel-wide area and a 600-pixel-wide frame, x = 660. A frame wider than the area
  // would get a negative x, which max clamps to 0 so the left edge stays on screen.
  const int x = std::max<int>(0, area.left + (area.right - area.left - outer.cx) / 2);
  const int y = std::max<int>(0, area.top + (area.bottom - area.top - outer.cy) / 2);
  CreateWindowWith(className, WS_EX_CONTROLPARENT, frame_.WindowStyle(), caption.c_str(), x, y, outer.cx, outer.cy,
                   owner);
}

int ModalForm::ShowModal() {
  // Cleared so that a result left from an earlier showing does not end the loop at once.
  modalResult_ = 0;
  // Taken before this window shows and becomes active.
  HWND previous = ::GetActiveWindow();
  DisableContext context{Handle(), {}, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&context));
  // On failure, the windows disabled so far are enabled again and the window is never shown.
  if (context.failure) {
    for (HWND hwnd : context.disabled) ::EnableWindow(hwnd, TRUE);
    std::rethrow_exception(context.failure);
  }
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  // A destroyed window also ends the loop; the result then stays 0 unless something set one.
  while (modalResult_ == 0 && ::IsWindow(Handle())) {
    MSG msg;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // GetMessage gives 0 for WM_QUIT and -1 on error. The quit code is posted again so the outer
    // loop also ends; an error posts a quit with code 0.
    if (got <= 0) {
      ::PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 0);
      modalResult_ = CloseResult();
      break;
    }
    if (PreTranslateMessage(msg)) continue;
    if (!::IsDialogMessageW(Handle(), &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // Enabled again before this window hides, so that activation goes back to
  // the window that was active rather than to some other application.
  for (HWND hwnd : context.disabled) ::EnableWindow(hwnd, TRUE);
  // The window active before the showing gets activation back, if it still exists.
  if (previous && ::IsWindow(previous)) ::SetActiveWindow(previous);
  if (::IsWindow(Handle())) ::ShowWindow(Handle(), SW_HIDE);
  return modalResult_;
}

bool ModalForm::PreTranslateMessage(const MSG&) { return false; }

int ModalForm::CloseResult() const { return mrCancel; }

int ModalForm::DefaultResult() const { return mrOk; }

LRESULT ModalForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (frame_.HandleMessage(Handle(), msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      // WM_CLOSE is not passed on, so the window is not destroyed; the loop ends and hides it.
      modalResult_ = CloseResult();
      return 0;
    case WM_COMMAND:
      // IsDialogMessage turns Esc into IDCANCEL and Enter into IDOK.
      if (lParam == 0 && LOWORD(wParam) == IDCANCEL) {
        modalResult_ = CloseResult();
        return 0;
      }
      if (lParam == 0 && LOWORD(wParam) == IDOK) {
        modalResult_ = DefaultResult();
        return 0;
      }
      break;
  }
  return BaseWindow::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
