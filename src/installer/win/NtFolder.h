#pragma once

#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// A folder opened, or created and opened, in one step of the file system, the
// way CreateDirectory cannot: there is no moment between the two in which
// someone with rights on the parent could put a folder or link of their own
// in its place. A link or junction is opened as itself, never followed. The
// handle never shares delete: while it is open the folder cannot be renamed
// or deleted, so its path keeps naming it.
struct OpenedFolder {
  unique_hfile handle;
  bool created = false;  // true when this call created it
};

enum class FolderDisposition { kOpen, kCreate, kOpenOrCreate };

// name is a full path when parent is null, else the name of an entry
// directly inside the open folder parent (looked up through that handle, not
// by path). A new folder gets descriptor (null: inherited rights).
// backupIntent asks for access by the backup and restore privileges, which
// the caller must have enabled. share: what others may open it for meanwhile
// (never delete). Throws Error with the step and its Windows code
// (ERROR_ALREADY_EXISTS for kCreate over an existing entry).
OpenedFolder OpenFolderNoFollow(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                                FolderDisposition disposition, PSECURITY_DESCRIPTOR descriptor,
                                bool backupIntent = false, ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE);

// Opens the file name directly inside the open folder parent, or creates it
// when it is missing, looked up through that handle; a link there is opened
// as itself, never followed. Others may only read it meanwhile. Empty on
// failure, with GetLastError set.
unique_hfile OpenOrCreateFileIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access);

// The entry name directly inside the open folder parent, folder or file,
// looked up through that handle and opened as itself (a link or junction is
// not followed). Others may read and write it, but not rename or delete it
// while the handle is open. Empty on failure, with GetLastError set.
// backupIntent as for OpenFolderNoFollow.
unique_hfile OpenEntryNoFollowIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                                 bool backupIntent = false);

// Creates the file name directly inside the open folder parent, looked up
// through that handle; an entry already there (a file, a link) makes it
// fail with ERROR_FILE_EXISTS rather than be opened or followed. Throws
// Error with the system's code.
unique_hfile CreateFileIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access);

// Renames the open entry (opened with DELETE) to name directly inside the
// open folder newParent, never over an existing entry: the new name is
// looked up through that handle, not by path. Throws Error with the system's
// code.
void RenameEntryInto(HANDLE entry, HANDLE newParent, const std::wstring& name);

}  // namespace qor::win
