#pragma once

#include <string>

namespace qor::ui {

// The skinned folder-selection dialog.
class DirectoryDialog {
 public:
  // The dialog's title.
  std::wstring Title;
  // Shows the dialog modally over the active window; true when the user
  // confirmed a folder, which Directory() then returns.
  bool Execute();
  const std::wstring& Directory() const { return directory_; }

 private:
  std::wstring directory_;
};

}  // namespace qor::ui
