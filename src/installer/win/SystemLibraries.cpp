#include "installer/win/SystemLibraries.h"

#include <delayimp.h>

#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::win {
namespace {

constexpr wchar_t kMissingCaption[] = L"错误";
constexpr wchar_t kUnsafeSearchText[] =
    L"这台电脑的 Windows 缺少安全更新 KB2533623（没有 SetDefaultDllDirectories），"
    L"安装程序无法限制程序库的加载位置。\r\n请先安装 Windows 更新，再运行安装程序。";

// The late imports of cmake/DelayImport.cmake, in the order start-up loads them.
constexpr const wchar_t* kDelayImportedLibraries[] = {L"winhttp.dll", L"bcrypt.dll", L"gdiplus.dll"};

[[noreturn]] void ExitForMissingLibrary(const std::wstring& name, DWORD code) {
  const std::wstring text =
      FailureText(L"无法从系统文件夹加载 " + name, Win32Cause(code)) + L"\r\n安装程序需要这个 Windows 组件，无法继续。";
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

void RestrictDllSearch(SetDefaultDllDirectoriesFn setDefaultDllDirectories) {
  if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    ::MessageBoxW(nullptr, kUnsafeSearchText, kMissingCaption, MB_OK | MB_ICONERROR | MB_TOPMOST);
    ::ExitProcess(1);
  }
  ::SetDllDirectoryW(L"");
}

void SecureDllLoading() {
  // kernel32 is mapped into every process before the first instruction runs.
  RestrictDllSearch(
      EntryOf<SetDefaultDllDirectoriesFn>(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"));
  LeaveCurrentDirectory();
}

void LeaveCurrentDirectory() {
  // The folder the installer was started in (a Downloads folder, a folder of
  // the merchant's) is searched by every call that takes a bare name: the
  // system folder holds nothing an ordinary account wrote.
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !::SetCurrentDirectoryW(system)) {
    ::MessageBoxW(nullptr, L"无法进入系统文件夹，安装程序无法继续。", kMissingCaption,
                  MB_OK | MB_ICONERROR | MB_TOPMOST);
    ::ExitProcess(1);
  }
}

HMODULE LoadSystemLibrary(const std::wstring& name) {
  const HMODULE module = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) ThrowLastError(L"无法加载 " + name);
  return module;
}

HMODULE LoadLibraryByFullPath(const std::wstring& path) {
  const bool full = (path.size() > 2 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
  if (!full) {
    ::SetLastError(ERROR_BAD_PATHNAME);
    return nullptr;
  }
  // Not the altered search path: that one still looks in the current folder.
  return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void ThrowMissingEntry(const std::wstring& library, const char* name) {
  ThrowWin32(library + L" 中没有 " + std::wstring(name, name + std::char_traits<char>::length(name)),
             ERROR_PROC_NOT_FOUND);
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
