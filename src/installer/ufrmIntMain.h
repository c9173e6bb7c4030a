#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "installer/InstallPipeline.h"
#include "installer/RunFolders.h"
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

// The wizard window: a skinned, fixed-size window whose client area is
// 631 x 338, with four pages of which only the active one shows.
class TfrmIntMain : public qor::ui::BaseWindow, private qor::installer::InstallHost {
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

  // The install log beside the executable.
  void ShowLogMsg(const std::wstring& Msg);

  // Download supervision and the install procedure: forwards to the
  // installation (InstallPipeline), which reports back through the host
  // calls below.
  void DownloadTepSetupZip();
  static std::wstring GetUrlFileName(const std::wstring& url);
  // The size of the held package file; -1 without one.
  static std::int64_t GetOneFileSize(HANDLE aFile);
  // The bar and the label of page 1.
  void DoWM_DownProgres(LPARAM percent);
  void DoWM_DownEnded();
  void DoWM_DownError(LPARAM code);
  void DoWM_DownResumed(WPARAM tryNumber, LPARAM kind);
  // True when it ran whole, false after the failure road.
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

  // The installation's host: the log, the bar, the dialogs and the pages.
  void Log(const std::wstring& line) override { ShowLogMsg(line); }
  void DownloadProgress(int percent) override { DoWM_DownProgres(percent); }
  bool ConfirmCloseRunningClient() override;
  // Log line, dialog (caption "确认", information, OK), the window closed, the
  // application ended.
  void Fail(int exitCode, const std::wstring& logLine, const std::wstring& dialogText) override;
  void InstallationStarts() override { StepNext(); }
  void FilesInstalled() override { Timer1.SetEnabled(false); }
  void InstallationFinished() override { StepNext(); }
  void Installed() override {}
  // Made on first use, with the settings module of that moment.
  qor::installer::InstallPipeline& Pipeline();

  HWND lastFocus_ = nullptr;

  std::unique_ptr<qor::installer::InstallPipeline> FPipeline;
  int FPicIndex = 0;
};

extern TfrmIntMain* frmIntMain;
