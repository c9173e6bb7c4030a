// Bodies still to be written by the work in progress on the other units; each
// piece of work deletes the stubs it replaces, and this file goes with the last.
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ufrmRegIClnnfo.h"
#include "installer/ufrmRegInfo.h"
#include "installer/ui/DirectoryDialog.h"
#include "installer/ui/MessageDialog.h"

void TfrmIntMain::ShowLogMsg(const std::wstring&) {}

void TfrmIntMain::DownloadTepSetupZip() {}
std::wstring TfrmIntMain::GetUrlFileName(const std::wstring&) { return {}; }
std::int64_t TfrmIntMain::GetOneFileSize(const std::wstring&) { return -1; }
void TfrmIntMain::DoWM_DownProgres(LPARAM) {}
void TfrmIntMain::DoWM_DownEnded() {}
void TfrmIntMain::DoWM_DownError(LPARAM) {}

std::wstring getRealSetupDir(const std::wstring& aDir) { return aDir; }
bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring&, const std::wstring&) { return false; }
bool TfrmIntMain::CopyFilesDirToOthDir(const std::wstring&, const std::wstring&) { return false; }
void TfrmIntMain::UnZipFile(const std::wstring&, const std::wstring&) {}
void TfrmIntMain::OnDoUnZipProgress() {}

int qor::ui::TbsSkinMessage::MessageDlg2(const std::wstring&, const std::wstring&, TMsgDlgType, TMsgDlgButtons, int) {
  return mrOk;
}

void TdmClient::Disconnect() {}

bool qor::ui::DirectoryDialog::Execute() { return false; }
int showRegInfo() { return qor::ui::mrOk; }
int showRegClnInfo() { return qor::ui::mrOk; }
