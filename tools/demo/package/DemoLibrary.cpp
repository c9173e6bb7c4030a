// Stand-in for the client's "intrcpt.dll": its DllRegisterServer writes
// "registered.txt" beside the library and reports success.
#include <windows.h>

namespace {
// Kept on process attach so DllRegisterServer can find this library's own path instead of the host
// executable's.
HMODULE gModule = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(gModule, path, MAX_PATH * 4);
  if (!n) return E_FAIL;
  // Walks back from the end to the last backslash and writes the new name after it, e.g.
  // "C:\pkg\intrcpt.dll" becomes "C:\pkg\registered.txt".
  wchar_t* slash = path + n;
  while (slash > path && *slash != L'\\') --slash;
  ::lstrcpyW(slash + 1, L"registered.txt");
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  const char text[] = "registered\r\n";
  DWORD written = 0;
  ::WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  ::CloseHandle(file);
  return S_OK;
}

// Unregistering does nothing and always reports success.
extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
