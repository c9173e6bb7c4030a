#pragma once

#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// The final path of an open file or folder, every link and junction on the
// way resolved, in plain form ("C:\x", "\\server\share\x"). Throws Error
// with the system's code.
std::wstring FinalPathOf(HANDLE entry);

// Whether the open entry lies on a volume of another machine (a share or a
// mapped drive); false when the system cannot tell.
bool OnRemoteVolume(HANDLE entry);

// A folder held where a path reached it once, and the path the system gives
// for that very folder: names built on the path lead below the held folder,
// whatever the link that was followed to it points at later.
struct HeldFolder {
  unique_hfile handle;
  std::wstring path;  // final path, with a trailing "\"
};

// Opens the folder at path, following links, once, and holds it: nobody can
// rename or delete it while the handle is open (and, on NTFS, no folder
// above it either). A folder on another machine (a share, a mapped drive)
// is refused: its server decides what its names reach. Throws Error with a
// reason for the merchant and the Windows code.
HeldFolder HoldLocalFolder(const std::wstring& path);

}  // namespace qor::win
