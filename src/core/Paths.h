#pragma once

#include <string>
#include <string_view>

namespace qor {

// The folder of a program path: everything up to and including its last "\".
// Empty when the path has no "\".
std::wstring FolderOf(std::wstring_view exePath);

// The working folders beside the executable; both end with "\".
std::wstring DownloadFolder(std::wstring_view exeFolder);  // "tempUpdate\"
std::wstring ExtractFolder(std::wstring_view exeFolder);   // "tempUpdate\1\"

}  // namespace qor
