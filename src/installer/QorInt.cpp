// The installer's entry point: start-up and nothing else.
#include "installer/Application.h"
#include "installer/ClientInstallation.h"
#include "installer/FirewallTools.h"
#include "installer/InstallLog.h"
#include "installer/Shutdown.h"
#include "installer/publicUnit.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/QorWindows.h"
#include "installer/win/SystemLibraries.h"

// The named mutex "QorInit": created at start, never closed, so it exists for
// as long as the process does. It refuses nothing: a second instance runs too.
HANDLE aMutex = nullptr;

namespace {

constexpr wchar_t kTitle[] = L"Zomo营养餐PC版安装";
constexpr int kNotAdministrator = 1;
constexpr int kStartFailed = 2;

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

// Start-up, the wizard's run and the end of it.
int RunInstaller() {
  InitializeWizardUnit();

  Application.Title = kTitle;
  Application.Initialize();
  aMutex = ::CreateMutexW(nullptr, FALSE, L"QorInit");
  // Removed again on every road out of here, the refusal and an escaping
  // failure included.
  const RunFirewallException firewall(ExePath(), kTitle);

  if (!GetProcessIsAdmin()) {
    ::MessageBoxW(nullptr, L"请以管理员身份启动", L"警告", MB_OK | MB_ICONWARNING);
    Application.Terminate();
    return kNotAdministrator;
  }

  RecoverInterruptedInstallation();
  CreateForms();
  Application.Run(frmIntMain->Handle());

  ShutDown();
  return 0;
}

}  // namespace

// Nothing escapes into the C runtime's std::terminate: whatever start-up or
// the run lets through ends in the application's error box, and the program
// in exit code 2 (1 is the refusal of a user without administrator rights).
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qor::win::SecureDllLoading();
  qor::win::LoadDelayImportedLibraries();
  try {
    return RunInstaller();
  } catch (...) {
    Application.HandleException();
    return kStartFailed;
  }
}
