/*
 * Sizes a buffer from GetWindowTextLengthW plus the terminator, then trims it to the count
 * GetWindowTextW copied.
 */
#include "installer/win/WindowText.h"

namespace qor::win {

std::wstring WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

}  // namespace qor::win
