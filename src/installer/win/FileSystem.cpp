/*
 * Answers existence questions from GetFileAttributesW alone, and creates chains of folders
 * recursively, parents first.
 */
#include "installer/win/FileSystem.h"

#include "installer/win/QorWindows.h"

namespace qor::win {

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ForceDirectories(const std::wstring& folder) {
  if (folder.size() <= 3) return;
  std::wstring path = folder;
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  if (DirectoryExists(path)) return;
  const auto cut = path.rfind(L'\\');
  if (cut != std::wstring::npos) ForceDirectories(path.substr(0, cut + 1));
  ::CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace qor::win
