#pragma once

#include <string>
#include <vector>

#include "installer/ui/Control.h"

namespace qor::ui {

// One page of a page control: a container whose window text is the page's
// caption; only the active page is visible.
class TabSheet : public Panel {
 public:
  void SetTabVisible(bool visible);
  bool TabVisible() const { return tabVisible_; }

 private:
  bool tabVisible_ = true;
};

// Pages on top of each other, filling the control below a row of tabs; the
// row takes no room once every tab is hidden.
class PageControl : public Control {
 public:
  static constexpr int kTabHeight = 25;

  void Create(HWND parent, const wchar_t* name, int x, int y, int width, int height);
  // Adds a page; the first one added becomes the active page.
  void AddPage(TabSheet& page, const wchar_t* name, const std::wstring& caption);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TabSheet& Pages(int index) { return *pages_.at(static_cast<size_t>(index)); }

  // -1 when no page is active.
  int ActivePageIndex() const { return active_; }
  // An index outside the pages leaves no page active.
  void SetActivePageIndex(int index);
  // A page's tab was shown or hidden: the pages move up or down.
  void LayoutPages();

 protected:
  void Paint(HDC dc, const RECT& rc) override;

 private:
  bool AnyTabVisible() const;
  std::vector<TabSheet*> pages_;
  int active_ = -1;
};

}  // namespace qor::ui
