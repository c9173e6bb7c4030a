#include "installer/ui/ExceptionSink.h"

#include <exception>
#include <string>

#include "installer/win/Error.h"

namespace qor::ui {
namespace {

ExceptionSink gSink = nullptr;

void ShowInStopBox() noexcept {
  const wchar_t* text = L"Unexpected failure";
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
  ::MessageBoxW(::GetActiveWindow(), text, nullptr, MB_OK | MB_ICONSTOP);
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
