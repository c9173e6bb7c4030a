#pragma once

#include <string>

namespace qor::ui {

// The skinned folder-selection dialog: a resizable window (500 x 500, at least
// 300 x 300) with a tool bar (up one level, new folder), a tree of drives and
// folders with lines, read lazily as the user opens it, and OK / Cancel.
class DirectoryDialog {
 public:
  // The dialog's title.
  std::wstring Title = L"选择安装路径";

  // Shows the dialog modally over the active window. True when the user
  // confirmed a folder, which Directory() then holds ("D:\" for a drive,
  // "D:\Apps" otherwise); false on Cancel or close, with Directory() left
  // empty. Each run starts from the drives, never from an earlier choice.
  bool Execute();
  const std::wstring& Directory() const { return directory_; }

 private:
  std::wstring directory_;
};

}  // namespace qor::ui
