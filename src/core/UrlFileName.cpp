#include "core/UrlFileName.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace qor {
namespace {

constexpr std::size_t kMaxNameLength = 255;

// The part from the last occurrence of the separator to the end, with every
// occurrence of it removed; empty when the separator does not occur.
std::wstring TailAfterLast(std::wstring_view text, wchar_t separator) {
  const auto cut = text.rfind(separator);
  if (cut == std::wstring_view::npos) return {};
  std::wstring tail(text.substr(cut));
  std::erase(tail, separator);
  return tail;
}

bool IsForbiddenInName(wchar_t c) {
  return c < 0x20 || c == 0x7f || std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos;
}

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
  return upper;
}

// Windows opens the device whatever extension follows the device name, and
// ignores blanks before that extension: "nul .zip" is the device too.
bool IsDeviceName(std::wstring_view name) {
  std::wstring stem = Upper(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  static constexpr std::array<std::wstring_view, 6> kDevices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0)) return false;
  // COM0 to COM9 and the superscript digits ¹ ² ³ that Windows also maps.
  return (stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00b9' || stem[3] == L'\u00b2' || stem[3] == L'\u00b3';
}

}  // namespace

std::wstring PlainFileName(std::wstring_view name) {
  const auto cut = name.find_last_of(L"\\/:");
  if (cut != std::wstring_view::npos) name.remove_prefix(cut + 1);
  std::wstring plain(name);
  std::erase_if(plain, IsForbiddenInName);
  while (!plain.empty() && (plain.back() == L'.' || plain.back() == L' ')) plain.pop_back();
  if (plain.empty() || plain.size() > kMaxNameLength || IsDeviceName(plain)) return kFallbackPackageName;
  return plain;
}

std::wstring UrlFileName(std::wstring_view url) {
  std::wstring name = TailAfterLast(url, L'/');
  if (name.find(L'=') != std::wstring::npos) name = TailAfterLast(name, L'=');
  return PlainFileName(name);
}

}  // namespace qor
