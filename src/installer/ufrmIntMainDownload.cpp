// Download supervision on the wizard's pages: the installation
// (InstallPipeline) does the work; the wizard shows its progress on page 1
// and asks the merchant what it needs to know.
#include <string>

#include "installer/Application.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/FileSystem.h"

using qor::installer::InstallPipeline;
using qor::ui::mbCancel;
using qor::ui::mbOK;
using qor::ui::mrCancel;
using qor::ui::TMsgDlgType;

// Made on the first call and kept until the window's destruction resets it. The host is bound
// through an InstallHost reference because that base is private, and only the class's own members
// can make that conversion.
InstallPipeline& TfrmIntMain::Pipeline() {
  qor::installer::InstallHost& host = *this;
  if (!FPipeline) FPipeline = std::make_unique<InstallPipeline>(*dmClient, host);
  return *FPipeline;
}

// The bar is shown and set to zero before the download starts, so page 1 never shows a position
// left over from before. The folder passed is whatever the edit holds at the click.
void TfrmIntMain::DownloadTepSetupZip() {
  ProgressBar1.SetVisible(true);
  ProgressBar1.SetPosition(0);
  Pipeline().DownloadTepSetupZip(edSetFileDir.Text());
}

std::wstring TfrmIntMain::GetUrlFileName(const std::wstring& url) { return InstallPipeline::GetUrlFileName(url); }

std::int64_t TfrmIntMain::GetOneFileSize(HANDLE aFile) { return InstallPipeline::GetOneFileSize(aFile); }

void TfrmIntMain::DoWM_DownProgres(LPARAM percent) {
  // The bar's position is read back after it is set. A report of 100 first shows "正在下载:100%", and
  // that caption turns to "下载完成" only if the package file already exists.
  const int n = static_cast<int>(percent);
  ProgressBar1.SetPosition(n);
  lblCheckVerInfo.SetCaption(L"正在下载:" + std::to_wstring(n) + L"%");
  if (ProgressBar1.Position() == 100 && qor::win::FileExists(Pipeline().PackageFile()))
    lblCheckVerInfo.SetCaption(L"下载完成");
}

void TfrmIntMain::DoWM_DownEnded() { Pipeline().DoWM_DownEnded(); }

void TfrmIntMain::DoWM_DownError(LPARAM code) { Pipeline().DoWM_DownError(static_cast<int>(code)); }

void TfrmIntMain::DoWM_DownResumed(WPARAM tryNumber, LPARAM kind) {
  // The report's kind becomes a flag: true only for kResumeStartOver, false for every other kind.
  Pipeline().DoWM_DownResumed(static_cast<int>(tryNumber), kind == kResumeStartOver);
}

bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir) {
  return Pipeline().UnZipAndSetupTepFiles(aDownZipFile, aSetupDir);
}

// Any answer other than mrCancel counts as consent to close the running client.
bool TfrmIntMain::ConfirmCloseRunningClient() {
  return dmClient->msgDlg.MessageDlg2(L"发现UxLumet程序正在运行，关闭后才能继续卸载，确认关闭？", L"确认",
                                      TMsgDlgType::mtConfirmation, mbOK | mbCancel, -1) != mrCancel;
}

// The exit code is ignored here. The log line is written before the dialog, which blocks until it
// is dismissed; only then does the window close and the application end.
void TfrmIntMain::Fail(int, const std::wstring& logLine, const std::wstring& dialogText) {
  ShowLogMsg(logLine);
  dmClient->msgDlg.MessageDlg2(dialogText, L"确认", TMsgDlgType::mtInformation, mbOK, -1);
  Close();
  Application.Terminate();
}
