/*
 * Removes at most one trailing backslash; a folder text ending in two keeps one.
 */
#include "core/SetupDir.h"

std::wstring getRealSetupDir(const std::wstring& aDir) {
  if (!aDir.empty() && aDir.back() == L'\\') return aDir.substr(0, aDir.size() - 1);
  return aDir;
}
