// The installer's entry point: start-up and nothing else.
#include "installer/Application.h"
#include "installer/FirewallTools.h"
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qor::win::SecureDllLoading();
  qor::win::LoadDelayImportedLibraries();
  InitializeWizardUnit();

  Application.Title = kTitle;
  Application.Initialize();
  aMutex = ::CreateMutexW(nullptr, FALSE, L"QorInit");
  try {
    AddToWinFirewall(ExePath(), kTitle, true);
  } catch (...) {
    // The firewall exception is a convenience: a stopped service or missing
    // rights must not keep the merchant from installing.
  }

  if (!GetProcessIsAdmin()) {
    ::MessageBoxW(nullptr, L"请以管理员身份启动", L"警告", MB_OK | MB_ICONWARNING);
    Application.Terminate();
    ::ExitProcess(1);
  }

  dmClient = new TdmClient();
  try {
    dmClient->DataModuleCreate();
  } catch (const std::exception& e) {
    Application.ShowException(e);
  }
  frmIntMain = new TfrmIntMain();
  frmIntMain->Show();
  Application.Run(frmIntMain->Handle());

  ShutDown();
  return 0;
}
