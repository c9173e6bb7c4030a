#include "installer/FirewallTools.h"

#include "installer/win/Automation.h"

using qor::win::AutomationObject;
using qor::win::Variant;

namespace {
constexpr wchar_t FW_MGR_CLASS_NAME[] = L"HNetCfg.FwMgr";
constexpr wchar_t FW_AUTHORIZEDAPPLICATION_CLASS_NAME[] = L"HNetCfg.FwAuthorizedApplication";
constexpr long NET_FW_SCOPE_ALL = 0;
constexpr long NET_FW_IP_VERSION_ANY = 2;
}  // namespace

void AddToWinFirewall(const std::wstring& ApplicationFilename, const std::wstring& NameOnExeptionlist, bool Enabled) {
  // Each object is a scoped reference: all are released on every path.
  const AutomationObject manager = AutomationObject::Create(FW_MGR_CLASS_NAME);
  const AutomationObject profile = manager.GetDispatch(L"LocalPolicy").GetDispatch(L"CurrentProfile");
  const AutomationObject application = AutomationObject::Create(FW_AUTHORIZEDAPPLICATION_CLASS_NAME);
  application.Put(L"ProcessImageFileName", Variant(ApplicationFilename));
  application.Put(L"Name", Variant(NameOnExeptionlist));
  application.Put(L"Scope", Variant(NET_FW_SCOPE_ALL));
  application.Put(L"IpVersion", Variant(NET_FW_IP_VERSION_ANY));
  application.Put(L"Enabled", Variant::Bool(Enabled));
  const Variant record(application.get());
  profile.GetDispatch(L"AuthorizedApplications").Call(L"Add", {&record});
}
