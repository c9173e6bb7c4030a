// Test library: its DllRegisterServer appends one line to "<library>.calls"
// beside itself and answers QOR_REGISTER_RESULT. Built without the entry when
// QOR_NO_REGISTER_ENTRY is defined. With QOR_REGISTER_RESULT_FROM_DEPENDENCY
// the answer comes from a second library that it imports.
#include <windows.h>

#ifdef QOR_REGISTER_RESULT_FROM_DEPENDENCY
extern "C" __declspec(dllimport) HRESULT QorDependencyResult();
#define QOR_REGISTER_RESULT QorDependencyResult()
#endif

namespace {
HMODULE gModule = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = instance;
  return TRUE;
}

#ifndef QOR_NO_REGISTER_ENTRY
extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(gModule, path, MAX_PATH);
  if (!n) return E_FAIL;
  ::lstrcpyW(path + n, L".calls");
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  const char line[] = "DllRegisterServer\r\n";
  DWORD written = 0;
  ::WriteFile(file, line, sizeof(line) - 1, &written, nullptr);
  ::CloseHandle(file);
  return QOR_REGISTER_RESULT;
}
#else
extern "C" __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() { return S_OK; }
#endif
