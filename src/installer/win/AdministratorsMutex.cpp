#include "installer/win/AdministratorsMutex.h"

#include <sddl.h>

#include "installer/win/Error.h"

namespace qor::win {
namespace {

constexpr wchar_t kNamespace[] = L"QorInt";
// The namespace and the mutex: Administrators and SYSTEM only.
constexpr wchar_t kAdministratorsOnly[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

}  // namespace

AdministratorsMutex::AdministratorsMutex(const std::wstring& name) {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size))
    ThrowLastError(L"无法生成管理员组的标识");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnly, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    ThrowLastError(L"无法生成互斥对象的访问权限");
  const unique_hlocal heldDescriptor(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // Cleared first: a system without private namespaces answers null without
  // setting a cause of its own.
  ::SetLastError(ERROR_SUCCESS);
  boundary_.reset(::CreateBoundaryDescriptorW(kNamespace, 0));
  if (!boundary_) {
    const DWORD code = ::GetLastError();
    // Every Windows this runs on has private namespaces and fails here only
    // for want of memory. Wine, which runs the test rig, answers null
    // without a cause: there the mutex takes a global name.
    if (code != ERROR_SUCCESS && code != ERROR_CALL_NOT_IMPLEMENTED) ThrowWin32(L"无法创建私有命名空间的边界", code);
    const std::wstring globalName = L"Global\\" + std::wstring(kNamespace) + L"." + name;
    mutex_.reset(::CreateMutexW(&attributes, FALSE, globalName.c_str()));
    if (!mutex_) ThrowLastError(L"无法创建互斥对象 " + globalName);
    return;
  }
  HANDLE boundary = boundary_.get();
  if (!::AddSIDToBoundaryDescriptor(&boundary, administrators)) ThrowLastError(L"无法创建私有命名空间的边界");
  boundary_.release();
  boundary_.reset(boundary);

  // Another installer may have made it first: then it is opened, which the
  // same boundary allows only to administrators too.
  namespace_.reset(::CreatePrivateNamespaceW(&attributes, boundary_.get(), kNamespace));
  if (!namespace_) {
    if (::GetLastError() != ERROR_ALREADY_EXISTS) ThrowLastError(L"无法创建私有命名空间 " + std::wstring(kNamespace));
    namespace_.reset(::OpenPrivateNamespaceW(boundary_.get(), kNamespace));
    if (!namespace_) ThrowLastError(L"无法打开私有命名空间 " + std::wstring(kNamespace));
  }
  const std::wstring fullName = std::wstring(kNamespace) + L"\\" + name;
  mutex_.reset(::CreateMutexW(&attributes, FALSE, fullName.c_str()));
  if (!mutex_) ThrowLastError(L"无法创建互斥对象 " + fullName);
}

}  // namespace qor::win
