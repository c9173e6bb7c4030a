#include "installer/FirewallTools.h"

#include <gtest/gtest.h>

#include "ShellLinkSupport.h"
#include "installer/win/Error.h"

namespace {

// Wine's firewall objects accept every step of the call without storing the
// record: the late-bound path down to "Add" is what can be checked here.
TEST(AddToWinFirewall, WalksTheWholeCallPathForBothStates) {
  qor::test::ComApartment com;
  EXPECT_NO_THROW(AddToWinFirewall(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装", true));
  EXPECT_NO_THROW(AddToWinFirewall(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装", false));
}

// Without COM on the thread the manager cannot be created: the failure comes
// out as an Error carrying the system's code, not as a crash or a silent return.
TEST(AddToWinFirewall, RaisesWhenTheManagerCannotBeCreated) {
  try {
    AddToWinFirewall(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装", true);
    FAIL() << "no exception";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), static_cast<long>(CO_E_NOTINITIALIZED)) << e.what();
    EXPECT_NE(e.Message().find(L"HNetCfg.FwMgr"), std::wstring::npos);
  }
}

}  // namespace
