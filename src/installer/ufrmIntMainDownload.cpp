// Download supervision: starts the worker, follows its progress on page 1,
// checks what arrived and hands it to the install procedure.
#include <string>

#include "core/UrlFileName.h"
#include "installer/Application.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/UniqueAny.h"

using qor::ui::mbOK;
using qor::ui::TMsgDlgType;

std::wstring TfrmIntMain::GetUrlFileName(const std::wstring& url) { return qor::UrlFileName(url); }

std::int64_t TfrmIntMain::GetOneFileSize(const std::wstring& aFileName) {
  // No sharing: a file that anyone still holds open counts as not there.
  const qor::win::unique_hfile file(
      ::CreateFileW(aFileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return -1;
  return size.QuadPart;
}

void TfrmIntMain::DoWM_DownError(LPARAM code) {
  FailAndClose(L"文件下载失败,错误代码：" + std::to_wstring(static_cast<int>(code)), L"文件下载失败，请重试！");
}

void TfrmIntMain::FailAndClose(const std::wstring& logLine, const std::wstring& dialogText) {
  ShowLogMsg(logLine);
  dmClient->msgDlg.MessageDlg2(dialogText, L"确认", TMsgDlgType::mtInformation, mbOK, -1);
  Close();
  Application.Terminate();
}
