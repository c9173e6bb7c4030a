// A stand-in process for the process tests: it sleeps for the number of
// seconds given (default 60) under whatever file name it was copied to, and
// ends as soon as the process whose id follows ends. Its owner normally ends
// it first; but Wine lets a process that was terminated early in its
// start-up run on, and a sleeper that outlived its test would hold the
// test's output open until it woke. A third word names an event it sets
// once it runs: its start-up (its image mapped, its current directory
// opened) is over.
#include <windows.h>

#include <cwchar>

#include "installer/win/UniqueAny.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  wchar_t* rest = nullptr;
  const unsigned long seconds = cmdLine && *cmdLine ? std::wcstoul(cmdLine, &rest, 10) : 60;
  const unsigned long ownerId = rest && *rest ? std::wcstoul(rest, &rest, 10) : 0;
  const qor::win::unique_handle owner(ownerId ? ::OpenProcess(SYNCHRONIZE, FALSE, ownerId) : nullptr);
  while (rest && *rest == L' ') ++rest;
  if (rest && *rest) {
    const qor::win::unique_handle started(::OpenEventW(EVENT_MODIFY_STATE, FALSE, rest));
    if (started) ::SetEvent(started.get());
  }
  if (owner) {
    ::WaitForSingleObject(owner.get(), seconds * 1000);
  } else {
    ::Sleep(seconds * 1000);
  }
  return 0;
}
