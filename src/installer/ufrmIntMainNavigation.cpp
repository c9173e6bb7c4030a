// The wizard's page flow and the handlers of its buttons, links and timer.
#include "core/ClientPath.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/ufrmRegIClnnfo.h"
#include "installer/ufrmRegInfo.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"

#include <shellapi.h>

namespace {

constexpr WPARAM kSysCommandDragMove = 0xF012;  // SC_MOVE | HTCAPTION

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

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

void TfrmIntMain::FormShow() { edSetFileDir.SetText(EnvironmentVariable(L"PROGRAMFILES")); }

void TfrmIntMain::CreateParams(CREATESTRUCTW& Params) { Params.hwndParent = ::GetDesktopWindow(); }

void TfrmIntMain::FormDestroy() {
  if (dmClient) dmClient->Disconnect();
  FDownThread.reset();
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
  // The shell's answer is not examined: a missing client closes the wizard
  // all the same, without a message.
  ::ShellExecuteW(Handle(), L"open", client.c_str(), L"", nullptr, SW_SHOWNORMAL);
  Close();
}
