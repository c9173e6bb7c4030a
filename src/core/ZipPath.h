#pragma once

#include <string>
#include <string_view>

namespace qor::zip {

// The relative path under which an entry is extracted: "/" and "\" both
// separate, "." components vanish, ".." climbs one level. Raises
// ZipError(UnsafePath) for a name that could leave the target folder or reach
// something that is not a plain file: absolute or UNC paths, drive letters and
// ":" streams, ".." above the root, device names (CON, NUL, COM1, ...),
// characters Windows refuses in names, components ending in "." or " ".
// An empty result names the target folder itself.
std::wstring SafeRelativePath(std::wstring_view entryName);

}  // namespace qor::zip
