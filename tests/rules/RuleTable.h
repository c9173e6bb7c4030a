#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/win/QorWindows.h"

namespace qor::rules {

// One file-system rule the installer relies on: the result Windows documents,
// where it is documented, and how the rig's result is measured, in the same
// words.
struct Rule {
  const char* what;
  const char* windows;
  const char* source;
  std::function<std::string()> measure;
};

// "success", or the name of the error the failed call left.
std::string CallOutcome(BOOL succeeded);
// Whether the file system flags name FILE_PERSISTENT_ACLS.
std::string AclOutcome(DWORD fileSystemFlags);

// Measures every rule and prints the table; how many differ from Windows.
int PrintRuleTable(const std::vector<Rule>& rules);

}  // namespace qor::rules
