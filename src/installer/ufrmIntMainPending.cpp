// Bodies still to be written by the work in progress on the other units; each
// piece of work deletes the stubs it replaces, and this file goes with the last.
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ui/MessageDialog.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

#include <cwchar>

void TfrmIntMain::StepNext() { WizardControlPage.SetActivePageIndex(WizardControlPage.ActivePageIndex() + 1); }

// Stand-in for the install log until its own unit lands: the day's file
// beside the executable, one "[hh:mm:ss:zzz] text" line per call, ANSI.
void TfrmIntMain::ShowLogMsg(const std::wstring& Msg) {
  qor::win::ProcessMessages();
  if (!dmClient || !dmClient->FISWriteLog || !FCriticalSection) return;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t stamp[64];
  ::swprintf(stamp, 64, L"%04u-%02u-%02u.log", now.wYear, now.wMonth, now.wDay);
  const std::wstring folder = ExeFolder() + L"InfoLog\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"Inst" + stamp;
  ::swprintf(stamp, 64, L"[%02u:%02u:%02u:%03u] ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  const std::string line = qor::win::WideToAnsi(stamp + Msg + L"\r\n");
  qor::win::CriticalSectionLock lock(*FCriticalSection);
  const qor::win::unique_hfile log(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (log) ::WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void TfrmIntMain::DownloadTepSetupZip() {}
std::wstring TfrmIntMain::GetUrlFileName(const std::wstring&) { return {}; }
std::int64_t TfrmIntMain::GetOneFileSize(const std::wstring&) { return -1; }
void TfrmIntMain::DoWM_DownProgres(LPARAM) {}
void TfrmIntMain::DoWM_DownEnded() {}
void TfrmIntMain::DoWM_DownError(LPARAM) {}

void TfrmIntMain::btnCloseClick() {}
void TfrmIntMain::btnSelectDirClick() {}
void TfrmIntMain::Label2Click() {}
void TfrmIntMain::Label3Click() {}
void TfrmIntMain::btnNextClick() {}
void TfrmIntMain::Timer1Timer() {}
void TfrmIntMain::btnRuningClick() {}

int qor::ui::TbsSkinMessage::MessageDlg2(const std::wstring&, const std::wstring&, TMsgDlgType, TMsgDlgButtons, int) {
  return mrOk;
}
