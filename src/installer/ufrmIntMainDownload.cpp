// Download supervision: starts the worker, follows its progress on page 1,
// checks what arrived and hands it to the install procedure.
#include <string>

#include "core/HexDigest.h"
#include "core/SetupDir.h"
#include "core/UrlFileName.h"
#include "installer/Application.h"
#include "installer/WorkingFolders.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ufrmIntMainProcess.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/HeldFile.h"
#include "installer/win/InstallFolder.h"
#include "installer/win/MessagePump.h"
#include "installer/win/UniqueAny.h"

using qor::ui::mbCancel;
using qor::ui::mbOK;
using qor::ui::mrCancel;
using qor::ui::TMsgDlgType;
using qor::win::FileExists;

namespace {

constexpr wchar_t kClientExe[] = L"ZoQorClient.exe";
// Possibly a helper of the client; terminated after the client itself.
constexpr wchar_t kClientHelperExe[] = L"TepSnapClient.exe";
constexpr wchar_t kReinstallText[] = L"文件下载失败，请重新安装！";

// The held package's digest; empty when it cannot be read, which matches no
// expected digest. The window stays alive while a large package is read.
std::wstring DigestOf(HANDLE package) {
  try {
    return qor::win::Sha256OfFile(package, [] { qor::win::ProcessMessages(); });
  } catch (const qor::win::Error&) {
    return {};
  }
}

}  // namespace

void TfrmIntMain::MakeWorkingFoldersOurs() {
  // Held since start-up, nothing but the installer can have written there.
  if (!WorkingFoldersHeld()) MakeWorkingFolders(ExeFolderHandle());
}

void TfrmIntMain::DownloadTepSetupZip() {
  ProgressBar1.SetVisible(true);
  ProgressBar1.SetPosition(0);
  if (FDownThread) return;  // one download per run
  // The address, version, "must" value, digest, size, serial and expiry all
  // come from the settings server: nothing is fetched unless the publisher
  // signed exactly these, the release has not expired and is not older than
  // one installed here, so neither that connection nor that database can
  // choose what runs here as administrator, nor hold it to an old release.
  if (const auto refusal = dmClient->CheckRelease()) {
    FailAndClose(qor::ExitCode::kReleaseRefused, L"校验失败:" + *refusal, L"文件校验失败，请联系管理员！");
    return;
  }
  // The installation folder, made the administrators' own before anything is
  // fetched: nobody else may change what the installer then stages there and
  // what the uninstall entry and the shortcuts later start.
  try {
    HoldInstallFolder(edSetFileDir.Text());
  } catch (const qor::win::Error& e) {
    // A file of the installation there that another program holds is no
    // reason to choose another folder.
    const bool held = e.Code() == ERROR_SHARING_VIOLATION || e.Code() == ERROR_LOCK_VIOLATION;
    FailAndClose(qor::ExitCode::kInstallationFailed, L"安装失败:" + e.Message(),
                 held ? L"安装失败，请重新安装！" : L"无法在所选的文件夹中安全地安装，请选择其他文件夹后重新安装！");
    return;
  }
  // The folders beside the executable may hold anything an unelevated
  // program put there: nothing of that may be installed or followed.
  try {
    MakeWorkingFoldersOurs();
  } catch (const qor::win::Error& e) {
    FailAndClose(qor::ExitCode::kInstallationFailed, L"安装失败:" + e.Message(), L"安装失败，请重新安装！");
    return;
  }
  const std::wstring& url = dmClient->FTepVersionNewURL;
  FDownFileName = GetUrlFileName(url);
  FDownThread = std::make_unique<TDownThread>(
      url, FDownToDir + FDownFileName, Handle(),
      DownloadLimits{dmClient->FSignedTerms->size, dmClient->Settings().maxUnannouncedDownloadBytes});
  FDownThread->Resume();
}

std::wstring TfrmIntMain::GetUrlFileName(const std::wstring& url) { return qor::UrlFileName(url); }

std::int64_t TfrmIntMain::GetOneFileSize(HANDLE aFile) {
  return aFile == INVALID_HANDLE_VALUE ? -1 : qor::win::FileSizeOf(aFile);
}

void TfrmIntMain::DoWM_DownProgres(LPARAM percent) {
  const int n = static_cast<int>(percent);
  ProgressBar1.SetPosition(n);
  lblCheckVerInfo.SetCaption(L"正在下载:" + std::to_wstring(n) + L"%");
  if (ProgressBar1.Position() == 100 && FileExists(FDownToDir + FDownFileName)) lblCheckVerInfo.SetCaption(L"下载完成");
}

void TfrmIntMain::DoWM_DownResumed(WPARAM tryNumber, LPARAM kind) {
  if (!FDownThread) return;
  const int n = static_cast<int>(tryNumber);
  if (kind == kResumeStartOver) {
    ShowLogMsg(L"重新下载:第" + std::to_wstring(n) + L"次");
    return;
  }
  ShowLogMsg(L"断点续传:第" + std::to_wstring(n) + L"次," + std::to_wstring(FDownThread->ResumeOffset(n)) + L"/" +
             std::to_wstring(dmClient->FSignedTerms->size));
}

void TfrmIntMain::DoWM_DownEnded() {
  if (!FDownThread) return;
  const std::wstring packageFile = FDownToDir + FDownFileName;
  qor::win::Delay(100);
  if (!FileExists(packageFile)) {
    FailAndClose(qor::ExitCode::kDownloadFailed, L"下载失败", kReinstallText);
    return;
  }
  qor::win::Delay(100);
  // Held from here until it is extracted: a file that someone still writes
  // cannot be held and counts as not there (size -1).
  FPackageFile = qor::win::OpenFileHeld(packageFile);
  const std::int64_t size = GetOneFileSize(FPackageFile.get());
  // The worker refused any other announced length and stopped any longer
  // body: a package short of its signed size is what remains to refuse.
  const std::int64_t signedSize = dmClient->FSignedTerms->size;
  if (size != signedSize) {
    FailAndClose(qor::ExitCode::kPackageRefused,
                 L"下载失败:" + std::to_wstring(size) + L"/" + std::to_wstring(signedSize), kReinstallText);
    return;
  }
  // What arrived must be the package the settings server names, before any
  // of its code is unpacked, registered or started: the digest of the held
  // file, the very bytes that will be extracted.
  const std::wstring& expected = dmClient->FTepVersionSHA256;
  const std::wstring digest = DigestOf(FPackageFile.get());
  if (!qor::HexDigestsMatch(digest, expected)) {
    FailAndClose(qor::ExitCode::kPackageRefused, L"下载失败:SHA256" + digest + L"/" + expected, kReinstallText);
    return;
  }
  ShowLogMsg(L"文件下载成功");
  qor::win::ProcessMessages();
  if (FindProcessId(kClientExe) != 0) {
    if (!CloseRunningClient()) return;
    ShowLogMsg(L"提高进程的权限");
    if (EnableDebugPrivilege()) {
      ShowLogMsg(L"关闭运行的LumetBegin");
      KillTask(kClientExe);
      KillTask(kClientHelperExe);
      DisableDebugPrivilege();
      ShowLogMsg(L"关闭运行的LumetOK");
    }
    qor::win::Delay(200);
  }
  qor::win::Delay(500);
  StepNext();
  ShowLogMsg(L"开始安装新的程序");
  qor::win::ProcessMessages();
  if (!UnZipAndSetupTepFiles(packageFile, edSetFileDir.Text()) || !FUnattended) return;
  // The unattended run ends where the merchant would see the last page,
  // with "马上体验" pressed for it when the options ask for the client.
  FExitCode = qor::ExitCode::kInstalled;
  if (FUnattended->run) {
    btnRuningClick();
  } else {
    Close();
  }
}

bool TfrmIntMain::CloseRunningClient() {
  if (!FUnattended) {
    return dmClient->msgDlg.MessageDlg2(L"发现UxLumet程序正在运行，关闭后才能继续卸载，确认关闭？", L"确认",
                                        TMsgDlgType::mtConfirmation, mbOK | mbCancel, -1) != mrCancel;
  }
  if (FUnattended->closeClient) return true;
  // As after the merchant's Cancel: nothing more is logged or touched.
  FExitCode = qor::ExitCode::kClientRunning;
  Close();
  return false;
}

void TfrmIntMain::DoWM_DownError(LPARAM code) {
  FailAndClose(qor::ExitCode::kDownloadFailed, L"文件下载失败,错误代码：" + std::to_wstring(static_cast<int>(code)),
               L"文件下载失败，请重试！");
}

void TfrmIntMain::HoldInstallFolder(const std::wstring& folderText) {
  FInstallFolder =
      qor::win::SecureInstallFolder(getRealSetupDir(folderText) + L"\\UxQor",
                                    [this](const std::wstring& path) { ShowLogMsg(L"文件被占用,等待释放:" + path); });
}

void TfrmIntMain::FailAndClose(int exitCode, const std::wstring& logLine, const std::wstring& dialogText) {
  ShowLogMsg(logLine);
  // The first failure is the outcome: a download's error notice is handled
  // inside the end check's wait, whose own failure then follows.
  if (FExitCode == qor::ExitCode::kStartFailed) FExitCode = exitCode;
  if (!FUnattended) dmClient->msgDlg.MessageDlg2(dialogText, L"确认", TMsgDlgType::mtInformation, mbOK, -1);
  Close();
  Application.Terminate();
}
