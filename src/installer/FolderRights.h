#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {

// The security descriptor the installer gives its installation folder:
// owner Administrators; protected (nothing inherited from the folder above):
// full control for Administrators and SYSTEM, read and execute for Users,
// passed on to every file and folder below.
constexpr wchar_t kInstallFolderSecurity[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// kInstallFolderSecurity as a self-relative descriptor, freed by its owner.
win::unique_hlocal InstallFolderDescriptor();

// Whether sid is one of those who may change the installation anyway:
// Administrators, SYSTEM, TrustedInstaller, or installingUser when not null.
bool IsAdministratorSid(PSID sid, PSID installingUser);

// The installing account's SID when User Account Control is off (EnableLUA
// 0): then every process of that administrator carries the Administrators
// group, and a folder that it owns is an administrator's. Empty otherwise.
std::vector<BYTE> InstallingUserWithoutUac();

// Why the folder with this security descriptor lets someone other than an
// administrator delete or rename what it contains (full control,
// delete-child, the rights to rewrite its DACL or owner, or being its owner)
// or, belowDriveRoot, rename or delete the folder itself (delete); nullopt
// when only Administrators, SYSTEM and TrustedInstaller can. Every
// allow-type entry is read, whatever its layout; deny entries are not
// weighed: a folder that needs one to be safe is refused.
// installingUser, when not null, is the installing account's own SID and
// counts as an administrator: with User Account Control off, no process of
// that account runs without the Administrators group.
std::optional<std::wstring> UnsafeFolderReason(PSECURITY_DESCRIPTOR descriptor, PSID installingUser,
                                               bool belowDriveRoot);

// Whether the descriptor is the one the installer writes: an administrators'
// owner, and the DACL of kInstallFolderSecurity, protected, entry for entry.
bool IsInstallFolderDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID installingUser);

// The owner and DACL of the open entry (opened with READ_CONTROL); throws
// Error naming path.
win::unique_hlocal SecurityOf(HANDLE entry, const std::wstring& path);

// The owner's SID inside a descriptor that SecurityOf answered; null when it
// has none.
PSID OwnerOf(PSECURITY_DESCRIPTOR descriptor);

// A SID as text ("S-1-5-32-544"); "?" when it cannot be written.
std::wstring SidText(PSID sid);

// Enables privileges for its lifetime and puts the token back as it was.
class EnabledPrivileges {
 public:
  explicit EnabledPrivileges(std::initializer_list<const wchar_t*> names);
  ~EnabledPrivileges();
  EnabledPrivileges(const EnabledPrivileges&) = delete;
  EnabledPrivileges& operator=(const EnabledPrivileges&) = delete;

 private:
  win::unique_handle token_;
  std::vector<BYTE> previous_;
};

}  // namespace qor::installer
