// Writes its command line as one line of the install log, as a run of the
// installer would: beside its own executable, whatever the current directory.
#include "installer/InstallLog.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  FCriticalSection = new qor::win::CriticalSection();
  TdmClient client(qor::installer::ConnectionSettings{});
  client.FISWriteLog = 1;
  dmClient = &client;
  qor::installer::WriteInstallLog(ExeFolder(), cmdLine ? cmdLine : L"");
  dmClient = nullptr;
  return 0;
}
