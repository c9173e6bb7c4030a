/* A program that imports what the installer must not: zlib1.dll, which no
   Windows has, and winhttp.dll, which the loader would look for beside the
   executable first. The checker's tests expect it to be refused. */
#include <windows.h>
#include <winhttp.h>
#include <zlib.h>

int main(void) {
  HINTERNET session =
      WinHttpOpen(L"x", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session) WinHttpCloseHandle(session);
  return zlibVersion()[0] == '1' ? 0 : 1;
}
