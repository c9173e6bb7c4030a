#include "installer/HeldFileRetry.h"

#include "installer/win/Error.h"
#include "installer/win/MessagePump.h"

namespace qor::installer {
namespace {

// Ten attempts 200 ms apart: about two seconds, long enough for a scanner's
// look at a fresh file, short enough for the merchant watching the wizard.
constexpr int kAttempts = 10;
constexpr DWORD kRetryWaitMs = 200;

std::function<void(DWORD)>& RetryWait() {
  static std::function<void(DWORD)> wait;
  return wait;
}

bool Held(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED; }

}  // namespace

void SetRetryWaitForTesting(std::function<void(DWORD)> wait) { RetryWait() = std::move(wait); }

void RetryWhileHeld(std::wstring_view what, const std::wstring& path, const HeldFileReport& held,
                    const std::function<BOOL()>& operation) {
  for (int attempt = 1;; ++attempt) {
    if (operation()) return;
    const DWORD code = ::GetLastError();
    if (!Held(code) || attempt == kAttempts) qor::win::ThrowWin32(std::wstring(what) + L" " + path, code);
    if (attempt == 1 && held) held(path);
    if (RetryWait())
      RetryWait()(kRetryWaitMs);
    else
      qor::win::Delay(kRetryWaitMs);
  }
}

}  // namespace qor::installer
