#include "installer/ui/ExceptionSink.h"

#include <exception>
#include <string>

#include "installer/win/Error.h"

namespace qor::ui {
namespace {

ExceptionSink gSink = nullptr;

void ShowInStopBox() noexcept {
  const wchar_t* text = L"发生了意外的错误";
  std::wstring described;
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      described = win::ErrorText(e);
      text = described.c_str();
    }
  } catch (...) {
    // Not even a text for it: the fixed one still tells that something failed.
  }
  // The caption is the program's own: the title of the window the box stands over.
  HWND owner = ::GetActiveWindow();
  wchar_t caption[256] = L"";
  if (owner) ::GetWindowTextW(::GetAncestor(owner, GA_ROOTOWNER), caption, 256);
  ::MessageBoxW(owner, text, caption[0] ? caption : nullptr, MB_OK | MB_ICONSTOP);
}

}  // namespace

void SetExceptionSink(ExceptionSink sink) { gSink = sink; }

void ReportCurrentException() noexcept {
  if (gSink) {
    gSink();
  } else {
    ShowInStopBox();
  }
}

void RunGuarded(const std::function<void()>& callback) noexcept {
  if (!callback) return;
  try {
    callback();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace qor::ui
