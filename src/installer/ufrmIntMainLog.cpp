// The wizard's install log: one line per step, beside the executable.
#include "installer/InstallLog.h"
#include "installer/ufrmIntMain.h"

void TfrmIntMain::ShowLogMsg(const std::wstring& Msg) { qor::installer::WriteInstallLog(ExeFolder(), Msg); }
