#pragma once

#include <functional>
#include <optional>
#include <string>

#include "installer/win/NtFolder.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// The folder for programs that the system names for this build (32-bit
// Program Files for the i686 installer, even on a 64-bit Windows; the
// x86-64 build's own otherwise), never the environment's ProgramFiles, which
// whoever starts the installer chooses. Empty when the system names none.
std::wstring DefaultProgramsFolder();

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

// Makes the installation folder (full path of its "UxQor") the installer's
// own before anything is staged into it: created with owner Administrators
// and a protected DACL (Administrators and SYSTEM full control, Users read
// and execute, inherited below), or, when it exists, taken over and given
// that owner and DACL. Refused, before any of that, when the folder above it
// or any folder further up lets others than administrators rename it or
// delete or rename what it contains (UnsafeFolderReason), when its volume
// keeps no access
// rights (FAT) or belongs to another machine, when any folder on the way is a
// link or junction, when it is a link, or when it cannot be taken over. Answers
// the folder held (created: whether this call made it): while the handle is
// open nobody else can rename or delete it. Throws Error with the reason, and
// the Windows code where there is one. An existing folder steps aside whole:
// an entry that another program holds is waited for about two seconds (held
// is told its path first), and one still held puts everything back as it was
// and throws Error with ERROR_SHARING_VIOLATION.
OpenedFolder SecureInstallFolder(const std::wstring& installFolder,
                                 const std::function<void(const std::wstring& path)>& held = nullptr);

// Deletes the held folder if nothing was put in it, as when the installation
// failed before staging into a folder it had created; a folder with contents
// stays. The folder goes when the handle is closed.
void DeleteFolderIfEmpty(HANDLE folder);

}  // namespace qor::win
