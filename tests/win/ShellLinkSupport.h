#pragma once

#include <string>

namespace qor::test {

// Target and working folder of a saved shortcut, read back through IShellLinkW.
struct LinkInfo {
  std::wstring target;
  std::wstring workingFolder;
};
LinkInfo ReadShortcut(const std::wstring& lnkFile);

// COM for the calling thread, as the application sets it up at start.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace qor::test
