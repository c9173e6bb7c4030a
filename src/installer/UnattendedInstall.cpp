#include "installer/UnattendedInstall.h"

#include "core/ExitCode.h"
#include "installer/Application.h"
#include "installer/ClientStart.h"
#include "installer/InstallFolder.h"
#include "installer/InstallLog.h"
#include "installer/RunFolders.h"

namespace qor::installer {

UnattendedInstall::UnattendedInstall(TdmClient& settings, const CommandLineOptions& options)
    : options_(options),
      folderText_(options.folder.empty() ? DefaultProgramsFolder() : options.folder),
      exitCode_(ExitCode::kStartFailed),
      pipeline_(settings, *this) {}

int UnattendedInstall::Run() {
  Log(L"开始下载文件");
  pipeline_.DownloadTepSetupZip(folderText_);
  Application.Run(nullptr);
  return exitCode_;
}

void UnattendedInstall::Log(const std::wstring& line) { WriteInstallLog(ExeFolder(), line); }

bool UnattendedInstall::ConfirmCloseRunningClient() {
  if (options_.closeClient) return true;
  // As after the merchant's Cancel: nothing more is logged or touched.
  End(ExitCode::kClientRunning);
  return false;
}

void UnattendedInstall::Fail(int exitCode, const std::wstring& logLine, const std::wstring&) {
  Log(logLine);
  End(exitCode);
}

void UnattendedInstall::Installed() {
  // Often as SYSTEM with no one logged on: no desktop, no one to read a
  // message; a client that cannot be started leaves its log line.
  if (options_.run) StartInstalledClient(folderText_, [this](const std::wstring& line) { Log(line); });
  End(ExitCode::kInstalled);
}

void UnattendedInstall::End(int exitCode) {
  if (exitCode_ == ExitCode::kStartFailed) exitCode_ = exitCode;
  Application.Terminate();
}

}  // namespace qor::installer
