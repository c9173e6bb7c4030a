#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CommandLine.h"
#include "core/ExitCode.h"
#include "core/SetupDir.h"
#include "installer/ui/ActivityIndicator.h"
#include "installer/ui/BaseWindow.h"
#include "installer/ui/Control.h"
#include "installer/ui/DirectoryDialog.h"
#include "installer/ui/FlatEdit.h"
#include "installer/ui/ImageSlider.h"
#include "installer/ui/Images.h"
#include "installer/ui/Label.h"
#include "installer/ui/LabelButton.h"
#include "installer/ui/PageControl.h"
#include "installer/ui/Picture.h"
#include "installer/ui/ProgressBar.h"
#include "installer/ui/SkinFrame.h"
#include "installer/ui/Timer.h"
#include "installer/win/NtFolder.h"
#include "installer/win/UniqueAny.h"

class TDownThread;

// Globals of the wizard unit, set by InitializeWizardUnit before start-up.
extern std::wstring FDownToDir;   // executable folder + "tempUpdate\"
extern std::wstring FUnZipToDir;  // executable folder + "tempUpdate\1\"

// The full path of the running executable, and its folder with the trailing
// "\": the final path of the folder the program was started from, held from
// the first call until the process ends. The first call throws Error when
// that folder cannot be held or lies on another machine.
const std::wstring& ExePath();
const std::wstring& ExeFolder();
// The held folder of ExeFolder.
HANDLE ExeFolderHandle();

// The unit's initialisation: the executable's folder held, working folders
// beside it (whatever the current directory). Throws Error when the folder
// cannot be held or lies on another machine.
void InitializeWizardUnit();
void FinalizeWizardUnit();

// The wizard window: a skinned, fixed-size window whose client area is
// 631 x 338, with four pages of which only the active one shows.
class TfrmIntMain : public qor::ui::BaseWindow {
 public:
  static constexpr int kClientWidth = 631;
  static constexpr int kClientHeight = 338;
  // Timer1's id among the window's timers: its ticks are WM_TIMER messages
  // with this id.
  static constexpr UINT_PTR kTimer1Id = 1;

  TfrmIntMain();
  ~TfrmIntMain() override;

  void Show();
  // Closes the main window: the application ends when control returns to its
  // message loop.
  void Close();

  // Navigation.
  void StepNext();

  // The unattended front end (/S): the window is never shown; the folder is
  // the one the options name or the default one, and the installation runs
  // as after "同意并安装". Every dialog of the failure roads is left out: the
  // road ends the run with its exit code (ExitCode) and its log lines.
  void InstallUnattended(const qor::CommandLineOptions& options);
  // The outcome of an unattended run (qor::ExitCode); kStartFailed until one
  // is known.
  int ExitCode() const { return FExitCode; }

  // The install log beside the executable.
  void ShowLogMsg(const std::wstring& Msg);

  // Download supervision.
  void DownloadTepSetupZip();
  static std::wstring GetUrlFileName(const std::wstring& url);
  // The size of the held package file; -1 without one.
  static std::int64_t GetOneFileSize(HANDLE aFile);
  void DoWM_DownProgres(LPARAM percent);
  void DoWM_DownEnded();
  void DoWM_DownError(LPARAM code);
  // One log line per try of a download that broke off: where the file
  // continues, or that it starts over.
  void DoWM_DownResumed(WPARAM tryNumber, LPARAM kind);
  // The failure road of the download and install stages: log line, dialog
  // (caption "确认", information, OK), close the window, end the application.
  // exitCode (qor::ExitCode) is the outcome of an unattended run, which
  // shows no dialog.
  void FailAndClose(int exitCode, const std::wstring& logLine, const std::wstring& dialogText);
  // Holds the installation folder under the folder text, made the
  // administrators' own (SecureInstallFolder), a wait for a held file logged.
  // Throws qor::win::Error.
  void HoldInstallFolder(const std::wstring& folderText);

  // The install procedure (ClientInstallation) on the package and the folder
  // text; true when it ran whole, false after the failure road.
  bool UnZipAndSetupTepFiles(const std::wstring& aDownZipFile, const std::wstring& aSetupDir);

  // The components, in the order the layout declares them.
  qor::ui::PageControl WizardControlPage;
  qor::ui::TabSheet cxTabSheet1;
  qor::ui::TabSheet cxTabSheet2;
  qor::ui::TabSheet cxTabSheet3;
  qor::ui::Picture Image1;
  qor::ui::Panel cxGroupBox1;
  qor::ui::Label Label1;
  qor::ui::LabelButton Label2;
  qor::ui::LabelButton Label3;
  qor::ui::Label Label4;
  qor::ui::LabelButton btnNext;
  qor::ui::LabelButton btnClose;
  qor::ui::FlatEdit edSetFileDir;
  qor::ui::SkinFrame bsBusinessSkinForm1{{qor::ui::kCaptionMinimize | qor::ui::kCaptionClose}};
  qor::ui::LabelButton btnSelectDir;
  qor::ui::DirectoryDialog sDirectoryDialog;
  qor::ui::ProgressBar ProgressBar1;
  qor::ui::ImageCollection cxImageCollection1;
  qor::ui::TabSheet cxTabSheet4;
  qor::ui::ImageSlider dxImageSlider1;
  qor::ui::Label lblCheckVerInfo;
  qor::ui::Label cxLabel1;
  qor::ui::ActivityIndicator dxActivityIndicator1;
  qor::ui::ImageSlider dxImageSlider2;
  qor::ui::ImageSlider dxImageSlider3;
  qor::ui::Label cxLabel2;
  qor::ui::LabelButton btnRuning;
  qor::ui::ImageCollection cxImageCollection2;
  qor::ui::Timer Timer1{kTimer1Id, 5000};
  qor::ui::Label cxLabel3;
  qor::ui::Label cxLabel4;
  qor::ui::Label cxLabel5;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The layout: every component's position, size, text, colour and font.
  void CreateComponents();
  void CreatePage0();
  void CreatePage1();
  void CreatePage2();
  void CreatePage3();
  void BindEvents();
  // Keyboard focus to the first control of the active page.
  void FocusActivePage();

  void FormCreate();
  void FormShow();
  void FormDestroy();
  static void CreateParams(CREATESTRUCTW& Params);

  // The drag of the window by its pictures: Image1 and the three sliders
  // share this handler.
  void Image1MouseDown();
  void btnCloseClick();
  void btnSelectDirClick();
  void Label2Click();
  void Label3Click();
  void btnNextClick();
  void Timer1Timer();
  void btnRuningClick();
  void StartClient(const std::wstring& client);
  // A running client found after the download: closed when the merchant
  // agrees or the unattended options allow it; false when the installation
  // stops here.
  bool CloseRunningClient();
  // The failure road's exit code for the exception being handled by
  // UnZipAndSetupTepFiles.
  static int InstallationFailureExitCode() noexcept;

  HWND lastFocus_ = nullptr;

  // The working folders made the installer's own before the download, unless
  // start-up did and holds them still (WorkingFolders.h).
  void MakeWorkingFoldersOurs();

  // The unattended run's options; null on the wizard's own road.
  const qor::CommandLineOptions* FUnattended = nullptr;
  int FExitCode = qor::ExitCode::kStartFailed;

  std::unique_ptr<TDownThread> FDownThread;
  std::wstring FDownFileName;
  // The installation folder (its "UxQor"), made the installer's own before the
  // download and held from then on, so that nobody can rename it away; one
  // that it created goes again at the end if nothing was installed into it.
  qor::win::OpenedFolder FInstallFolder;
  // The package, held against writers from its size check until the install
  // procedure takes it: what was checked is what gets unpacked.
  qor::win::unique_hfile FPackageFile;
  int FPicIndex = 0;
};

extern TfrmIntMain* frmIntMain;
