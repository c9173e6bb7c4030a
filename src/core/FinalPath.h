#pragma once

#include <string>
#include <string_view>

namespace qor {

// The path the system answers for an open file or folder (its final path,
// every link resolved) in the plain form other paths are built on: "\\?\C:\x"
// becomes "C:\x", "\\?\UNC\server\share\x" becomes "\\server\share\x";
// anything else is returned as it is.
std::wstring PlainFinalPath(std::wstring_view finalPath);

// Whether a folder at the plain path lies on another machine: a share (UNC
// path) or a volume the system reports as a remote device (a mapped drive,
// whose letter does not show it). Whoever owns the server decides what its
// names reach, and no hold on this machine binds it.
bool IsRemoteFolder(std::wstring_view plainPath, bool remoteDevice);

}  // namespace qor
