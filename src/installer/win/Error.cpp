/*
 * Builds the failure texts and the Error exception. A cause is the system's message for a code
 * with the code appended, in decimal for Win32 codes and in hex for HRESULTs, and FailureText
 * joins the action and the cause with a full-width colon. Error keeps the UTF-16 text for display
 * and hands a UTF-8 copy to runtime_error for what().
 */
#include "installer/win/Error.h"

#include <cstdio>
#include <new>

#include "installer/win/Strings.h"

namespace qor::win {

std::wstring FailureText(std::wstring_view what, std::wstring_view cause) {
  std::wstring text(what);
  text += L"：";
  text += cause;
  return text;
}

std::wstring CauseText(std::wstring_view systemText, std::wstring_view code) {
  std::wstring text = systemText.empty() ? std::wstring(L"错误") : std::wstring(systemText);
  text += L" (";
  text += code;
  text += L")";
  return text;
}

std::wstring Win32Cause(DWORD code) { return CauseText(SystemMessage(code), std::to_wstring(code)); }

std::wstring HresultCause(HRESULT hr) { return CauseText(SystemMessage(static_cast<DWORD>(hr)), HresultText(hr)); }

Error::Error(std::wstring message, long code)
    : std::runtime_error(WideToUtf8(message)), message_(std::move(message)), code_(code) {}

// Delegating builds the joined message first; cause_ is set afterwards so that Cause can return it
// apart from the action.
Error::Error(std::wstring_view what, std::wstring cause, long code) : Error(FailureText(what, cause), code) {
  cause_ = std::move(cause);
}

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, which LocalFree releases. n is zero for a code that has no text, and the empty result
  // lets CauseText substitute its placeholder.
  std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

void ThrowWin32(std::wstring_view what, DWORD code) { throw Error(what, Win32Cause(code), static_cast<long>(code)); }

void ThrowLastError(std::wstring_view what) { ThrowWin32(what, ::GetLastError()); }

void ThrowIfFailed(HRESULT hr, std::wstring_view what) {
  if (FAILED(hr)) throw Error(what, HresultCause(hr), hr);
}

void ThrowIfNtFailed(long status, std::wstring_view what) {
  if (status < 0) ThrowIfFailed(static_cast<HRESULT>(status), what);
}

std::wstring ErrorText(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->Message();
  return Utf8ToWide(e.what());
}

long CurrentErrorCode() noexcept {
  try {
    // Rethrows the exception currently being handled so that it can be sorted by type. Called
    // outside a catch block, this terminates the program.
    throw;
  } catch (const Error& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

std::wstring HresultText(HRESULT hr) {
  wchar_t code[16];
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return code;
}

}  // namespace qor::win
