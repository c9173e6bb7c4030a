#include "installer/Application.h"

#include <objbase.h>

#include "installer/ui/Control.h"
#include "installer/win/Error.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Strings.h"

TApplication Application;

void TApplication::Initialize() {
  comInitialized_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // A failure in a control's event handler ends in the application's
  // exception box, as one in a window's handler does.
  qor::ui::SetExceptionSink([]() noexcept { Application.HandleException(); });
}

void TApplication::HandleException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(L"Unexpected failure");
  }
}

TApplication::~TApplication() {
  if (comInitialized_) ::CoUninitialize();
}

void TApplication::Run(HWND mainForm) {
  MSG msg;
  while (::IsWindow(mainForm) && !qor::win::QuitRequested()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) break;
    if (!::IsDialogMessageW(::GetAncestor(msg.hwnd ? msg.hwnd : mainForm, GA_ROOT), &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

void TApplication::Terminate() { ::PostQuitMessage(0); }

bool TApplication::Terminated() const { return qor::win::QuitRequested(); }

void TApplication::ShowException(const std::exception& e) {
  if (const auto* error = dynamic_cast<const qor::win::Error*>(&e)) {
    ShowException(error->Message());
  } else {
    ShowException(qor::win::Utf8ToWide(e.what()));
  }
}

void TApplication::ShowException(std::wstring message) {
  if (!message.empty() && message.back() > L'.') message += L'.';
  ::MessageBoxW(nullptr, message.c_str(), Title.c_str(), MB_OK | MB_ICONSTOP);
}
