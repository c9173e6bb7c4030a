#include "installer/LastInstallationFolder.h"

#include "core/SetupDir.h"
#include "installer/ShellShortcut.h"
#include "installer/publicUnit.h"
#include "installer/win/QorWindows.h"

namespace qor::installer {
namespace {

constexpr int kCsidlProgramFiles = 0x26;  // CSIDL_PROGRAM_FILES

}  // namespace

std::wstring LastInstallationFolder() {
  // The uninstall command is the installed uninstaller, in quotes, right in
  // the installation folder. The entry lives under HKEY_LOCAL_MACHINE, which
  // only administrators write.
  std::wstring command = ReadUnSetupValue(kUninstallEntryName, L"UninstallString");
  if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"')
    command = command.substr(1, command.size() - 2);
  const std::wstring uninstaller = std::wstring(L"\\") + kUninstallerName;
  if (command.size() > uninstaller.size() &&
      ::CompareStringOrdinal(command.c_str() + command.size() - uninstaller.size(), -1, uninstaller.c_str(), -1,
                             TRUE) == CSTR_EQUAL)
    return command.substr(0, command.size() - uninstaller.size());
  const std::wstring programFiles = GetPath(kCsidlProgramFiles);
  return programFiles.empty() ? std::wstring() : getRealSetupDir(programFiles) + L"\\UxQor";
}

}  // namespace qor::installer
