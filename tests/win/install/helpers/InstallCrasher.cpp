// Runs the install procedure on a package and ends its own process hard at
// one step of the client's replacement, the way a crash or a power cut ends
// it: no destructor runs, nothing is undone. Arguments: the step, the package,
// the temporary root (its folder "1" is the extraction folder) and the
// installation folder. Exit code 99 when it ended at the step, 0 when the
// installation finished first, 1 when it failed.
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "installer/ClientInstallation.h"
#include "installer/ClientReplacement.h"
#include "installer/win/QorWindows.h"

namespace {

constexpr UINT kEndedAtStep = 99;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 5) return 2;
  const int step = std::wcstol(argv[1], nullptr, 10);
  const std::wstring temporaryRoot = argv[3];
  ::CoInitialize(nullptr);
  qor::installer::SetReplacementStepHookForTesting([step](int reached) {
    if (reached == step) ::TerminateProcess(::GetCurrentProcess(), kEndedAtStep);
  });
  try {
    qor::installer::ClientInstallation(
        {argv[2], temporaryRoot + L"\\1\\", temporaryRoot, argv[4]}, L"", {},
        {[](const std::wstring&) {}, [] {}, [](std::uint32_t) {}, [] {}, [] {}, [] {}, [] {}})
        .Run();
  } catch (...) {
    return 1;
  }
  return 0;
}
