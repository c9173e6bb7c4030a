#pragma once

#include "installer/ui/NoticeDialog.h"

// The privacy notice, opened by the link "《营养擦隐私保护说明》" of the wizard.
class TfrmRegInfo : public qor::ui::NoticeDialog {
 public:
  TfrmRegInfo();
};

// Creates the notice, shows it modally, frees it and returns its modal result.
int showRegInfo();
