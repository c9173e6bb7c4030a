// The install procedure: the downloaded package becomes the installed client.
#include "installer/ufrmIntMain.h"

#include <shellapi.h>

#include <exception>

#include "installer/publicUnit.h"
#include "installer/ufrmIntMainShortcut.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFile.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Strings.h"
#include "installer/win/ZipWinFiles.h"

using qor::win::Delay;
using qor::win::DeleteDirectoryTree;
using qor::win::ProcessMessages;

namespace {

constexpr int kCsidlCommonPrograms = 0x17;  // CSIDL_COMMON_PROGRAMS

bool DirectoryExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A step that did not do its work: the procedure stops and reports it.
class InstallFailure : public qor::win::Error {
  using Error::Error;
};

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

// The shell takes lists of paths closed by an empty entry: each buffer holds
// its path, a NUL, and the NUL of that empty entry, however long the path is.
bool TfrmIntMain::CopyFilesDirToOthDir(const std::wstring& aFromDir, const std::wstring& aToDir) {
  try {
    std::wstring frombuf = aFromDir + L'\0';
    std::wstring tobuf = aToDir + L'\0';
    SHFILEOPSTRUCTW OpStruc{};
    OpStruc.hwnd = Handle();
    OpStruc.wFunc = FO_COPY;
    OpStruc.pFrom = frombuf.c_str();
    OpStruc.pTo = tobuf.c_str();
    OpStruc.fFlags = FOF_NOCONFIRMATION | FOF_RENAMEONCOLLISION;
    OpStruc.fAnyOperationsAborted = FALSE;
    OpStruc.hNameMappings = nullptr;
    OpStruc.lpszProgressTitle = nullptr;
    const int rc = ::SHFileOperationW(&OpStruc);
    // Some shells answer 0 although nothing arrived (Wine's, when a file
    // stands where the destination's parent should be): the copy counts only
    // when the destination folder is there.
    return rc == 0 && !OpStruc.fAnyOperationsAborted && DirectoryExists(aToDir);
  } catch (...) {
    return false;
  }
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
    if (DirectoryExists(setupDir + L"\\" + aFileNameNoExt)) DeleteDirectoryTree(setupDir + L"\\" + aFileNameNoExt);
    if (FileExists(setupDir + L"\\Qorupdater.exe")) ::DeleteFileW((setupDir + L"\\Qorupdater.exe").c_str());
    Delay(500);
    ProcessMessages();
    if (FileExists(setupDir + L"\\UnInstQor.exe")) ::DeleteFileW((setupDir + L"\\UnInstQor.exe").c_str());
    Delay(500);
    if (!DirectoryExists(setupDir)) ForceDirectories(setupDir);
    Delay(500);
    ProcessMessages();
    ShowLogMsg(L"开始拷贝文件并删除备份文件");
    // The extracted folder is the only copy of the new client: when the shell
    // did not copy it all, it must stay for another attempt.
    if (!CopyFilesDirToOthDir(FUnZipToDir + aFileNameNoExt, setupDir + L"\\" + aFileNameNoExt))
      throw InstallFailure(L"拷贝文件夹 " + FUnZipToDir + aFileNameNoExt + L" 到 " + setupDir + L" 失败");
    ProcessMessages();
    ::CopyFileW((FUnZipToDir + L"Qorupdater.exe").c_str(), (setupDir + L"\\Qorupdater.exe").c_str(), TRUE);
    Delay(500);
    ProcessMessages();
    ::CopyFileW((FUnZipToDir + L"UnInstQor.exe").c_str(), (setupDir + L"\\UnInstQor.exe").c_str(), TRUE);
    Delay(500);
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
      RegisterUnSetup(L"ZoQorClient", clientExe, setupDir + L"\\UnInstQor.exe");
    }
    ProcessMessages();

    Timer1.SetEnabled(false);
    ProcessMessages();
    if (FileExists(setupDir + L"\\QorClient\\Bin\\intrcpt.dll")) {
      ShowLogMsg(L"注册加密文件");
      RegisterDllServer(setupDir + L"\\QorClient\\Bin\\intrcpt.dll");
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
