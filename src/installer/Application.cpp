#include "installer/Application.h"

#include <objbase.h>

#include "installer/ui/ExceptionSink.h"
#include "installer/win/Error.h"
#include "installer/win/MessagePump.h"

TApplication Application;

void TApplication::Initialize() {
  comInitialized_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // A failure that reaches one of the UI kit's boundaries (a window or
  // subclass procedure, a control's event handler) ends in the application's
  // exception box.
  qor::ui::SetExceptionSink([]() noexcept { Application.HandleException(); });
}

void TApplication::HandleException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(L"发生了意外的错误");
  }
}

TApplication::~TApplication() {
  if (comInitialized_) ::CoUninitialize();
}

void TApplication::Run(HWND mainForm) {
  mainForm_ = mainForm;
  MSG msg;
  while ((!mainForm || ::IsWindow(mainForm)) && !qor::win::QuitRequested()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) break;
    HWND root = ::GetAncestor(msg.hwnd ? msg.hwnd : mainForm, GA_ROOT);
    if (!root || !::IsDialogMessageW(root, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

void TApplication::Terminate() { ::PostQuitMessage(0); }

bool TApplication::Terminated() const { return qor::win::QuitRequested(); }

void TApplication::ShowException(const std::exception& e) { ShowException(qor::win::ErrorText(e)); }

void TApplication::ShowException(std::wstring message) {
  if (Silent) {
    Terminate();
    return;
  }
  if (!message.empty() && message.back() > L'.') message += L'.';
  ::MessageBoxW(ErrorBoxOwner(), message.c_str(), Title.c_str(), MB_OK | MB_ICONSTOP);
}

// The active window is the UI thread's own and is null while another program
// has the foreground; the main window's last active popup is then the window
// the merchant would come back to.
HWND TApplication::ErrorBoxOwner() const {
  if (HWND active = ::GetActiveWindow()) return active;
  if (mainForm_ && ::IsWindow(mainForm_)) return ::GetLastActivePopup(mainForm_);
  return nullptr;
}
