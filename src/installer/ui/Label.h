#pragma once

#include <string>

#include "installer/ui/Control.h"
#include "installer/ui/Skin.h"

namespace qor::ui {

struct LabelStyle {
  skin::FontSpec font{};
  COLORREF color = CLR_INVALID;  // CLR_INVALID: the window-text colour
  bool coolEffect = false;
  COLORREF shadowColor = RGB(0, 0, 0);
};

// A static text that sizes itself to its caption and draws over whatever
// lies behind it (its backdrop). Its window text is its caption.
class Label : public Control {
 public:
  void Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, const LabelStyle& style,
              const Backdrop* backdrop);
  void SetCaption(const std::wstring& caption);
  std::wstring Caption() const { return Text(); }

 protected:
  void Paint(HDC dc, const RECT& rc) override;

 private:
  SIZE Measure(const std::wstring& caption) const;
  LabelStyle style_;
};

}  // namespace qor::ui
