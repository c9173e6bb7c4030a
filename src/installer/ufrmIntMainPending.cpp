// Bodies still to be written by the work in progress on the other units; each
// piece of work deletes the stubs it replaces, and this file goes with the last.
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ui/DirectoryDialog.h"

bool TfrmIntMain::UnZipAndSetupTepFiles(const std::wstring&, const std::wstring&) { return false; }
bool TfrmIntMain::CopyFilesDirToOthDir(const std::wstring&, const std::wstring&) { return false; }
void TfrmIntMain::UnZipFile(const std::wstring&, const std::wstring&) {}
void TfrmIntMain::OnDoUnZipProgress() {}

bool qor::ui::DirectoryDialog::Execute() { return false; }
