#include "installer/win/SystemLibraries.h"

#include <delayimp.h>

#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::win {
namespace {

constexpr wchar_t kMissingCaption[] = L"错误";

// The late imports of cmake/DelayImport.cmake, in the order start-up loads them.
constexpr const wchar_t* kDelayImportedLibraries[] = {L"winhttp.dll", L"bcrypt.dll", L"gdiplus.dll"};

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) ThrowLastError(L"GetSystemDirectory");
  return std::wstring(buffer, length);
}

[[noreturn]] void ExitForMissingLibrary(const std::wstring& name, DWORD code) {
  const std::wstring text = L"无法从系统文件夹加载 " + name + L"：" + SystemMessage(code) + L" (" +
                            std::to_wstring(code) + L")。\r\n安装程序需要这个 Windows 组件，无法继续。";
  ::MessageBoxW(nullptr, text.c_str(), kMissingCaption, MB_OK | MB_ICONERROR | MB_TOPMOST);
  ::ExitProcess(1);
}

// The delay-load helper asks before it loads a DLL: the answer is the module
// from System32, so the helper never searches by name.
FARPROC WINAPI DelayLoadNotify(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  try {
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(AnsiToWide(info->szDll)));
  } catch (const Error& e) {
    ExitForMissingLibrary(AnsiToWide(info->szDll), static_cast<DWORD>(e.Code()));
  } catch (...) {
    ExitForMissingLibrary(AnsiToWide(info->szDll), ERROR_MOD_NOT_FOUND);
  }
}

// A late import that cannot be resolved has no caller to report to: the
// helper would raise a structured exception that nothing catches.
FARPROC WINAPI DelayLoadFailure(unsigned notification, PDelayLoadInfo info) {
  const std::wstring dll = AnsiToWide(info->szDll);
  if (notification == dliFailGetProc && info->dlp.fImportByName) {
    ExitForMissingLibrary(dll + L"!" + AnsiToWide(info->dlp.szProcName), info->dwLastError);
  }
  ExitForMissingLibrary(dll, info->dwLastError);
}

}  // namespace

void SecureDllLoading() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const std::wstring& name) {
  HMODULE module = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    // A loader without the search flags: the full path names the one file,
    // and the altered search path resolves its own imports from System32.
    const std::wstring path = SystemFolder() + L"\\" + name;
    module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (!module) ThrowLastError(L"LoadLibrary " + name);
  return module;
}

void LoadDelayImportedLibraries() {
  for (const wchar_t* name : kDelayImportedLibraries) {
    try {
      LoadSystemLibrary(name);
    } catch (const Error& e) {
      ExitForMissingLibrary(name, static_cast<DWORD>(e.Code()));
    }
  }
}

}  // namespace qor::win

// The delay-load helper's hooks. MSVC declares them const, mingw does not.
#if defined(_MSC_VER)
#define QOR_DELAY_HOOK const PfnDliHook
#else
#define QOR_DELAY_HOOK PfnDliHook
#endif
extern "C" {
QOR_DELAY_HOOK __pfnDliNotifyHook2 = qor::win::DelayLoadNotify;
QOR_DELAY_HOOK __pfnDliFailureHook2 = qor::win::DelayLoadFailure;
}
