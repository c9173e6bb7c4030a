#pragma once

#include <string>

#include "installer/win/QorWindows.h"

namespace qor::ui {

// The folder-selection dialog: a resizable window (500 x 500, at least
// 300 x 300) with a tool bar (up one level, new folder), a tree of drives and
// folders with lines, read lazily as the user opens it, and OK / Cancel.
class DirectoryDialog {
 public:
  std::wstring Title = L"选择安装路径";

  // Runs the dialog modally over `owner`. True when the user confirmed a
  // folder, which Directory() then holds ("D:\" for a drive, "D:\Apps"
  // otherwise); false on Cancel or close, with Directory() left empty. Each run
  // starts from the drives, never from an earlier choice.
  bool Execute(HWND owner);
  const std::wstring& Directory() const { return directory_; }

 private:
  std::wstring directory_;
};

}  // namespace qor::ui
