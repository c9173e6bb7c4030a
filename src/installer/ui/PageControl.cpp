/*
 * Stacks TabSheet pages, which it points to but does not own, at the same bounds below a tab row
 * that Paint draws; only the active page is visible. A sheet that changes its tab's visibility
 * finds its PageControl through the parent window's GWLP_USERDATA and asks it to lay the pages out
 * again, so they move up or down as the row appears or goes.
 */
#include "installer/ui/PageControl.h"

#include "installer/ui/Skin.h"
#include "installer/win/UniqueDc.h"

namespace qor::ui {

void TabSheet::SetTabVisible(bool visible) {
  tabVisible_ = visible;
  // A sheet whose parent is not a PageControl gets null here, and nothing is laid out.
  auto* owner = dynamic_cast<PageControl*>(
      reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(::GetParent(Handle()), GWLP_USERDATA)));
  if (owner) owner->LayoutPages();
}

void PageControl::Create(HWND parent, const wchar_t* name, int x, int y, int width, int height) {
  CreateControl(parent, L"QorPageControl", name, L"", x, y, width, height, WS_VISIBLE | WS_CLIPCHILDREN,
                WS_EX_CONTROLPARENT);
}

void PageControl::AddPage(TabSheet& page, const wchar_t* name, const std::wstring& caption) {
  RECT rc;
  ::GetClientRect(Handle(), &rc);
  // With no pages yet, AnyTabVisible is false even though a new sheet's tab is shown by default,
  // so the row's height is reserved for the first page.
  const int top = AnyTabVisible() || pages_.empty() ? kTabHeight : 0;
  page.Create(Handle(), name, caption, 0, top, rc.right, rc.bottom - top, skin::kPageFace);
  pages_.push_back(&page);
  // Keeps the current active page, so only the first page added becomes active. The call also
  // hides the newly added page whenever it is not the active one.
  SetActivePageIndex(active_ < 0 ? 0 : active_);
}

bool PageControl::AnyTabVisible() const {
  for (const TabSheet* page : pages_) {
    if (page->TabVisible()) return true;
  }
  return false;
}

void PageControl::SetActivePageIndex(int index) {
  // An out-of-range index gives -1, and the loop below then hides every page.
  active_ = index >= 0 && index < PageCount() ? index : -1;
  // Show the new page before hiding the old one: the area never flashes empty.
  if (active_ >= 0) pages_[static_cast<size_t>(active_)]->SetVisible(true);
  for (int i = 0; i < PageCount(); ++i) {
    if (i != active_) pages_[static_cast<size_t>(i)]->SetVisible(false);
  }
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

void PageControl::LayoutPages() {
  RECT rc;
  ::GetClientRect(Handle(), &rc);
  const int top = AnyTabVisible() ? kTabHeight : 0;
  // Every page, hidden or not, gets the same bounds, so switching pages never needs a move.
  for (TabSheet* page : pages_) page->SetBounds(0, top, rc.right, rc.bottom - top);
  ::InvalidateRect(Handle(), nullptr, FALSE);
}

// The tab row, while any tab shows: flat tabs with the page captions, the
// active one white like its page.
void PageControl::Paint(HDC dc, const RECT& rc) {
  skin::FillSolid(dc, rc, skin::kPageFace);
  // With every tab hidden, the pages start at the top and cover the whole area.
  if (!AnyTabVisible()) return;
  RECT row{rc.left, rc.top, rc.right, rc.top + kTabHeight};
  skin::FillSolid(dc, row, skin::Face());
  const win::unique_select_object font(dc, skin::WindowFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, skin::WindowText());
  int x = rc.left + 2;
  for (int i = 0; i < PageCount(); ++i) {
    if (!pages_[static_cast<size_t>(i)]->TabVisible()) continue;
    const std::wstring caption = pages_[static_cast<size_t>(i)]->Text();
    RECT text{0, 0, 0, 0};
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_CALCRECT);
    // A caption 40 pixels wide at x = 2 gives a tab from 2 to 62, and the next tab starts at 63.
    RECT tab{x, row.top + 2, x + text.right + 20, row.bottom};
    skin::FillSolid(dc, tab, i == active_ ? skin::kPageFace : skin::Face());
    // The frame's bottom line lands on the first row below the tab row, where the pages begin.
    skin::FrameSolid(dc, {tab.left, tab.top, tab.right, tab.bottom + 1}, skin::kFrameBorderInactive);
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    x = tab.right + 1;
  }
}

}  // namespace qor::ui
