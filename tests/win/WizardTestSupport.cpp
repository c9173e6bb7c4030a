/*
 * Sets up the installer's global state for one wizard test and takes it down again: each
 * constructor installs its object in the global the installer reads (dmClient, frmIntMain), and
 * each destructor clears that global before the object goes, so the global never points at a
 * destroyed object.
 */
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <utility>

#include "installer/InstallLog.h"
#include "lib/win/WindowSearch.h"

namespace qor::test {

namespace {

// Showing the window queues its paint and activation, handled within this.
constexpr std::chrono::seconds kShowLimit{5};

}  // namespace

std::wstring TodaysLogFile() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t date[16];
  ::swprintf(date, 16, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return ExeFolder() + L"InfoLog\\Inst" + date + L".log";
}

LoggingSettingsModule::LoggingSettingsModule(qor::installer::ConnectionSettings settings)
    : client_(std::move(settings)) {
  qor::installer::SetInstallLogging(true);
  dmClient = &client_;
}

LoggingSettingsModule::~LoggingSettingsModule() {
  dmClient = nullptr;
  qor::installer::SetInstallLogging(false);
}

WizardWindow::WizardWindow() : form_(std::make_unique<TfrmIntMain>()) {
  frmIntMain = form_.get();
  form_->Show();
  EXPECT_TRUE(PumpUntilIdle(kShowLimit)) << "the wizard window was still busy after it was shown";
}

WizardWindow::~WizardWindow() {
  // The global is cleared before the form it points to is destroyed.
  frmIntMain = nullptr;
  form_.reset();
  // Every message still queued for this thread is removed without being handled; after that, the
  // quit request is reset.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  qor::win::ResetQuitRequested();
}

HWND WizardWindow::Child(const std::wstring& name) const { return FindNamed(form_->Handle(), name); }

}  // namespace qor::test
