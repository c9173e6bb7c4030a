#include "installer/win/Error.h"

#include <cstdio>
#include <new>

#include "installer/win/Strings.h"

namespace qor::win {

Error::Error(std::wstring message, long code)
    : std::runtime_error(WideToUtf8(message)), message_(std::move(message)), code_(code) {}

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

void ThrowWin32(std::wstring_view what, DWORD code) {
  std::wstring message(what);
  const std::wstring system = SystemMessage(code);
  message += L": ";
  message += system.empty() ? L"error" : system;
  message += L" (" + std::to_wstring(code) + L")";
  throw Error(std::move(message), static_cast<long>(code));
}

void ThrowLastError(std::wstring_view what) { ThrowWin32(what, ::GetLastError()); }

void ThrowIfFailed(HRESULT hr, std::wstring_view what) {
  if (FAILED(hr)) ThrowWin32(what, static_cast<DWORD>(hr));
}

void ThrowIfNtFailed(long status, std::wstring_view what) {
  if (status < 0) ThrowWin32(what, static_cast<DWORD>(status));
}

std::wstring ErrorText(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->Message();
  return Utf8ToWide(e.what());
}

long CurrentErrorCode() noexcept {
  try {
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
