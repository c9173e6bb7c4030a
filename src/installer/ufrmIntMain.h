#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/SetupDir.h"
#include "installer/ui/BaseWindow.h"
#include "installer/win/CriticalSection.h"

class TDownThread;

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

  // Navigation.
  void StepNext();

  // The install log beside the executable.
  void ShowLogMsg(const std::wstring& Msg);

  // Download supervision.
  void DownloadTepSetupZip();
  static std::wstring GetUrlFileName(const std::wstring& url);
  static std::int64_t GetOneFileSize(const std::wstring& aFileName);
  void DoWM_DownProgres(LPARAM percent);
  void DoWM_DownEnded();
  void DoWM_DownError(LPARAM code);
  // The failure road of the download and install stages: log line, dialog
  // (caption "确认", information, OK), close the window, end the application.
  void FailAndClose(const std::wstring& logLine, const std::wstring& dialogText);

  // Install procedure.
  bool UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir);
  bool CopyFilesDirToOthDir(const std::wstring& aFromDir, const std::wstring& aToDir);
  void UnZipFile(const std::wstring& aZipFile, const std::wstring& aToFileDir);
  void OnDoUnZipProgress();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnUnhandledException() noexcept override;

 private:
  void FormCreate();
  void FormShow();
  void FormDestroy();

  void btnCloseClick();
  void btnSelectDirClick();
  void Label2Click();
  void Label3Click();
  void btnNextClick();
  void Timer1Timer();
  void btnRuningClick();

  std::unique_ptr<TDownThread> FDownThread;
  std::wstring FDownFileName;
  int FPicIndex = 0;
};

extern TfrmIntMain* frmIntMain;
