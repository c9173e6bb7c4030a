// Start-up on a Windows without SetDefaultDllDirectories, as a test program:
// the installer's own reaction to the missing entry, then exit code 0 if the
// process was not ended by it.
#include "installer/win/SystemLibraries.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qor::win::RestrictDllSearch(nullptr);
  return 0;
}
