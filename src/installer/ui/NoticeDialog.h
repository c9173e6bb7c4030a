#pragma once

#include "installer/ui/ModalForm.h"

namespace qor::ui {

// What distinguishes one notice dialog from the other: the rest of the frame
// (a read-only text filling the window above a button panel) is the same.
struct NoticeLayout {
  const wchar_t* caption;
  int clientWidth;
  int clientHeight;
  int windowFontHeight;  // character height in pixels
  int textFontHeight;
  int textResource;  // RCDATA id of the UTF-8 text
  int buttonLeft;    // inside the panel
  const wchar_t* buttonCaption;
};

// A modal notice: the text area `cxRichEdit1` (read-only, no border, words
// wrapped, a vertical scroll bar only when the text is longer than the area,
// plain text without link detection, selectable and copyable) above the panel
// `bsSkinPanel4` holding `btnNextPage`, whose click closes with OK. Closing by
// the caption or the system menu answers Cancel; maximizing keeps the panel at
// the bottom and gives the rest to the text.
class NoticeDialog : public ModalForm {
 public:
  explicit NoticeDialog(const NoticeLayout& layout);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool PreTranslateMessage(const MSG& msg) override;

 private:
  void Layout();

  NoticeLayout layout_;
  HFONT windowFont_;  // the skin's, shared
  HFONT textFont_;
  HWND text_ = nullptr;
  HWND panel_ = nullptr;
  HWND button_ = nullptr;
};

}  // namespace qor::ui
