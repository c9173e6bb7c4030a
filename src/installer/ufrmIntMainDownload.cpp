// Download supervision of the wizard window.
#include "installer/Application.h"
#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"

// The failure road of the download and install stages, always in this order.
void TfrmIntMain::FailAndClose(const std::wstring& logLine, const std::wstring& dialogText) {
  ShowLogMsg(logLine);
  dmClient->msgDlg.MessageDlg2(dialogText, L"确认", qor::ui::TMsgDlgType::mtInformation, qor::ui::mbOK, -1);
  Close();
  Application.Terminate();
}
