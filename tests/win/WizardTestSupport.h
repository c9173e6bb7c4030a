#pragma once

#include <functional>
#include <memory>
#include <string>

#include "installer/udmClient.h"
#include "installer/ufrmIntMain.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"
#include "lib/win/PumpWait.h"

namespace qor::test {

// Today's install log beside the running executable, where the wizard writes.
std::wstring TodaysLogFile();

// A settings module that never connects (empty settings unless given, so no
// release key), with logging on as start-up leaves it: the installer's
// dmClient while the object lives.
class LoggingSettingsModule {
 public:
  explicit LoggingSettingsModule(qor::installer::ConnectionSettings settings = {});
  ~LoggingSettingsModule();
  LoggingSettingsModule(const LoggingSettingsModule&) = delete;
  LoggingSettingsModule& operator=(const LoggingSettingsModule&) = delete;
  TdmClient& Client() { return client_; }

 private:
  TdmClient client_;
};

// A wizard window for one test: created, shown with what showing queued
// handled, and destroyed again; the quit request its Close() posts is drained
// so the next test starts clean.
class WizardWindow {
 public:
  WizardWindow();
  ~WizardWindow();
  TfrmIntMain& operator*() const { return *form_; }
  TfrmIntMain* operator->() const { return form_.get(); }
  HWND Child(const std::wstring& name) const;

 private:
  std::unique_ptr<TfrmIntMain> form_;
};

}  // namespace qor::test
