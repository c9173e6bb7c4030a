/*
 * Returns a view of an RCDATA resource embedded in the running executable, throwing Error with the
 * caller's description when it cannot be found or loaded.
 */
#include "installer/win/Resources.h"

#include <string>

#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"

namespace qor::win {

std::string_view ResourceData(int id, std::wstring_view what) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (!info) ThrowLastError(L"找不到" + std::wstring(what));
  HGLOBAL loaded = ::LoadResource(module, info);
  // LockResource is tried only on a loaded handle, so a null from either step reaches the same
  // throw.
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) ThrowLastError(L"无法加载" + std::wstring(what));
  return {static_cast<const char*>(data), ::SizeofResource(module, info)};
}

}  // namespace qor::win
