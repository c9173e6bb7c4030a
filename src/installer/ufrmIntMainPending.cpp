// Bodies still to be written by the work in progress on the other units; each
// piece of work deletes the stubs it replaces, and this file goes with the last.
#include "installer/uDownThread.h"
#include "installer/ufrmIntMain.h"

void TfrmIntMain::StepNext() {}

void TfrmIntMain::DownloadTepSetupZip() {}
void TfrmIntMain::DoWM_DownProgres(LPARAM) {}
void TfrmIntMain::DoWM_DownEnded() {}

bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring&, const std::wstring&) { return false; }
bool TfrmIntMain::CopyFilesDirToOthDir(const std::wstring&, const std::wstring&) { return false; }
void TfrmIntMain::UnZipFile(const std::wstring&, const std::wstring&) {}
void TfrmIntMain::OnDoUnZipProgress() {}

void TfrmIntMain::btnCloseClick() {}
void TfrmIntMain::btnSelectDirClick() {}
void TfrmIntMain::Label2Click() {}
void TfrmIntMain::Label3Click() {}
void TfrmIntMain::btnNextClick() {}
void TfrmIntMain::Timer1Timer() {}
void TfrmIntMain::btnRuningClick() {}
