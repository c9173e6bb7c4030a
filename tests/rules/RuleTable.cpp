/*
 * Prints the rules as a comparison table. Each rule's measure runs once, and its text must equal
 * the documented Windows result exactly. A row that differs gets a marker and counts toward the
 * return value. CallOutcome and AclOutcome produce the same strings the rules use for Windows, so
 * a match is plain string equality.
 */
#include "RuleTable.h"

#include <cstdio>
#include <exception>

namespace qor::rules {

namespace {

std::string ErrorName(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return "success";
    case ERROR_FILE_NOT_FOUND:
      return "ERROR_FILE_NOT_FOUND";
    case ERROR_PATH_NOT_FOUND:
      return "ERROR_PATH_NOT_FOUND";
    case ERROR_ACCESS_DENIED:
      return "ERROR_ACCESS_DENIED";
    case ERROR_SHARING_VIOLATION:
      return "ERROR_SHARING_VIOLATION";
    case ERROR_DIR_NOT_EMPTY:
      return "ERROR_DIR_NOT_EMPTY";
    case ERROR_ALREADY_EXISTS:
      return "ERROR_ALREADY_EXISTS";
    default:
      // Codes without a name here print as "error" and their number.
      return "error " + std::to_string(error);
  }
}

}  // namespace

// GetLastError is read right after the judged call returns its BOOL, before any other API call can
// change it.
std::string CallOutcome(BOOL succeeded) { return succeeded ? "success" : ErrorName(::GetLastError()); }

std::string AclOutcome(DWORD fileSystemFlags) {
  return (fileSystemFlags & FILE_PERSISTENT_ACLS) ? "FILE_PERSISTENT_ACLS" : "no FILE_PERSISTENT_ACLS";
}

int PrintRuleTable(const std::vector<Rule>& rules) {
  int differing = 0;
  std::printf("%-58s %-24s %-24s %s\n", "rule", "Windows", "this rig", "documented in");
  for (const Rule& rule : rules) {
    std::string rig;
    try {
      rig = rule.measure();
    } catch (const std::exception& e) {
      // A measure that throws is still printed, with the reason. Its prefixed text is no expected
      // result, so it counts as differing.
      rig = std::string("not measured: ") + e.what();
    }
    const bool same = rig == rule.windows;
    if (!same) ++differing;
    std::printf("%-58s %-24s %-24s %s%s\n", rule.what, rule.windows, rig.c_str(), rule.source,
                same ? "" : "  <-- DIFFERS");
  }
  std::printf("%d of %zu rules differ from Windows\n", differing, rules.size());
  return differing;
}

}  // namespace qor::rules
