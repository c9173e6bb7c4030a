/*
 * Resolves the client's program from the folder text and hands it to the desktop shell, turning
 * the shell's HRESULT into true or false plus one log line.
 */
#include "installer/ClientStart.h"

#include "core/ClientPath.h"
#include "installer/win/DesktopShell.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"

namespace qor::installer {

bool StartInstalledClient(const std::wstring& folderText, const std::function<void(const std::wstring&)>& log) {
  const std::wstring client = ClientExePath(folderText);
  if (!win::FileExists(client)) return true;
  const HRESULT outcome = win::OpenThroughDesktopShell(client);
  if (SUCCEEDED(outcome)) return true;
  // Only a failed HRESULT reaches here; the line tells the merchant to start the client from the
  // desktop instead.
  log(L"无法通过桌面启动客户端,错误代码：" + win::HresultText(outcome) + L",请从桌面启动");
  return false;
}

}  // namespace qor::installer
