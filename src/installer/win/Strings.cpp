/*
 * Converts text between UTF-16 and a multibyte code page, UTF-8 or the ANSI code page, with the
 * two-pass Windows API calls.
 */
#include "installer/win/Strings.h"

#include "installer/win/QorWindows.h"

namespace qor::win {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  // The API treats a zero length as an error, so empty input returns early.
  if (text.empty()) return {};
  // The first call only measures; with an explicit length no terminator is counted. A failure
  // answers 0 and leaves an empty result.
  const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::string WideToAnsi(std::wstring_view wide) { return FromWide(CP_ACP, wide); }
std::wstring AnsiToWide(std::string_view ansi) { return ToWide(CP_ACP, ansi); }

}  // namespace qor::win
