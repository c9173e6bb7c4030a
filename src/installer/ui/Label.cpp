/*
 * Sizes a Label's window to its caption and paints the caption over its backdrop. Create and
 * SetCaption both size the window through Measure, so the window fits the current caption. Paint
 * reads the caption back from the window text.
 */
#include "installer/ui/Label.h"

#include <algorithm>

#include "installer/win/UniqueDc.h"

namespace qor::ui {

namespace {
// The text is a single line with no prefix processing, so an ampersand is drawn as written.
// Measure and Paint share this format, so the measured size matches what is painted.
constexpr UINT kFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
}

void Label::Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, const LabelStyle& style,
                   const Backdrop* backdrop) {
  style_ = style;
  backdrop_ = backdrop;
  const SIZE size = Measure(caption);
  CreateControl(parent, L"QorLabel", name, caption, x, y, size.cx, size.cy, WS_VISIBLE);
}

SIZE Label::Measure(const std::wstring& caption) const {
  // Measures on a screen DC with the label's font selected, so it works before the window exists.
  const auto dc = win::unique_hdc_window::Client(nullptr);
  const win::unique_select_object font(dc.get(), skin::Font(style_.font));
  RECT rc{0, 0, 0, 0};
  ::DrawTextW(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &rc, kFormat | DT_CALCRECT);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc.get(), &tm);
  // The effect's shadow reaches one pixel beyond the glyphs.
  const int extra = style_.coolEffect ? 1 : 0;
  // The height is at least the font's line height, so an empty caption still gets a full line:
  // width 0 and height tmHeight, plus 1 in each direction with the effect.
  return {rc.right + extra, std::max<LONG>(rc.bottom, tm.tmHeight) + extra};
}

void Label::SetCaption(const std::wstring& caption) {
  ::SetWindowTextW(Handle(), caption.c_str());
  const SIZE size = Measure(caption);
  ::SetWindowPos(Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void Label::Paint(HDC dc, const RECT& rc) {
  PaintBackground(dc, rc, skin::Face());
  const std::wstring caption = Text();
  const win::unique_select_object font(dc, skin::Font(style_.font));
  const COLORREF color = style_.color == CLR_INVALID ? skin::WindowText() : style_.color;
  skin::DrawCaptionText(dc, caption, rc, kFormat, color,
                        style_.coolEffect ? std::optional(style_.shadowColor) : std::nullopt);
}

}  // namespace qor::ui
