#pragma once

#include <string>

#include "core/CommandLine.h"
#include "installer/InstallPipeline.h"

class TdmClient;

namespace qor::installer {

// The unattended front end (/S): no window of the installer is made. The
// installation runs for the folder the options name, else the default one,
// as after "同意并安装"; every dialog of the failure roads is left out, and
// the run ends with its exit code (qor::ExitCode) and its log lines.
class UnattendedInstall : private InstallHost {
 public:
  UnattendedInstall(TdmClient& settings, const CommandLineOptions& options);

  // Runs the installation in the application's message loop until it ends;
  // answers its outcome, kStartFailed when none was reached (a failure that
  // ended the loop through the application's guard).
  int Run();

 private:
  void Log(const std::wstring& line) override;
  void DownloadProgress(int) override {}
  // Closed only when the options allow it (/CLOSECLIENT); otherwise the run
  // ends as after the merchant's Cancel.
  bool ConfirmCloseRunningClient() override;
  // The first failure is the outcome: a download's error notice is handled
  // inside the end check's wait, whose own failure then follows.
  void Fail(int exitCode, const std::wstring& logLine, const std::wstring& dialogText) override;
  void InstallationStarts() override {}
  void FilesInstalled() override {}
  void InstallationFinished() override {}
  // Where the merchant would see the last page: "马上体验" pressed for him
  // when the options ask for the client (/RUN).
  void Installed() override;
  void End(int exitCode);

  const CommandLineOptions& options_;
  std::wstring folderText_;
  int exitCode_;
  InstallPipeline pipeline_;
};

}  // namespace qor::installer
