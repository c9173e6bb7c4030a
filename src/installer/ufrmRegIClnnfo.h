#pragma once

#include "installer/ui/NoticeDialog.h"

// The store-opening notice, opened by the link "《营养餐开店说明》" of the wizard.
class TfrmRegIClnnfo : public qor::ui::NoticeDialog {
 public:
  TfrmRegIClnnfo();
};

// Creates the notice, shows it modally, frees it and returns its modal result.
int showRegClnInfo();
