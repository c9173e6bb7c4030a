#pragma once

#include <optional>
#include <string>
#include <vector>

// What the tests of the install procedure share: fixture packages, and the
// shortcuts and uninstall entry an installation leaves outside its folder.
namespace qor::test {

// What the package holds; each flag takes one part away or adds one.
struct Package {
  bool clientFolder = true;
  bool clientExe = true;
  const wchar_t* library = L"qor_dll_recorder.dll";  // installed as intrcpt.dll; null for none
  bool extraRootFile = true;
  std::string config = "[Server]\r\nHost=127.0.0.1\r\n";
};

// The zip archive's bytes.
std::string Build(const Package& p);

// The install procedure's log lines for a whole package, in their order.
extern const std::vector<std::wstring> kInstallationLog;

std::wstring DesktopLink();
std::wstring CommonDesktopLink();
std::wstring ProgramsFolder();
// A value of the uninstall entry "ZoQorClient"; nullopt without one.
std::optional<std::wstring> UninstallValue(const wchar_t* name);
// The shortcuts and the uninstall entry gone, as before any installation.
void RemoveShortcutsAndEntry();

}  // namespace qor::test
