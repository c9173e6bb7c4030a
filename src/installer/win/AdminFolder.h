#pragma once

#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// Makes the path a folder of the installer's own, for an elevated process
// working beside a file that an unelevated user saved: whatever stands
// there goes (a folder with its contents, a file, a link or junction removed
// as a link), and a new folder is created with owner Administrators and a
// protected DACL that lets only Administrators and SYSTEM in, inherited by
// everything created below it. Answers the new folder opened without delete
// sharing: while that handle is open the folder cannot be renamed away and
// replaced. name is a full path without parent, else the name of an entry
// directly inside the open folder parent, looked up through that handle.
// Throws Error with the failing step and its Windows code.
unique_hfile CreateAdminOnlyFolder(const std::wstring& name, HANDLE parent = nullptr);

}  // namespace qor::win
