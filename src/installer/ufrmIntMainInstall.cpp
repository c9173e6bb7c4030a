// The install procedure started from the wizard: it runs while page 2 shows
// its slideshow, which stops once the files are in place; its end is the last
// page, its failure the failure road.
#include "installer/ufrmIntMain.h"

#include <exception>

#include "core/ZipIo.h"
#include "installer/ClientInstallation.h"
#include "installer/WorkingFolders.h"
#include "installer/udmClient.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFolder.h"
#include "installer/win/InstallFolder.h"
#include "installer/win/MessagePump.h"

bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir) {
  try {
    // The installation folder is held from before the download; it is named
    // by the path the system gives for the held folder, not by the folder
    // text, whose links and junctions an ordinary account may have re-pointed
    // since.
    if (!FInstallFolder.handle) HoldInstallFolder(aSetupDir);
    qor::installer::ClientInstallation installation(
        {aDownZipFile, FUnZipToDir, ExeFolder() + L"tempUpdate", qor::win::FinalPathOf(FInstallFolder.handle.get())},
        dmClient->Settings().urlInfoAbout, std::move(FPackageFile),
        {[this](const std::wstring& line) { ShowLogMsg(line); }, [] { qor::win::ProcessMessages(); },
         [](std::uint32_t milliseconds) { qor::win::Delay(milliseconds); },
         [] { DeleteWorkingFolders(ExeFolderHandle()); },
         // From the moment the new client stands, this machine refuses any
         // release older than the one installed.
         [] { dmClient->RecordInstalledRelease(); }, [this] { Timer1.SetEnabled(false); }, [this] { StepNext(); }});
    installation.Run();
    return true;
  } catch (const std::exception& e) {
    FailAndClose(InstallationFailureExitCode(), L"安装失败:" + qor::win::ErrorText(e), L"安装失败，请重新安装！");
  } catch (...) {
    FailAndClose(qor::ExitCode::kInstallationFailed, L"安装失败:未知错误", L"安装失败，请重新安装！");
  }
  return false;
}

int TfrmIntMain::InstallationFailureExitCode() noexcept {
  try {
    throw;
  } catch (const qor::zip::ZipError& e) {
    // What the package holds, not the disk it is unpacked to.
    if (e.Kind() != qor::zip::ZipErrorKind::Io) return qor::ExitCode::kPackageRefused;
  } catch (const qor::installer::PackageRefused&) {
    return qor::ExitCode::kPackageRefused;
  } catch (const qor::win::Error& e) {
    if (e.Code() == ERROR_BUSY) return qor::ExitCode::kInstallationInProgress;
  } catch (...) {
  }
  return qor::ExitCode::kInstallationFailed;
}
