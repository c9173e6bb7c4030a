#include "installer/InstallPipeline.h"

#include <exception>
#include <utility>

#include "core/ExitCode.h"
#include "core/HexDigest.h"
#include "core/SetupDir.h"
#include "core/UrlFileName.h"
#include "core/ZipIo.h"
#include "installer/ClientInstallation.h"
#include "installer/InstallFolder.h"
#include "installer/ProcessControl.h"
#include "installer/RunFolders.h"
#include "installer/WorkingFolders.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ui/ExceptionSink.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/HeldFile.h"
#include "installer/win/HeldFolder.h"
#include "installer/win/MessagePump.h"

namespace qor::installer {
namespace {

constexpr wchar_t kClientExe[] = L"ZoQorClient.exe";
// Possibly a helper of the client; terminated after the client itself.
constexpr wchar_t kClientHelperExe[] = L"TepSnapClient.exe";
constexpr wchar_t kReinstallText[] = L"文件下载失败，请重新安装！";
constexpr wchar_t kInstallAgainText[] = L"安装失败，请重新安装！";

}  // namespace

InstallPipeline::InstallPipeline(TdmClient& settings, InstallHost& host)
    : settings_(settings),
      host_(host),
      wait_(win::Delay),
      window_([this](UINT msg, WPARAM wParam, LPARAM lParam) { OnWorkerMessage(msg, wParam, lParam); }) {}

InstallPipeline::~InstallPipeline() {
  FDownThread.reset();
  if (FInstallFolder.created) DeleteFolderIfEmpty(FInstallFolder.handle.get());
}

void InstallPipeline::SetWaitForTesting(Wait wait) { wait_ = wait ? std::move(wait) : Wait(win::Delay); }

void InstallPipeline::OnWorkerMessage(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  ui::GuardedMessage([&]() -> LRESULT {
    switch (msg) {
      case WM_DownProgres:
        host_.DownloadProgress(static_cast<int>(lParam));
        break;
      case WM_DownEnd:
        DoWM_DownEnded();
        break;
      case WM_DownError:
        DoWM_DownError(static_cast<int>(lParam));
        break;
      case WM_DownResume:
        DoWM_DownResumed(static_cast<int>(wParam), lParam == kResumeStartOver);
        break;
    }
    return 0;
  });
}

void InstallPipeline::MakeWorkingFoldersOurs() {
  // Held since start-up, nothing but the installer can have written there.
  if (!WorkingFoldersHeld()) MakeWorkingFolders(WorkFolderHandle());
}

void InstallPipeline::HoldInstallFolder(const std::wstring& folderText) {
  FInstallFolder = installer::HoldInstallFolder(getRealSetupDir(folderText) + L"\\UxQor");
}

void InstallPipeline::MakeInstallFolderOurs() {
  if (FInstallFolder.ours) return;
  AdoptInstallFolder(FInstallFolder, [this](const std::wstring& line) { host_.Log(line); });
}

void InstallPipeline::DownloadTepSetupZip(const std::wstring& folderText) {
  if (FDownThread) return;  // one download per run
  folderText_ = folderText;
  // The address, version, "must" value, digest, size, serial and expiry all
  // come from the settings server: nothing is fetched unless the publisher
  // signed exactly these, the release has not expired and is not older than
  // one installed here, so neither that connection nor that database can
  // choose what runs here as administrator, nor hold it to an old release.
  if (const auto refusal = settings_.CheckRelease()) {
    host_.Fail(ExitCode::kReleaseRefused, L"校验失败:" + *refusal, L"文件校验失败，请联系管理员！");
    return;
  }
  // The way to the installation folder checked and the folder held before
  // anything is fetched: a folder the merchant cannot safely install into is
  // refused before the download. Held, it changes nothing yet: one that is
  // not the installer's own yet is made so only once the client is closed,
  // since nothing below it may move while the client runs from it.
  try {
    HoldInstallFolder(folderText);
  } catch (const win::Error& e) {
    host_.Fail(ExitCode::kInstallationFailed, L"安装失败:" + e.Message(),
               L"无法在所选的文件夹中安全地安装，请选择其他文件夹后重新安装！");
    return;
  }
  // The folders beside the executable may hold anything an unelevated
  // program put there: nothing of that may be installed or followed.
  try {
    MakeWorkingFoldersOurs();
  } catch (const win::Error& e) {
    host_.Fail(ExitCode::kInstallationFailed, L"安装失败:" + e.Message(), kInstallAgainText);
    return;
  }
  const std::wstring& url = settings_.FTepVersionNewURL;
  FDownFileName = GetUrlFileName(url);
  FDownThread = std::make_unique<TDownThread>(
      url, FDownToDir + FDownFileName, window_.Handle(),
      DownloadLimits{settings_.FSignedTerms->size, settings_.Settings().maxUnannouncedDownloadBytes});
  FDownThread->Resume();
}

std::wstring InstallPipeline::PackageFile() const { return FDownToDir + FDownFileName; }

std::wstring InstallPipeline::GetUrlFileName(const std::wstring& url) { return UrlFileName(url); }

std::int64_t InstallPipeline::GetOneFileSize(HANDLE aFile) {
  return aFile == INVALID_HANDLE_VALUE ? -1 : win::FileSizeOf(aFile);
}

void InstallPipeline::DoWM_DownResumed(int tryNumber, bool startOver) {
  if (!FDownThread) return;
  if (startOver) {
    host_.Log(L"重新下载:第" + std::to_wstring(tryNumber) + L"次");
    return;
  }
  host_.Log(L"断点续传:第" + std::to_wstring(tryNumber) + L"次," +
            std::to_wstring(FDownThread->ResumeOffset(tryNumber)) + L"/" +
            std::to_wstring(settings_.FSignedTerms->size));
}

void InstallPipeline::DoWM_DownError(int code) {
  host_.Fail(ExitCode::kDownloadFailed, L"文件下载失败,错误代码：" + std::to_wstring(code), L"文件下载失败，请重试！");
}

// The held package's digest; empty when it cannot be read, which matches no
// expected digest. The front end's window stays alive while a large package
// is read.
std::wstring InstallPipeline::DigestOfPackage() {
  try {
    return win::Sha256OfFile(FPackageFile.get(), [] { win::ProcessMessages(); });
  } catch (const win::Error&) {
    return {};
  }
}

void InstallPipeline::DoWM_DownEnded() {
  if (!FDownThread) return;
  const std::wstring packageFile = PackageFile();
  wait_(100);
  if (!win::FileExists(packageFile)) {
    host_.Fail(ExitCode::kDownloadFailed, L"下载失败", kReinstallText);
    return;
  }
  wait_(100);
  // Held from here until it is extracted: a file that someone still writes
  // cannot be held and counts as not there (size -1).
  FPackageFile = win::OpenFileHeld(packageFile);
  const std::int64_t size = GetOneFileSize(FPackageFile.get());
  // The worker refused any other announced length and stopped any longer
  // body: a package short of its signed size is what remains to refuse.
  const std::int64_t signedSize = settings_.FSignedTerms->size;
  if (size != signedSize) {
    host_.Fail(ExitCode::kPackageRefused, L"下载失败:" + std::to_wstring(size) + L"/" + std::to_wstring(signedSize),
               kReinstallText);
    return;
  }
  // What arrived must be the package the settings server names, before any
  // of its code is unpacked, registered or started: the digest of the held
  // file, the very bytes that will be extracted.
  const std::wstring& expected = settings_.FTepVersionSHA256;
  const std::wstring digest = DigestOfPackage();
  if (!HexDigestsMatch(digest, expected)) {
    host_.Fail(ExitCode::kPackageRefused, L"下载失败:SHA256:" + digest + L"/" + expected, kReinstallText);
    return;
  }
  host_.Log(L"文件下载成功");
  win::ProcessMessages();
  if (!CloseRunningClient()) return;
  wait_(500);
  host_.InstallationStarts();
  host_.Log(L"开始安装新的程序");
  win::ProcessMessages();
  if (UnZipAndSetupTepFiles(packageFile, folderText_)) host_.Installed();
}

bool InstallPipeline::CloseRunningClient() {
  if (FindProcessId(kClientExe) == 0) return true;
  if (!host_.ConfirmCloseRunningClient()) return false;
  host_.Log(L"提高进程的权限");
  if (EnableDebugPrivilege()) {
    host_.Log(L"关闭运行的LumetBegin");
    KillTask(kClientExe);
    KillTask(kClientHelperExe);
    DisableDebugPrivilege();
    host_.Log(L"关闭运行的LumetOK");
  }
  wait_(200);
  return true;
}

bool InstallPipeline::UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir) {
  try {
    // The installation folder is held from before the download and made the
    // administrators' own here, after the client is closed; it is named by
    // the path the system gives for the held folder, not by the folder text,
    // whose links and junctions an ordinary account may have re-pointed
    // since.
    if (!FInstallFolder.handle) HoldInstallFolder(aSetupDir);
    MakeInstallFolderOurs();
    ClientInstallation installation(
        {aDownZipFile, FUnZipToDir, WorkFolder() + L"tempUpdate", win::FinalPathOf(FInstallFolder.handle.get())},
        settings_.Settings().urlInfoAbout, std::move(FPackageFile),
        {[this](const std::wstring& line) { host_.Log(line); }, [] { win::ProcessMessages(); }, wait_,
         [] { DeleteWorkingFolders(WorkFolderHandle()); },
         // From the moment the new client stands, this machine refuses any
         // release older than the one installed: the record is part of the
         // commit, before "安装完成。", and its failure undoes the commit.
         [this] { settings_.RecordInstalledRelease(); }, [this] { host_.FilesInstalled(); },
         [this] { host_.InstallationFinished(); }});
    installation.Run();
    return true;
  } catch (const std::exception& e) {
    host_.Fail(InstallationFailureExitCode(), L"安装失败:" + win::ErrorText(e), kInstallAgainText);
  } catch (...) {
    host_.Fail(ExitCode::kInstallationFailed, L"安装失败:未知错误", kInstallAgainText);
  }
  return false;
}

int InstallPipeline::InstallationFailureExitCode() noexcept {
  try {
    throw;
  } catch (const zip::ZipError& e) {
    // What the package holds, not the disk it is unpacked to.
    if (e.Kind() != zip::ZipErrorKind::Io) return ExitCode::kPackageRefused;
  } catch (const PackageRefused&) {
    return ExitCode::kPackageRefused;
  } catch (const win::Error& e) {
    if (e.Code() == ERROR_BUSY) return ExitCode::kInstallationInProgress;
  } catch (...) {
  }
  return ExitCode::kInstallationFailed;
}

}  // namespace qor::installer
