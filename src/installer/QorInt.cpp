// The installer's entry point: start-up and nothing else.
#include "installer/win/QorWindows.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <vector>

#include "core/CommandLine.h"
#include "core/ExitCode.h"
#include "installer/Application.h"
#include "installer/ClientInstallation.h"
#include "installer/FirewallTools.h"
#include "installer/InstallLog.h"
#include "installer/LastInstallationFolder.h"
#include "installer/Shutdown.h"
#include "installer/UnattendedInstall.h"
#include "installer/publicUnit.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/SystemLibraries.h"
#include "installer/win/UniqueAny.h"

// The named mutex "QorInit": created at start, never closed, so it exists for
// as long as the process does. It refuses nothing: a second instance runs too.
HANDLE aMutex = nullptr;

namespace {

constexpr wchar_t kTitle[] = L"Zomo营养餐PC版安装";

// The arguments after the program's name, split as every Windows program
// splits them (quotes, backslashes before quotes).
qor::CommandLine ParsedCommandLine() {
  int count = 0;
  const qor::win::unique_hlocal argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::wstring> args;
  const auto* words = static_cast<wchar_t**>(argv.get());
  for (int i = 1; words && i < count; ++i) args.emplace_back(words[i]);
  return qor::ParseCommandLine(args);
}

// The /? box; a refused command line shows the reason above the options,
// unless /S forbids every box.
int ShowUsage(const qor::CommandLine& commandLine) {
  if (commandLine.error.empty()) {
    ::MessageBoxW(nullptr, qor::kCommandLineUsage, kTitle, MB_OK | MB_ICONINFORMATION);
    return qor::ExitCode::kInstalled;
  }
  if (!commandLine.options.silent) {
    const std::wstring text = commandLine.error + L"\n\n" + qor::kCommandLineUsage;
    ::MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONWARNING);
  }
  return qor::ExitCode::kBadCommandLine;
}

// The settings module, then the wizard. A failure of the module's creation
// event is the merchant's to read and start-up goes on; anything else that
// fails here (a missing picture, a window that cannot be made) leaves no
// wizard to run and reaches wWinMain's guard.
void CreateForms() {
  dmClient = new TdmClient();
  try {
    dmClient->DataModuleCreate();
  } catch (...) {
    Application.HandleException();
  }
  frmIntMain = new TfrmIntMain();
  frmIntMain->Show();
}

// The unattended front end: the same settings module and installation as the
// wizard's, no window. Without the settings there is nothing to install: the
// run ends there.
int RunUnattended(const qor::CommandLineOptions& options) {
  dmClient = new TdmClient();
  try {
    dmClient->DataModuleCreate();
  } catch (...) {
    ShutDown();
    return qor::ExitCode::kSettingsUnavailable;
  }
  const int exitCode = qor::installer::UnattendedInstall(*dmClient, options).Run();
  ShutDown();
  return exitCode;
}

// Before the settings module reaches for the network: a replacement of the
// client that a crash or a power cut cut short is finished or undone, so the
// merchant has a whole client even when the settings server cannot be
// reached. What was done goes into the install log.
void RecoverInterruptedInstallation() {
  qor::installer::SetInstallLogging(true);
  qor::installer::ClientInstallation::RecoverInterrupted(
      qor::installer::LastInstallationFolder(),
      [](const std::wstring& line) { qor::installer::WriteInstallLog(ExeFolder(), line); });
}

// Start-up, the wizard's run (or the unattended one) and the end of it.
int RunInstaller(const qor::CommandLineOptions& options) {
  InitializeRunFolders();

  Application.Title = kTitle;
  Application.Silent = options.silent;
  Application.Initialize();
  aMutex = ::CreateMutexW(nullptr, FALSE, L"QorInit");
  // Removed again on every road out of here, the refusal and an escaping
  // failure included.
  const RunFirewallException firewall(ExePath(), kTitle);

  if (!GetProcessIsAdmin()) {
    if (!options.silent) ::MessageBoxW(nullptr, L"请以管理员身份启动", L"警告", MB_OK | MB_ICONWARNING);
    Application.Terminate();
    return qor::ExitCode::kNotAdministrator;
  }

  qor::installer::SetInstallLogCopy(options.logFile);
  RecoverInterruptedInstallation();
  if (options.silent) return RunUnattended(options);
  CreateForms();
  Application.Run(frmIntMain->Handle());

  ShutDown();
  return qor::ExitCode::kInstalled;
}

}  // namespace

// Nothing escapes into the C runtime's std::terminate: whatever start-up or
// the run lets through ends in the application's error box (none when
// unattended), and the program in exit code 2. The command line is read
// once, before anything else happens.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qor::win::SecureDllLoading();
  qor::win::LoadDelayImportedLibraries();
  const qor::CommandLine commandLine = ParsedCommandLine();
  if (!commandLine.error.empty() || commandLine.options.help) return ShowUsage(commandLine);
  try {
    return RunInstaller(commandLine.options);
  } catch (...) {
    Application.HandleException();
    return qor::ExitCode::kStartFailed;
  }
}
