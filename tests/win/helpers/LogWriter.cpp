// Writes its command line as one line of the install log, as a run of the
// installer would: beside its own executable, whatever the current directory.
#include "installer/InstallLog.h"
#include "installer/ufrmIntMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  qor::installer::SetInstallLogging(true);
  qor::installer::WriteInstallLog(ExeFolder(), cmdLine ? cmdLine : L"");
  return 0;
}
