#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "installer/win/QorWindows.h"

namespace qor::win {

// A failure that keeps its cause: the Windows error code or HRESULT travels
// with the message, in UTF-16 for the dialogs and UTF-8 for what().
class Error : public std::runtime_error {
 public:
  Error(std::wstring message, long code = 0);
  const std::wstring& Message() const { return message_; }
  long Code() const { return code_; }

 private:
  std::wstring message_;
  long code_;
};

// The system's text for an error code or HRESULT, without the trailing line end.
std::wstring SystemMessage(DWORD code);

// An HRESULT as the log writes it: "0x" and eight upper-case hex digits.
std::wstring HresultText(HRESULT hr);

// Throws Error("what: <system text> (code)") for GetLastError().
[[noreturn]] void ThrowLastError(std::wstring_view what);
[[noreturn]] void ThrowWin32(std::wstring_view what, DWORD code);
void ThrowIfFailed(HRESULT hr, std::wstring_view what);
// For the NTSTATUS results of CNG: negative values are failures.
void ThrowIfNtFailed(long status, std::wstring_view what);

// The text a failure shows the merchant: an Error's own UTF-16 message, the
// UTF-8 what() of any other exception.
std::wstring ErrorText(const std::exception& e);

// Inside a catch block: the Windows error code the failure being handled
// carries. An Error's own code, ERROR_NOT_ENOUGH_MEMORY for a failed
// allocation, ERROR_GEN_FAILURE for anything else.
long CurrentErrorCode() noexcept;

}  // namespace qor::win
