#pragma once

#include <string>

namespace qor::win {

// What the path names right now, by its attributes: a link or junction counts
// as what it claims to be (a folder link is a folder). A missing path, or
// one that cannot be read, is neither.
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Anything at all: a file, a folder or a link.
bool PathExists(const std::wstring& path);

// The folder and every missing parent; a trailing "\" does not matter, and a
// drive root ("C:\") is taken as there. The outcome is not examined: later
// steps that need the folder fail in their own ways.
void ForceDirectories(const std::wstring& folder);

}  // namespace qor::win
