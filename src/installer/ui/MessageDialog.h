#pragma once

#include <string>

#include "installer/win/QorWindows.h"

namespace qor::ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A set of dialog buttons.
enum TMsgDlgBtn : unsigned { mbOK = 1u << 0, mbCancel = 1u << 1 };
using TMsgDlgButtons = unsigned;

// Modal results.
constexpr int mrOk = IDOK;          // 1
constexpr int mrCancel = IDCANCEL;  // 2

// The skinned message dialog of the settings module.
class TbsSkinMessage {
 public:
  // Shows a modal dialog owned by the active window (disabled meanwhile);
  // the message pump keeps running. Answers the modal result.
  int MessageDlg2(const std::wstring& Msg, const std::wstring& ACaption, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  int HelpCtx);
};

}  // namespace qor::ui
