// The wizard's page flow and the handlers of its buttons, links and timer.
#include "installer/ClientStart.h"
#include "installer/InstallFolder.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ufrmRegIClnnfo.h"
#include "installer/ufrmRegInfo.h"
#include "installer/ui/MessageDialog.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"

namespace {

constexpr WPARAM kSysCommandDragMove = 0xF012;  // SC_MOVE | HTCAPTION
// Shown when the installed client cannot be started from the chosen folder.
constexpr wchar_t kStartFromDesktopText[] = L"无法启动Zomo营养餐，请从桌面上的“Zomo营养餐”图标启动。";

}  // namespace

// Forwards only; no bound check: the flow calls it three times at most.
void TfrmIntMain::StepNext() {
  WizardControlPage.SetActivePageIndex(WizardControlPage.ActivePageIndex() + 1);
  FocusActivePage();
}

void TfrmIntMain::FocusActivePage() {
  const int index = WizardControlPage.ActivePageIndex();
  // Focus is left alone when no page is active or when another window is active, so the wizard
  // takes no focus from it.
  if (index < 0 || ::GetActiveWindow() != Handle()) return;
  HWND page = WizardControlPage.Pages(index).Handle();
  // With no starting control, GetNextDlgTabItem returns the first tab stop. The IsChild test keeps
  // focus off any control outside the page.
  if (HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE); first && ::IsChild(page, first)) ::SetFocus(first);
}

void TfrmIntMain::FormCreate() {
  // Only the program changes pages: no tab is ever shown.
  for (int i = 0; i < WizardControlPage.PageCount(); ++i) WizardControlPage.Pages(i).SetTabVisible(false);
  WizardControlPage.SetActivePageIndex(0);
}

void TfrmIntMain::FormShow() { edSetFileDir.SetText(qor::installer::DefaultProgramsFolder()); }

void TfrmIntMain::CreateParams(CREATESTRUCTW& Params) { Params.hwndParent = ::GetDesktopWindow(); }

void TfrmIntMain::FormDestroy() {
  // The client module disconnects before the pipeline is reset.
  if (dmClient) dmClient->Disconnect();
  // The worker stops, and an installation folder made for nothing goes.
  FPipeline.reset();
}

// The mouse capture taken by the press is released first, so the system's move loop can take the
// mouse and drag the window.
void TfrmIntMain::Image1MouseDown() {
  ::ReleaseCapture();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, kSysCommandDragMove, 0);
}

void TfrmIntMain::btnCloseClick() { Close(); }

void TfrmIntMain::btnSelectDirClick() {
  // The edit changes only when the dialog reports a choice; otherwise the folder stays as it was.
  if (sDirectoryDialog.Execute()) edSetFileDir.SetText(sDirectoryDialog.Directory());
}

void TfrmIntMain::Label2Click() { showRegClnInfo(); }

void TfrmIntMain::Label3Click() { showRegInfo(); }

// The order is: log, show page 1, restart the slideshow at picture 0, start the timer, then start
// the download.
void TfrmIntMain::btnNextClick() {
  ShowLogMsg(L"开始下载文件");
  StepNext();
  FPicIndex = 0;
  Timer1.SetEnabled(true);
  DownloadTepSetupZip();
}

// Every 5000 ms tick shows the next picture on the slider of the active page; pages 0 and 3 are
// ignored. The index runs 0, 1, 2 and then wraps to 0.
void TfrmIntMain::Timer1Timer() {
  qor::ui::ImageSlider* slider = nullptr;
  switch (WizardControlPage.ActivePageIndex()) {
    case 1:
      slider = &dxImageSlider1;
      break;
    case 2:
      slider = &dxImageSlider3;
      break;
    default:
      return;
  }
  if (FPicIndex > 2) return;
  slider->GoToImage(FPicIndex);
  ++FPicIndex;
  if (FPicIndex > 2) FPicIndex = 0;
  qor::win::ProcessMessages();
}

// The wizard closes either way. A failed start first shows a dialog that points the user to the
// desktop icon.
void TfrmIntMain::btnRuningClick() {
  if (!qor::installer::StartInstalledClient(edSetFileDir.Text(),
                                            [this](const std::wstring& line) { ShowLogMsg(line); }))
    qor::ui::TbsSkinMessage().MessageDlg2(kStartFromDesktopText, L"确认", qor::ui::TMsgDlgType::mtInformation,
                                          qor::ui::mbOK, -1);
  Close();
}
