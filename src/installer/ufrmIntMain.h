#pragma once

#include <string>

#include "installer/ui/BaseWindow.h"
#include "installer/win/CriticalSection.h"

// Globals of the wizard unit, set by InitializeWizardUnit before start-up.
extern std::wstring FDownToDir;   // executable folder + "tempUpdate\"
extern std::wstring FUnZipToDir;  // executable folder + "tempUpdate\1\"
extern qor::win::CriticalSection* FCriticalSection;

// The full path of the running executable, and its folder with the trailing "\".
const std::wstring& ExePath();
const std::wstring& ExeFolder();

// The unit's initialisation: working folders beside the executable (whatever
// the current directory) and the log lock.
void InitializeWizardUnit();
void FinalizeWizardUnit();

// The wizard window.
class TfrmIntMain : public qor::ui::BaseWindow {
 public:
  TfrmIntMain();
  ~TfrmIntMain() override;

  void Show();
  // Closes the main window: the application ends when control returns to its
  // message loop.
  void Close();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnUnhandledException() noexcept override;

 private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
};

extern TfrmIntMain* frmIntMain;
