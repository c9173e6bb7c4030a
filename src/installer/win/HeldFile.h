#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::win {

// Opens a file for reading and holds it: while the handle is open, others
// may read the file but nobody can write, truncate, rename or delete it, so
// every check made through the handle stays true for every later read
// through it. A link there is not followed. Empty on failure, with
// GetLastError set (ERROR_SHARING_VIOLATION while someone still writes it).
unique_hfile OpenFileHeld(const std::wstring& path);

// The size of an open file; -1 when it cannot be read.
std::int64_t FileSizeOf(HANDLE file);

// The SHA-256 of an open file's whole contents, read from its start, as 64
// lowercase hex digits. Calls betweenBlocks after each block read, so a UI
// thread can keep its window alive. Throws Error with the read's code.
std::wstring Sha256OfFile(HANDLE file, const std::function<void()>& betweenBlocks);

}  // namespace qor::win
