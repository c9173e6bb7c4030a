// Stand-in for the updater and the uninstaller of the package: a program that
// says what it is. Built twice, as "Qorupdater.exe" and "UnInstQor.exe".
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ::MessageBoxW(nullptr, QOR_DEMO_TOOL_TEXT, L"Zomo营养餐", MB_OK | MB_ICONINFORMATION);
  return 0;
}
