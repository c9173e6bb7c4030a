#pragma once

#include <string>

namespace qor::installer {

// What an installation leaves in the registry for the next run to find: the
// uninstall entry's name, and the uninstaller it names, in the installation
// folder itself.
inline constexpr wchar_t kUninstallEntryName[] = L"ZoQorClient";
inline constexpr wchar_t kUninstallerName[] = L"UnInstQor.exe";

// The installation folder this machine knows last: the one the uninstall
// entry names, else the default one below the programs folder; empty when
// neither can be told.
std::wstring LastInstallationFolder();

}  // namespace qor::installer
