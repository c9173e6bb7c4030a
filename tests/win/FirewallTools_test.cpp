#include "installer/FirewallTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(RemoveFromWinFirewall, WalksTheWholeCallPath) {
  qor::test::ComApartment com;
  EXPECT_NO_THROW(RemoveFromWinFirewall(L"C:\\Tools\\QorInt.exe"));
}

// The calls a run makes to the firewall, in order.
class RecordedFirewall {
 public:
  RecordedFirewall() {
    SetFirewallForTesting({[this](const std::wstring& application, const std::wstring& name) {
                             calls_.push_back(L"add " + application + L" " + name);
                           },
                           [this](const std::wstring& application) { calls_.push_back(L"remove " + application); }});
  }
  ~RecordedFirewall() { SetFirewallForTesting({}); }
  RecordedFirewall(const RecordedFirewall&) = delete;
  RecordedFirewall& operator=(const RecordedFirewall&) = delete;
  const std::vector<std::wstring>& Calls() const { return calls_; }

 private:
  std::vector<std::wstring> calls_;
};

// The exception lives as long as the run, whether the run ends normally or
// a failure leaves it; one whose adding failed is removed all the same.
TEST(RunFirewallException, IsRemovedWhenTheRunEndsOnEveryRoad) {
  const std::vector<std::wstring> wholeRun = {L"add C:\\Tools\\QorInt.exe Zomo营养餐PC版安装",
                                              L"remove C:\\Tools\\QorInt.exe"};
  {
    RecordedFirewall firewall;
    {
      const RunFirewallException exception(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装");
      EXPECT_EQ(firewall.Calls().size(), 1u) << "added at once";
    }
    EXPECT_EQ(firewall.Calls(), wholeRun) << "a normal end";
  }
  {
    RecordedFirewall firewall;
    try {
      const RunFirewallException exception(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装");
      throw qor::win::Error(L"安装失败", ERROR_GEN_FAILURE);
    } catch (const qor::win::Error&) {
      EXPECT_EQ(firewall.Calls(), wholeRun) << "removed before the failure is handled";
    }
  }
  {
    std::vector<std::wstring> removed;
    SetFirewallForTesting({[](const std::wstring&, const std::wstring&) { throw qor::win::Error(L"no service", 1); },
                           [&](const std::wstring& application) { removed.push_back(application); }});
    { const RunFirewallException exception(L"C:\\Tools\\QorInt.exe", L"Zomo营养餐PC版安装"); }
    SetFirewallForTesting({});
    EXPECT_EQ(removed, std::vector<std::wstring>{L"C:\\Tools\\QorInt.exe"});
  }
}

}  // namespace
