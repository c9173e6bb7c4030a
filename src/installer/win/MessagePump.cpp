#include "installer/win/MessagePump.h"

#include <atomic>

#include "installer/win/QorWindows.h"

namespace qor::win {
namespace {

// Set by the UI thread, read by any thread that asks whether the run ends.
std::atomic<bool> gQuit{false};

// Dialog-style keyboard handling (Tab, Enter, Esc) for whichever top-level
// window owns the message, as a modal loop would do it.
bool TranslateForDialog(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
  HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
  return top && ::IsDialogMessageW(top, &msg);
}

}  // namespace

void ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      gQuit = true;
      // Leave the quit for the outermost loop to see as well.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!TranslateForDialog(msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

void Delay(std::uint32_t milliseconds) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    ProcessMessages();
    if (gQuit) return;
    const DWORD now = ::GetTickCount();
    if (now < start) return;  // the 49.7-day wrap ends the wait early
    const DWORD elapsed = now - start;
    if (elapsed >= milliseconds) return;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool QuitRequested() { return gQuit; }
void ResetQuitRequested() { gQuit = false; }

}  // namespace qor::win
