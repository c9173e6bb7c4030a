#include "core/UrlFileName.h"

#include <algorithm>

namespace qor {
namespace {

// The part from the last occurrence of the separator to the end, with every
// occurrence of it removed; empty when the separator does not occur.
std::wstring TailAfterLast(std::wstring_view text, wchar_t separator) {
  const auto cut = text.rfind(separator);
  if (cut == std::wstring_view::npos) return {};
  std::wstring tail(text.substr(cut));
  std::erase(tail, separator);
  return tail;
}

}  // namespace

std::wstring UrlFileName(std::wstring_view url) {
  std::wstring name = TailAfterLast(url, L'/');
  if (name.find(L'=') != std::wstring::npos) name = TailAfterLast(name, L'=');
  return name;
}

}  // namespace qor
