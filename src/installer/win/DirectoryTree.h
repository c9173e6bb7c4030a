#pragma once

#include <string>
#include <vector>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// Opens a file or folder itself, never what a link or junction there points
// to. Others may read and write it meanwhile, but not rename or delete it,
// so the path keeps naming this very entry while the handle is open. Empty
// on failure, with GetLastError set.
unique_hfile OpenEntryNoFollow(const std::wstring& path, DWORD access);

// Appends the names directly inside an open folder (opened with
// FILE_LIST_DIRECTORY), "." and ".." left out, read through its handle so
// that nothing is looked up by path. Answers ERROR_SUCCESS or the failure's
// code.
DWORD ListFolderEntries(HANDLE folder, std::vector<std::wstring>& names);

// True when the open entry is a link or junction (any reparse point).
bool IsReparsePoint(HANDLE entry);

// Deletes a folder and everything below it, the folder given included. Each
// entry is opened without following links, checked and deleted through that
// one handle: a link or junction, at the top or anywhere below, is removed
// as a link and its target left alone. Read-only entries are cleared first,
// unless the file has other links (the attribute is the file's, not the
// name's); what cannot be removed (a file in use, such a read-only link)
// stays. Answers ERROR_SUCCESS when
// nothing is left, else the first failure's code; a missing folder is no
// failure.
DWORD DeleteDirectoryTree(const std::wstring& folder);

// The same for the entry name directly inside the open folder parent, looked
// up through that handle.
DWORD DeleteDirectoryTreeIn(HANDLE parent, const std::wstring& name);

// The same for a folder that the caller holds open, with at least DELETE,
// FILE_LIST_DIRECTORY and FILE_READ_ATTRIBUTES: the folder itself is reached
// through the handle, never looked up by path again, and goes when the handle
// is closed. Its contents are opened through the held folder, which nobody
// can rename or replace meanwhile.
DWORD DeleteHeldDirectoryTree(HANDLE folder);

}  // namespace qor::win
