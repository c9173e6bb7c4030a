/*
 * Trims the wizard's folder text and appends one fixed relative path to the client's program.
 */
#include "core/ClientPath.h"

namespace qor {

// Text made only of blanks gives an empty string.
std::wstring TrimBlanks(std::wstring_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] <= L' ') ++first;
  while (last > first && text[last - 1] <= L' ') --last;
  return std::wstring(text.substr(first, last - first));
}

std::wstring ClientExePath(std::wstring_view folderText) {
  return TrimBlanks(folderText) + L"\\UxQor" + L"\\QorClient\\Bin\\ZoQorClient.exe";
}

}  // namespace qor
