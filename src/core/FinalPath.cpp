/*
 * Converts the system's final-path form into the plain form and tells whether a plain path names a
 * share or a remote device.
 */
#include "core/FinalPath.h"

namespace qor {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    wchar_t a = text[i];
    wchar_t b = prefix[i];
    if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - L'a' + L'A');
    if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - L'a' + L'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::wstring PlainFinalPath(std::wstring_view finalPath) {
  // The UNC prefix is tested first because it also starts with the shorter one: "\\?\UNC\srv\s"
  // would otherwise become "UNC\srv\s" instead of "\\srv\s".
  if (StartsWithNoCase(finalPath, kLongUncPrefix))
    return L"\\\\" + std::wstring(finalPath.substr(kLongUncPrefix.size()));
  if (StartsWithNoCase(finalPath, kLongPrefix)) return std::wstring(finalPath.substr(kLongPrefix.size()));
  return std::wstring(finalPath);
}

bool IsRemoteFolder(std::wstring_view plainPath, bool remoteDevice) {
  // "\\.\" and "\\?\" device paths are local; a plain path that still starts
  // with two separators names a share.
  const bool unc =
      plainPath.starts_with(L"\\\\") && !plainPath.starts_with(L"\\\\.\\") && !plainPath.starts_with(L"\\\\?\\");
  return unc || remoteDevice;
}

}  // namespace qor
