#include "installer/win/Resources.h"

#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"

namespace qor::win {

std::string_view ResourceData(int id) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (!info) ThrowLastError(L"FindResource " + std::to_wstring(id));
  HGLOBAL loaded = ::LoadResource(module, info);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) ThrowLastError(L"LoadResource " + std::to_wstring(id));
  return {static_cast<const char*>(data), ::SizeofResource(module, info)};
}

}  // namespace qor::win
