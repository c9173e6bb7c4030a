/*
 * Adds and removes Windows Firewall authorized-application entries through late-bound automation
 * objects, and ties one such entry to an object's lifetime. The two free functions each fetch the
 * current profile's collection afresh and let failures raise. RunFirewallException adds its entry
 * when built and removes it when destroyed, swallowing every failure. A process-wide
 * FirewallForTesting takes the place of either call whenever its matching member is non-empty.
 */
#include "installer/FirewallTools.h"

#include "installer/win/Automation.h"

using qor::win::AutomationObject;
using qor::win::Variant;

namespace {
constexpr wchar_t FW_MGR_CLASS_NAME[] = L"HNetCfg.FwMgr";
constexpr wchar_t FW_AUTHORIZEDAPPLICATION_CLASS_NAME[] = L"HNetCfg.FwAuthorizedApplication";
constexpr long NET_FW_SCOPE_ALL = 0;
constexpr long NET_FW_IP_VERSION_ANY = 2;

// A function-local static that exists on first use, shared by the constructor, the destructor and
// SetFirewallForTesting.
FirewallForTesting& TestFirewall() {
  static FirewallForTesting firewall;
  return firewall;
}

// The authorized applications of the current profile.
AutomationObject AuthorizedApplications() {
  const AutomationObject manager = AutomationObject::Create(FW_MGR_CLASS_NAME);
  return manager.GetDispatch(L"LocalPolicy").GetDispatch(L"CurrentProfile").GetDispatch(L"AuthorizedApplications");
}

}  // namespace

void AddToWinFirewall(const std::wstring& ApplicationFilename, const std::wstring& NameOnExeptionlist, bool Enabled) {
  // Each object is a scoped reference: all are released on every path.
  const AutomationObject applications = AuthorizedApplications();
  const AutomationObject application = AutomationObject::Create(FW_AUTHORIZEDAPPLICATION_CLASS_NAME);
  application.Put(L"ProcessImageFileName", Variant(ApplicationFilename));
  application.Put(L"Name", Variant(NameOnExeptionlist));
  application.Put(L"Scope", Variant(NET_FW_SCOPE_ALL));
  application.Put(L"IpVersion", Variant(NET_FW_IP_VERSION_ANY));
  application.Put(L"Enabled", Variant::Bool(Enabled));
  // The entry reaches Add as a Variant wrapping its dispatch pointer, only after every property
  // above is set.
  const Variant record(application.get());
  applications.Call(L"Add", {&record});
}

void RemoveFromWinFirewall(const std::wstring& ApplicationFilename) {
  const Variant image(ApplicationFilename);
  AuthorizedApplications().Call(L"Remove", {&image});
}

RunFirewallException::RunFirewallException(std::wstring applicationFilename,
                                           const std::wstring& nameOnExceptionList) noexcept
    : application_(std::move(applicationFilename)) {
  try {
    // Each member is checked on its own, so a test can replace add while remove still reaches the
    // real firewall.
    if (TestFirewall().add)
      TestFirewall().add(application_, nameOnExceptionList);
    else
      AddToWinFirewall(application_, nameOnExceptionList, true);
  } catch (...) {
    // A convenience: its absence keeps nobody from installing.
  }
}

RunFirewallException::~RunFirewallException() {
  try {
    if (TestFirewall().remove)
      TestFirewall().remove(application_);
    else
      RemoveFromWinFirewall(application_);
  } catch (...) {
    // Nothing to add to an end that is under way.
  }
}

void SetFirewallForTesting(FirewallForTesting firewall) { TestFirewall() = std::move(firewall); }
