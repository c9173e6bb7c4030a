// The install procedure. The host's waits between the steps (ten of 500 ms,
// five seconds in all) are kept from the installer this one replaces: the
// merchant watches page 2's slideshow meanwhile (it turns every five seconds,
// so each installation shows a picture of it), and a scanner or the shell
// that looks at freshly written or deleted files has let go of them before
// the next step touches them. The pumps keep the window painted.
#include "installer/ClientInstallation.h"

#include "installer/ClientReplacement.h"
#include "installer/InstallFolder.h"
#include "installer/LastInstallationFolder.h"
#include "installer/ShellShortcut.h"
#include "installer/publicUnit.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/HeldFile.h"
#include "installer/win/ZipWinFiles.h"

namespace qor::installer {
namespace {

using win::DirectoryExists;
using win::FileExists;

constexpr int kCsidlCommonPrograms = 0x17;  // CSIDL_COMMON_PROGRAMS
// The desktop of all users: where an earlier build put the desktop shortcut
// (it goes, or the merchant would see two), and where it goes when SYSTEM
// installs, which has no merchant's desktop.
constexpr int kCsidlCommonDesktop = 0x19;  // CSIDL_COMMON_DESKTOPDIRECTORY
constexpr wchar_t kShortcutName[] = L"Zomo营养餐";
constexpr wchar_t kClientFolder[] = L"QorClient";
constexpr wchar_t kUpdater[] = L"Qorupdater.exe";
constexpr wchar_t kClientExe[] = L"QorClient\\Bin\\ZoQorClient.exe";
constexpr wchar_t kClientLibrary[] = L"QorClient\\Bin\\intrcpt.dll";

std::wstring RegistrationFailureText(HRESULT outcome) {
  return L"注册加密文件失败,错误代码：" + win::HresultText(outcome);
}

// What an installation owns below its folder.
const std::vector<std::wstring>& InstalledItems() {
  static const std::vector<std::wstring> items = {kClientFolder, kUpdater, kUninstallerName};
  return items;
}

// The replacement of what an installation owns below setupDir.
ClientReplacement Replacement(const std::wstring& setupDir, const ClientReplacement::Log& log) {
  return ClientReplacement(
      setupDir, InstalledItems(), [](const std::wstring& folder) { win::DeleteDirectoryTree(folder); }, log);
}

}  // namespace

void ClientInstallation::RecoverInterrupted(const std::wstring& setupDir, const Log& log) noexcept {
  if (setupDir.empty() || !DirectoryExists(setupDir)) return;
  // Nothing was cut short: nothing to do, and nothing to say.
  if (!ClientReplacement::LeftoversIn(setupDir, InstalledItems())) return;
  // The folder the uninstall entry names is worked in only when nobody but
  // administrators can have put anything there (a link planted where a
  // backup's name is, turning a move back into a move of any file): the way
  // to it checked (no link on it), the folder the installer's own and held
  // while the work lasts. Any other
  // folder waits for the next installation, which makes it the installer's
  // own first.
  InstallFolder held;
  try {
    held = HoldOwnInstallFolder(setupDir);
  } catch (const win::Error& e) {
    log(L"未恢复上次中断的安装:" + e.Message());
    return;
  }
  try {
    Replacement(held.path, log).ClearLeftovers();
  } catch (const std::exception& e) {
    log(L"恢复上次中断的安装失败:" + win::ErrorText(e));
  } catch (...) {
    log(L"恢复上次中断的安装失败:未知错误");
  }
}

ClientInstallation::ClientInstallation(InstallationFolders folders, std::wstring urlInfoAbout,
                                       win::unique_hfile heldPackage, InstallationHost host)
    : folders_(std::move(folders)),
      urlInfoAbout_(std::move(urlInfoAbout)),
      package_(std::move(heldPackage)),
      host_(std::move(host)) {}

void ClientInstallation::Run() {
  host_.log(L"开始解压文件");
  Extract();
  host_.wait(500);
  host_.log(L"完成解压文件");
  host_.pump();
  // Without the client folder there is nothing to install: saying
  // "installation complete" then would be a lie.
  if (!DirectoryExists(Extracted(kClientFolder))) throw PackageRefused(L"程序包中没有 QorClient 文件夹");
  // Nor without its program: the client could not start, and neither the
  // shortcuts nor the uninstall entry could point at it. Refused here,
  // before anything in the installation folder changes.
  if (!FileExists(Extracted(kClientExe))) throw PackageRefused(std::wstring(L"程序包中没有 ") + kClientExe);
  host_.wait(500);
  ReplaceClient();
  DeleteTemporaryData();
  CreateShortcutsAndEntry();
  host_.pump();
  host_.filesInstalled();
  host_.pump();
  RegisterLibrary();
  host_.finished();
  host_.pump();
  host_.log(L"安装完成。");
}

void ClientInstallation::Extract() {
  if (!package_) package_ = win::OpenFileHeld(folders_.package);
  if (!package_) win::ThrowLastError(L"无法打开压缩包 " + folders_.package);
  win::ExtractZipFile(package_.get(), folders_.extractFolder,
                      [this](const std::wstring&, std::uint64_t) { host_.pump(); });
  package_.reset();
}

void ClientInstallation::ReplaceClient() {
  // The old client stays whole until the new one is whole beside it: only
  // renames inside the installation folder stand between the two.
  ClientReplacement replacement = Replacement(folders_.setupDir, host_.log);
  replacement.ClearLeftovers();
  host_.wait(500);
  host_.pump();
  host_.wait(500);
  if (!DirectoryExists(folders_.setupDir)) win::ForceDirectories(folders_.setupDir);
  host_.wait(500);
  host_.pump();
  host_.log(L"开始拷贝文件并删除备份文件");
  replacement.Stage(Extracted(kClientFolder), kClientFolder);
  host_.pump();
  if (FileExists(Extracted(kUpdater))) replacement.Stage(Extracted(kUpdater), kUpdater);
  host_.wait(500);
  host_.pump();
  if (FileExists(Extracted(kUninstallerName))) replacement.Stage(Extracted(kUninstallerName), kUninstallerName);
  host_.wait(500);
  replacement.Commit(host_.sealCommit);
  replacement.DeleteBackup();
  host_.pump();
}

void ClientInstallation::DeleteTemporaryData() {
  if (DirectoryExists(Extracted(kClientFolder))) win::DeleteDirectoryTree(Extracted(kClientFolder));
  host_.pump();
  host_.wait(500);
  // The package lies in the temporary root and goes with it.
  host_.deleteTemporaryRoot();
  host_.wait(500);
  host_.pump();
  host_.log(L"结束拷贝文件和备份文件删除");
  host_.log(L"开始删除下载的程序包");
  host_.pump();
  host_.log(L"结束删除下载的程序包");
  host_.pump();
  host_.wait(500);
}

void ClientInstallation::CreateShortcutsAndEntry() {
  const std::wstring clientExe = Installed(kClientExe);
  host_.log(L"开始创建快捷方式和开始菜单");
  // The client is installed by now: a desktop that refuses the shortcut (its
  // folder a link, a file in the way) is written down and the installation
  // goes on to its end; the merchant still has the Start menu's.
  try {
    if (RunsAsLocalSystem()) {
      CreateShortcutNoFollow(clientExe, kShortcutName, GetPath(kCsidlCommonDesktop));
    } else {
      if (const std::wstring commonDesktop = GetPath(kCsidlCommonDesktop); !commonDesktop.empty())
        win::DeleteDirectoryTree(commonDesktop + L"\\" + kShortcutName + L".lnk");
      // The merchant's own desktop, where the uninstaller looks for the
      // shortcut: only a folder of the merchant's own, written without
      // following a link there.
      CreateShortcutNoFollow(clientExe, kShortcutName, UserDesktopFolder(), true);
    }
  } catch (const win::Error& e) {
    host_.log(L"桌面快捷方式没有创建:" + e.Message());
  }
  CreateShortcut(clientExe, kShortcutName, L"Zomo网络", kCsidlCommonPrograms);
  if (FileExists(Installed(L"UnInstTep.exe")))
    CreateShortcut(Installed(L"UnInstTep.exe"), L"卸载Zomo营养餐", L"Zomo网络", kCsidlCommonPrograms);
  host_.log(L"结束创建快捷方式和开始菜单");
  RegisterUnSetup(kUninstallEntryName, clientExe, Installed(kUninstallerName), urlInfoAbout_);
}

void ClientInstallation::RegisterLibrary() {
  const std::wstring library = Installed(kClientLibrary);
  if (!FileExists(library)) return;
  host_.log(L"注册加密文件");
  HRESULT outcome = S_OK;
  RegisterDllServer(library, &outcome);
  // The client still runs without its registration: the failure is written
  // down for the support staff, the installation goes on.
  if (FAILED(outcome)) host_.log(RegistrationFailureText(outcome));
}

}  // namespace qor::installer
