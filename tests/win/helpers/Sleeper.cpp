// A stand-in process for the process tests: it sleeps for the number of
// seconds given (default 60) under whatever file name it was copied to, and
// ends as soon as the process whose id follows ends. Its owner normally ends
// it first; but Wine lets a process that was terminated early in its
// start-up run on, and a sleeper that outlived its test would hold the
// test's output open until it woke.
#include <windows.h>

#include <cwchar>

#include "installer/win/UniqueAny.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  wchar_t* rest = nullptr;
  const unsigned long seconds = cmdLine && *cmdLine ? std::wcstoul(cmdLine, &rest, 10) : 60;
  const unsigned long ownerId = rest && *rest ? std::wcstoul(rest, nullptr, 10) : 0;
  const qor::win::unique_handle owner(ownerId ? ::OpenProcess(SYNCHRONIZE, FALSE, ownerId) : nullptr);
  if (owner) {
    ::WaitForSingleObject(owner.get(), seconds * 1000);
  } else {
    ::Sleep(seconds * 1000);
  }
  return 0;
}
