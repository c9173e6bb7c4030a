#pragma once

#include <string>

// Shell shortcuts, as the install procedure makes them. COM must be
// initialised on the calling thread.

// Writes the shortcut Lnk + ".lnk" to the program Exe into the desktop (ID 0,
// or ID -1 with an empty Dir), into the special folder ID itself when Dir is
// empty, or into its sub-folder Dir, created when missing; an empty Lnk takes the name of Exe without
// its extension. True exactly when the link file was saved; False when Exe
// does not exist. Raises when the shell link object is unavailable.
bool CreateShortcut(const std::wstring& Exe, const std::wstring& Lnk, const std::wstring& Dir, int ID);

// Writes the shortcut Lnk + ".lnk" to the program Exe straight into Folder,
// a folder its user may fill with links of his own, for an elevated caller:
// a Folder that is a link or junction is refused, and whatever has the
// shortcut's name (a link, a second name of another file) is removed as
// itself before a new file is created there through the folder's handle.
// ownedByUser: the folder must belong to the account this process runs as
// (a desktop named in that account's own registry could name any folder,
// one only administrators may write among them). True when saved; false
// when Exe does not exist. Throws Error with the reason and the Windows code.
bool CreateShortcutNoFollow(const std::wstring& Exe, const std::wstring& Lnk, const std::wstring& Folder,
                            bool ownedByUser = false);

// The desktop folder of the account this process runs as, from the known
// folders; empty when it has none.
std::wstring UserDesktopFolder();

// The file-system path of the special folder FID (a CSIDL), as the shell gives it.
std::wstring GetPath(int FID);
