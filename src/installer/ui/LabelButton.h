#pragma once

#include <functional>
#include <string>

#include "installer/ui/Control.h"
#include "installer/ui/Skin.h"
#include "installer/ui/SubclassedWindow.h"

namespace qor::ui {

struct LabelButtonStyle {
  skin::FontSpec font{skin::kFontFace, -13, true};
  COLORREF face = skin::kButtonFace;
  COLORREF text = skin::kButtonText;
  COLORREF border = skin::kButtonBorder;  // CLR_INVALID: no border
  bool opaque = true;                     // false: drawn over the backdrop
  bool hotTrack = true;                   // #008040 face, white text under the mouse
  bool ellipsis = true;
  bool coolEffect = false;  // the label's "cool" text effect, without an accelerator prefix
  bool handCursor = false;
};

// The wizard's label used as a button, and its links: an owner-drawn BUTTON,
// so keyboard focus, Space, BM_CLICK and assistive tools work as for any
// push button. The window text is the caption.
class LabelButton : public SubclassedWindow {
 public:
  void Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, int width, int height,
              const LabelButtonStyle& style, const Backdrop* backdrop = nullptr);
  std::wstring Caption() const;

  std::function<void()> OnClick;

  static LabelButtonStyle LinkStyle();

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Draw(const DRAWITEMSTRUCT& item) const;
  void SetHot(bool hot);

  LabelButtonStyle style_;
  const Backdrop* backdrop_ = nullptr;
  bool hot_ = false;
};

}  // namespace qor::ui
