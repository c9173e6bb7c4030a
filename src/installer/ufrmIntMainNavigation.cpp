// The wizard's page flow and the handlers of its buttons, links and timer.
#include "core/ClientPath.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ufrmRegIClnnfo.h"
#include "installer/ufrmRegInfo.h"
#include "installer/ui/MessageDialog.h"
#include "installer/win/DesktopShell.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/InstallFolder.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"

namespace {

constexpr WPARAM kSysCommandDragMove = 0xF012;  // SC_MOVE | HTCAPTION
constexpr wchar_t kStartFromDesktopText[] = L"无法启动Zomo营养餐，请从桌面上的“Zomo营养餐”图标启动。";

}  // namespace

// Forwards only; no bound check: the flow calls it three times at most.
void TfrmIntMain::StepNext() {
  WizardControlPage.SetActivePageIndex(WizardControlPage.ActivePageIndex() + 1);
  FocusActivePage();
}

void TfrmIntMain::FocusActivePage() {
  const int index = WizardControlPage.ActivePageIndex();
  if (index < 0 || ::GetActiveWindow() != Handle()) return;
  HWND page = WizardControlPage.Pages(index).Handle();
  if (HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE); first && ::IsChild(page, first)) ::SetFocus(first);
}

void TfrmIntMain::FormCreate() {
  // Only the program changes pages: no tab is ever shown.
  for (int i = 0; i < WizardControlPage.PageCount(); ++i) WizardControlPage.Pages(i).SetTabVisible(false);
  WizardControlPage.SetActivePageIndex(0);
}

void TfrmIntMain::FormShow() { edSetFileDir.SetText(qor::win::DefaultProgramsFolder()); }

void TfrmIntMain::InstallUnattended(const qor::CommandLineOptions& options) {
  FUnattended = &options;
  FExitCode = qor::ExitCode::kStartFailed;
  FormShow();
  if (!options.folder.empty()) edSetFileDir.SetText(options.folder);
  btnNextClick();
}

void TfrmIntMain::CreateParams(CREATESTRUCTW& Params) { Params.hwndParent = ::GetDesktopWindow(); }

void TfrmIntMain::FormDestroy() {
  if (dmClient) dmClient->Disconnect();
  FDownThread.reset();
  if (FInstallFolder.created) qor::win::DeleteFolderIfEmpty(FInstallFolder.handle.get());
  FInstallFolder = {};
}

void TfrmIntMain::Image1MouseDown() {
  ::ReleaseCapture();
  ::SendMessageW(Handle(), WM_SYSCOMMAND, kSysCommandDragMove, 0);
}

void TfrmIntMain::btnCloseClick() { Close(); }

void TfrmIntMain::btnSelectDirClick() {
  if (sDirectoryDialog.Execute()) edSetFileDir.SetText(sDirectoryDialog.Directory());
}

void TfrmIntMain::Label2Click() { showRegClnInfo(); }

void TfrmIntMain::Label3Click() { showRegInfo(); }

void TfrmIntMain::btnNextClick() {
  ShowLogMsg(L"开始下载文件");
  StepNext();
  FPicIndex = 0;
  Timer1.SetEnabled(true);
  DownloadTepSetupZip();
}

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

void TfrmIntMain::btnRuningClick() {
  const std::wstring client = qor::ClientExePath(edSetFileDir.Text());
  // A missing client closes the wizard all the same, without a message (the
  // desktop's shell would show one).
  if (qor::win::FileExists(client)) StartClient(client);
  Close();
}

void TfrmIntMain::StartClient(const std::wstring& client) {
  // The merchant's everyday client runs with his ordinary rights, started by
  // the desktop's shell. Never from this process: it would run as
  // administrator, with every library it loads from the installation.
  const HRESULT outcome = qor::win::OpenThroughDesktopShell(client);
  if (SUCCEEDED(outcome)) return;
  ShowLogMsg(L"无法通过桌面启动客户端,错误代码：" + qor::win::HresultText(outcome) + L",请从桌面启动");
  // Unattended, often as SYSTEM with no one logged on: no desktop, no one to
  // read a message; the log line stays.
  if (FUnattended) return;
  qor::ui::TbsSkinMessage().MessageDlg2(kStartFromDesktopText, L"确认", qor::ui::TMsgDlgType::mtInformation,
                                        qor::ui::mbOK, -1);
}
