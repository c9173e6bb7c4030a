// The install procedure: the downloaded package becomes the installed client.
#include "installer/ufrmIntMain.h"

#include <cstdio>
#include <exception>

#include "installer/ClientReplacement.h"
#include "installer/publicUnit.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMainShortcut.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/HeldFile.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Strings.h"
#include "installer/win/ZipWinFiles.h"

using qor::win::Delay;
using qor::win::DeleteDirectoryTree;
using qor::win::DirectoryExists;
using qor::win::FileExists;
using qor::win::ForceDirectories;
using qor::win::ProcessMessages;

namespace {

constexpr int kCsidlCommonPrograms = 0x17;  // CSIDL_COMMON_PROGRAMS

// A step that did not do its work: the procedure stops and reports it.
class InstallFailure : public qor::win::Error {
  using Error::Error;
};

std::wstring RegistrationFailureText(HRESULT outcome) {
  wchar_t code[16];
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(outcome));
  return std::wstring(L"注册加密文件失败,错误代码：") + code;
}

std::wstring TextOf(const std::exception& e) {
  if (const auto* error = dynamic_cast<const qor::win::Error*>(&e)) return error->Message();
  return qor::win::Utf8ToWide(e.what());
}

}  // namespace

void TfrmIntMain::OnDoUnZipProgress() { ProcessMessages(); }

void TfrmIntMain::UnZipFile(const std::wstring& aZipFile, const std::wstring& aToFileDir) {
  if (!FPackageFile) FPackageFile = qor::win::OpenFileHeld(aZipFile);
  if (!FPackageFile) qor::win::ThrowLastError(L"无法打开压缩包 " + aZipFile);
  qor::win::ExtractZipFile(FPackageFile.get(), aToFileDir,
                           [this](const std::wstring&, std::uint64_t) { OnDoUnZipProgress(); });
  FPackageFile.reset();
}

bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir) {
  const std::wstring aFileNameNoExt = L"QorClient";
  const std::wstring setupDir = getRealSetupDir(aSetupDir) + L"\\UxQor";
  const std::wstring clientExe = setupDir + L"\\QorClient\\Bin\\ZoQorClient.exe";
  const std::wstring tempRoot = ExeFolder() + L"tempUpdate";
  try {
    ShowLogMsg(L"开始解压文件");
    UnZipFile(aDownZipFile, FUnZipToDir);
    Delay(500);
    ShowLogMsg(L"完成解压文件");
    ProcessMessages();
    // Without the client folder there is nothing to install: saying
    // "installation complete" then would be a lie.
    if (!DirectoryExists(FUnZipToDir + aFileNameNoExt)) throw InstallFailure(L"程序包中没有 QorClient 文件夹");

    Delay(500);
    // The old client stays whole until the new one is whole beside it: only
    // renames inside the installation folder stand between the two.
    qor::installer::ClientReplacement replacement(
        setupDir, {aFileNameNoExt, L"Qorupdater.exe", L"UnInstQor.exe"},
        [](const std::wstring& folder) { DeleteDirectoryTree(folder); },
        [this](const std::wstring& line) { ShowLogMsg(line); });
    replacement.ClearLeftovers();
    Delay(500);
    ProcessMessages();
    Delay(500);
    if (!DirectoryExists(setupDir)) ForceDirectories(setupDir);
    Delay(500);
    ProcessMessages();
    ShowLogMsg(L"开始拷贝文件并删除备份文件");
    replacement.Stage(FUnZipToDir + aFileNameNoExt, aFileNameNoExt);
    ProcessMessages();
    if (FileExists(FUnZipToDir + L"Qorupdater.exe"))
      replacement.Stage(FUnZipToDir + L"Qorupdater.exe", L"Qorupdater.exe");
    Delay(500);
    ProcessMessages();
    if (FileExists(FUnZipToDir + L"UnInstQor.exe")) replacement.Stage(FUnZipToDir + L"UnInstQor.exe", L"UnInstQor.exe");
    Delay(500);
    replacement.Commit();
    replacement.DeleteBackup();
    ProcessMessages();
    if (DirectoryExists(FUnZipToDir + aFileNameNoExt)) DeleteDirectoryTree(FUnZipToDir + aFileNameNoExt);
    ProcessMessages();
    Delay(500);
    FWorkingFolder.reset();  // its hold would keep the folder from being deleted
    if (DirectoryExists(tempRoot)) DeleteDirectoryTree(tempRoot);
    Delay(500);
    ProcessMessages();
    ShowLogMsg(L"结束拷贝文件和备份文件删除");
    ShowLogMsg(L"开始删除下载的程序包");
    if (FileExists(aDownZipFile)) ::DeleteFileW(aDownZipFile.c_str());
    ProcessMessages();
    ShowLogMsg(L"结束删除下载的程序包");
    ProcessMessages();
    Delay(500);
    if (FileExists(clientExe)) {
      ShowLogMsg(L"开始创建快捷方式和开始菜单");
      CreateShortcut(clientExe, L"Zomo营养餐", L"", -1);
      CreateShortcut(clientExe, L"Zomo营养餐", L"Zomo网络", kCsidlCommonPrograms);
      if (FileExists(setupDir + L"\\UnInstTep.exe"))
        CreateShortcut(setupDir + L"\\UnInstTep.exe", L"卸载Zomo营养餐", L"Zomo网络", kCsidlCommonPrograms);
      ShowLogMsg(L"结束创建快捷方式和开始菜单");
      RegisterUnSetup(L"ZoQorClient", clientExe, setupDir + L"\\UnInstQor.exe", dmClient->Settings().urlInfoAbout);
    }
    ProcessMessages();

    Timer1.SetEnabled(false);
    ProcessMessages();
    if (FileExists(setupDir + L"\\QorClient\\Bin\\intrcpt.dll")) {
      ShowLogMsg(L"注册加密文件");
      HRESULT outcome = S_OK;
      RegisterDllServer(setupDir + L"\\QorClient\\Bin\\intrcpt.dll", &outcome);
      // The client still runs without its registration: the failure is
      // written down for the support staff, the installation goes on.
      if (FAILED(outcome)) ShowLogMsg(RegistrationFailureText(outcome));
    }
    StepNext();
    ProcessMessages();
    ShowLogMsg(L"安装完成。");
    return true;
  } catch (const std::exception& e) {
    FailAndClose(L"安装失败:" + TextOf(e), L"安装失败，请重新安装！");
  } catch (...) {
    FailAndClose(L"安装失败:未知错误", L"安装失败，请重新安装！");
  }
  return false;
}
