// A stand-in process for the process tests: it sleeps for the number of
// seconds given (default 60) under whatever file name it was copied to.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  const unsigned long seconds = cmdLine && *cmdLine ? std::wcstoul(cmdLine, nullptr, 10) : 60;
  ::Sleep(seconds * 1000);
  return 0;
}
