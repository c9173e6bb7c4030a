// The end of a run: the wizard goes while the settings module and the log are
// still there, and the log outlives the module.
#include "installer/Shutdown.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "installer/InstallLog.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/ScopeExit.h"

#include <commctrl.h>

namespace {

qor::LocalTime FixedClock() { return {2021, 3, 5, 9, 8, 7, 6}; }

struct DestructionWitness {
  std::wstring logFolder;
  bool moduleThere = false;
};

// Stands in for whatever the wizard's destruction does last: it writes a line
// and looks for the settings module.
LRESULT CALLBACK LogOnDestroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (msg == WM_DESTROY) {
    auto& witness = *reinterpret_cast<DestructionWitness*>(data);
    witness.moduleThere = dmClient != nullptr;
    qor::installer::WriteInstallLog(witness.logFolder, L"向导关闭");
  } else if (msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hwnd, &LogOnDestroy, 0);
  }
  return ::DefSubclassProc(hwnd, msg, wParam, lParam);
}

TEST(ShutDown, TheWizardGoesFirstAndLinesWrittenDuringAndAfterTheTeardownLand) {
  qor::test::TempDir dir;
  qor::installer::SetLogClockForTesting(FixedClock);
  // Restored however the test ends: an ASSERT below returns early.
  const qor::win::scope_exit restore([] {
    qor::installer::SetInstallLogging(false);
    qor::installer::SetLogClockForTesting(nullptr);
  });
  InitializeRunFolders();
  dmClient = new TdmClient(qor::installer::ConnectionSettings{});
  qor::installer::SetInstallLogging(true);  // as the module's start leaves it
  frmIntMain = new TfrmIntMain();
  DestructionWitness witness{dir.Path()};
  ASSERT_TRUE(::SetWindowSubclass(frmIntMain->Handle(), &LogOnDestroy, 0, reinterpret_cast<DWORD_PTR>(&witness)));

  ShutDown();
  qor::installer::WriteInstallLog(dir.Path(), L"after");

  EXPECT_TRUE(witness.moduleThere) << "the module outlives the wizard";
  EXPECT_EQ(frmIntMain, nullptr);
  EXPECT_EQ(dmClient, nullptr);
  EXPECT_TRUE(FDownToDir.empty());
  // "向导关闭" in code page 936.
  EXPECT_EQ(qor::test::ReadFileBytes(dir.Path() + L"InfoLog\\Inst2021-03-05.log"),
            "[09:08:07:006] \xCF\xF2\xB5\xBC\xB9\xD8\xB1\xD5\r\n[09:08:07:006] after\r\n");
}

}  // namespace
