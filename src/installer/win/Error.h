#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "installer/win/QorWindows.h"

namespace qor::win {

// The one shape of every failure text the merchant reads, in a dialog or in
// the log: what the installer was doing, a full-width colon, and why, where
// the why of a failed call is the system's text and its code in brackets:
//   无法打开文件夹 C:\Qor：拒绝访问。 (5)
// A caller that adds its own context puts it in front of the what and keeps
// the cause, so no text ever holds two causes or two prefixes.
std::wstring FailureText(std::wstring_view what, std::wstring_view cause);
// "system text (code)"; "错误" stands in for a code the system has no text for.
std::wstring CauseText(std::wstring_view systemText, std::wstring_view code);
// The cause of a failed Win32 call: its system text and its code in decimal.
std::wstring Win32Cause(DWORD code);
// The cause of a failed COM or CNG call: its system text and the code in hex.
std::wstring HresultCause(HRESULT hr);

// A failure that keeps its cause: the Windows error code or HRESULT travels
// with the message, in UTF-16 for the dialogs and UTF-8 for what().
class Error : public std::runtime_error {
 public:
  // A failure of the installer's own finding, with no system cause.
  Error(std::wstring message, long code = 0);
  // FailureText(what, cause); Cause() keeps the cause for a caller that puts
  // its own what in front.
  Error(std::wstring_view what, std::wstring cause, long code);
  const std::wstring& Message() const { return message_; }
  // The system's part of the message, or the whole message when it has none.
  const std::wstring& Cause() const { return cause_.empty() ? message_ : cause_; }
  long Code() const { return code_; }

 private:
  std::wstring message_;
  std::wstring cause_;
  long code_;
};

// The system's text for an error code or HRESULT, without the trailing line end.
std::wstring SystemMessage(DWORD code);

// An HRESULT as the log writes it: "0x" and eight upper-case hex digits.
std::wstring HresultText(HRESULT hr);

// Throws Error(FailureText(what, "<system text> (code)")) for GetLastError():
// Win32 codes in decimal, HRESULTs and NTSTATUS values in hex.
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
