#pragma once

#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

namespace detail {
inline void DeleteBoundaryIgnoringResult(HANDLE b) { ::DeleteBoundaryDescriptor(b); }
inline void ClosePrivateNamespaceIgnoringResult(HANDLE n) { ::ClosePrivateNamespace(n, 0); }
}  // namespace detail
using unique_boundary = unique_any<HANDLE, detail::DeleteBoundaryIgnoringResult>;
using unique_namespace = unique_any<HANDLE, detail::ClosePrivateNamespaceIgnoringResult>;

// A mutex in the private namespace "QorInt" whose boundary is the
// Administrators group: only a process that carries that group can create or
// open the namespace, so no ordinary account can take the name first and
// hold it, as it could a "Global\" name. The namespace stays open as long as
// the object. A system without private namespaces (Wine) gets the global
// name "Global\QorInt.<name>" instead. Throws Error with the failing step
// and its Windows code.
class AdministratorsMutex {
 public:
  explicit AdministratorsMutex(const std::wstring& name);
  HANDLE get() const { return mutex_.get(); }

 private:
  unique_boundary boundary_;
  unique_namespace namespace_;
  unique_handle mutex_;
};

}  // namespace qor::win
