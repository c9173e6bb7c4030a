// Stand-in for the merchant client in demos and end-to-end tests: shows a
// window titled "Zomo营养餐客户端" and writes "client-started.txt" beside itself.
#include <windows.h>

#include <string>

namespace {

// Returns the executable's folder with its trailing backslash, e.g. "C:\demo\DemoClient.exe" gives
// "C:\demo\"; with no backslash rfind gives npos, npos + 1 wraps to 0, and the result is empty.
std::wstring SelfFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  // Built from the returned length n, so only the characters written are kept.
  std::wstring folder(path, n);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

void WriteMarker() {
  const std::wstring marker = SelfFolder() + L"client-started.txt";
  // CREATE_ALWAYS replaces any earlier marker, so each start rewrites it.
  HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A marker that cannot be created is skipped silently, and the window still opens.
  if (file == INVALID_HANDLE_VALUE) return;
  // sizeof minus one drops the terminating NUL, so the file holds only "started\r\n".
  const char text[] = "started\r\n";
  DWORD written = 0;
  ::WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
  ::CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    ::DrawTextW(dc, L"Zomo营养餐商家版（演示客户端）", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  // Posting quit here ends the GetMessageW loop in wWinMain, so closing the window ends the
  // process.
  if (msg == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The marker is written before the window class is registered, so it exists even when the window
  // never appears.
  WriteMarker();
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"ZoQorDemoClient";
  ::RegisterClassW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"Zomo营养餐客户端", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 480, 240, nullptr, nullptr, instance, nullptr);
  ::ShowWindow(hwnd, show);
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error, and the "> 0" test leaves the loop on both.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
