/*
 * Compares executable names the way process lookups do, folding only ASCII letters.
 */
#include "core/ProcessName.h"

namespace qor {

std::wstring UpperAsciiLetters(std::wstring_view text) {
  std::wstring upper(text);
  for (auto& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return upper;
}

std::wstring_view FileNamePart(std::wstring_view path) {
  // Cutting at ":" as well as "\" makes "C:x.exe" give "x.exe"; "C:\App\Client.exe" gives
  // "Client.exe", which then matches "CLIENT.EXE".
  const auto cut = path.find_last_of(L"\\:");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

bool ExeNameEquals(std::wstring_view exeFile, std::wstring_view wanted) {
  return UpperAsciiLetters(exeFile) == UpperAsciiLetters(wanted);
}

bool ExeNameOrFileNameEquals(std::wstring_view exeFile, std::wstring_view wanted) {
  return ExeNameEquals(FileNamePart(exeFile), wanted) || ExeNameEquals(exeFile, wanted);
}

}  // namespace qor
