#pragma once

#include <string>

#include "installer/ui/SubclassedWindow.h"

namespace qor::ui {

// A read-only one-line text box with a flat one-pixel border: a system EDIT,
// so the text can be selected and copied and assistive tools read it, but
// typing changes nothing. A text longer than the box is cut off at its right
// edge and can be scrolled with the caret.
class FlatEdit : public SubclassedWindow {
 public:
  void Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, COLORREF border);
  std::wstring Text() const;
  void SetText(const std::wstring& text);

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int TextHeight() const;
  void PaintFrame() const;

  COLORREF border_ = RGB(0, 0, 0);
};

// Called with every message a flat edit handles, before it handles it; a test
// throws from it to reach the subclass procedure's guard. Null: no hook.
void SetFlatEditMessageHookForTesting(void (*hook)(UINT msg));

}  // namespace qor::ui
