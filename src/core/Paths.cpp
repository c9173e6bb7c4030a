/*
 * Derives the program's folder and the two working folders under it; the working folders are
 * appended to a folder that already ends with "\".
 */
#include "core/Paths.h"

namespace qor {

std::wstring FolderOf(std::wstring_view exePath) {
  const auto cut = exePath.rfind(L'\\');
  return cut == std::wstring_view::npos ? std::wstring() : std::wstring(exePath.substr(0, cut + 1));
}

std::wstring DownloadFolder(std::wstring_view exeFolder) { return std::wstring(exeFolder) + L"tempUpdate\\"; }

std::wstring ExtractFolder(std::wstring_view exeFolder) { return std::wstring(exeFolder) + L"tempUpdate\\1\\"; }

}  // namespace qor
