/*
 * Builds the zip packages for the install tests and finds or removes what an installation leaves
 * outside its folder: desktop shortcuts, the Start-menu folder and the uninstall registry entry.
 * Build adds its entries in a fixed order, each one governed by a Package flag. UninstallValue and
 * RemoveShortcutsAndEntry use the same key in the 64-bit registry view.
 */
#include "InstallFixture.h"

#include <utility>

#include "TestSupport.h"
#include "ZipFixture.h"
#include "installer/ShellShortcut.h"
#include "installer/win/UniqueAny.h"

namespace qor::test {
namespace {

// The entry's key under this build's uninstall list.
const std::wstring kUninstallKey = std::wstring(kUninstallListOfThisBuild) + L"ZoQorClient";

}  // namespace

// The procedure writes these lines in this order; the pipeline tests put host calls before the
// last two lines.
const std::vector<std::wstring> kInstallationLog = {L"开始解压文件",
                                                    L"完成解压文件",
                                                    L"开始拷贝文件并删除备份文件",
                                                    L"结束拷贝文件和备份文件删除",
                                                    L"开始删除下载的程序包",
                                                    L"结束删除下载的程序包",
                                                    L"开始创建快捷方式和开始菜单",
                                                    L"结束创建快捷方式和开始菜单",
                                                    L"注册加密文件",
                                                    L"安装完成。"};

std::string Build(const Package& p) {
  // Without the client folder, the same files go under Client/, which the procedure refuses after
  // extraction.
  const std::string client = p.clientFolder ? "QorClient/" : "Client/";
  zipfixture::Archive archive;
  auto add = [&](std::string name, std::string data) { archive.entries.push_back({std::move(name), std::move(data)}); };
  // The folder's own entry comes first, with no data.
  add(client, "");
  if (p.clientExe) add(client + "Bin/ZoQorClient.exe", "MZ stand-in client");
  // The library's bytes are a helper build read from the helpers folder, so its registration
  // leaves a .calls file beside it.
  if (p.library) add(client + "Bin/intrcpt.dll", ReadFileBytes(HelpersDir() + p.library));
  add(client + "Config/client.ini", p.config);
  // A name stored in the ANSI code page (GBK "说明.txt"), as older zip tools write it.
  add(client + "\xCB\xB5\xC3\xF7.txt", "readme");
  add("Qorupdater.exe", "MZ updater");
  add("UnInstQor.exe", "MZ uninstaller");
  if (p.extraRootFile) add("extra.txt", "not installed");
  return zipfixture::Build(archive).bytes;
}

// The desktop of the user who installs.
std::wstring DesktopLink() { return GetPath(0x10) + L"\\Zomo营养餐.lnk"; }
// Where an earlier build put it.
std::wstring CommonDesktopLink() { return GetPath(0x19) + L"\\Zomo营养餐.lnk"; }
std::wstring ProgramsFolder() { return GetPath(0x17) + L"\\Zomo网络"; }

std::optional<std::wstring> UninstallValue(const wchar_t* name) {
  win::unique_hkey key;
  // A missing key gives nullopt.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  wchar_t data[1024];
  // The size is in bytes; a value longer than the buffer fails, so it reads as nullopt, as does a
  // value that is not a string.
  DWORD size = sizeof(data);
  if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

// Failures are ignored, because any of these may already be gone.
void RemoveShortcutsAndEntry() {
  ::DeleteFileW(DesktopLink().c_str());
  ::DeleteFileW(CommonDesktopLink().c_str());
  RemoveTree(ProgramsFolder());
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace qor::test
