#include "installer/ClientReplacement.h"

#include <algorithm>
#include <exception>

#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {

void CopyTree(const std::wstring& from, const std::wstring& to, const HeldFileReport& held) {
  WIN32_FIND_DATAW found;
  const win::unique_hfind search(::FindFirstFileW((from + L"\\*").c_str(), &found));
  if (!search) win::ThrowLastError(L"无法读取文件夹 " + from);
  RetryWhileHeld(L"无法创建文件夹", to, held, [&] { return ::CreateDirectoryW(to.c_str(), nullptr); });
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring source = from + L"\\" + name;
    const std::wstring target = to + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      win::ThrowWin32(L"无法拷贝链接 " + source, ERROR_CANT_ACCESS_FILE);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyTree(source, target, held);
    else
      RetryWhileHeld(L"无法拷贝文件", source, held, [&] { return ::CopyFileW(source.c_str(), target.c_str(), TRUE); });
  } while (::FindNextFileW(search.get(), &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) win::ThrowLastError(L"无法读取文件夹 " + from);
}

ClientReplacement::ClientReplacement(std::wstring setupDir, std::vector<std::wstring> items, DeleteTree deleteTree,
                                     Log log)
    : setupDir_(std::move(setupDir)),
      items_(std::move(items)),
      deleteTree_(std::move(deleteTree)),
      log_(std::move(log)) {}

ClientReplacement::~ClientReplacement() {
  if (!committed_) Undo();
}

void ClientReplacement::ReportHeld(const std::wstring& path) const { log_(L"文件被占用,等待释放:" + path); }

void ClientReplacement::Remove(const std::wstring& path) const {
  if (win::DirectoryExists(path)) {
    deleteTree_(path);
  } else if (win::PathExists(path)) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
  }
}

void ClientReplacement::MoveItem(const std::wstring& from, const std::wstring& to) {
  // No MOVEFILE_REPLACE_EXISTING: the target name was cleared before, and
  // whatever stands there now is not ours to overwrite.
  RetryWhileHeld(
      L"无法移动", from, [this](const std::wstring& path) { ReportHeld(path); },
      [&] { return ::MoveFileExW(from.c_str(), to.c_str(), 0); });
  moves_.push_back({from, to});
}

void ClientReplacement::ClearLeftovers() {
  for (const std::wstring& name : items_) {
    if (!win::PathExists(Path(name)) && win::PathExists(Backup(name))) MoveItem(Backup(name), Path(name));
    for (const std::wstring& leftover : {Backup(name), Staged(name)}) {
      Remove(leftover);
      if (win::PathExists(leftover)) win::ThrowWin32(L"无法删除上次安装留下的 " + leftover, ERROR_DIR_NOT_EMPTY);
    }
  }
  // What ClearLeftovers restored is the installation itself, nothing to undo.
  moves_.clear();
}

void ClientReplacement::Stage(const std::wstring& source, const std::wstring& name) {
  const HeldFileReport held = [this](const std::wstring& path) { ReportHeld(path); };
  const std::wstring staged = Staged(name);
  // Recorded first: a copy that fails half-way is deleted with the rest.
  staged_.push_back(name);
  if (win::DirectoryExists(source))
    CopyTree(source, staged, held);
  else
    RetryWhileHeld(L"无法拷贝文件", source, held, [&] { return ::CopyFileW(source.c_str(), staged.c_str(), TRUE); });
}

void ClientReplacement::Commit() {
  for (const std::wstring& name : items_)
    if (win::PathExists(Path(name))) MoveItem(Path(name), Backup(name));
  for (const std::wstring& name : staged_) MoveItem(Staged(name), Path(name));
  committed_ = true;
}

void ClientReplacement::DeleteBackup() {
  for (const std::wstring& name : items_) Remove(Backup(name));
}

void ClientReplacement::Undo() noexcept {
  // Newest move first: a new item leaves its name before the old one returns.
  for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
    try {
      RetryWhileHeld(L"无法恢复", move->from, {},
                     [&] { return ::MoveFileExW(move->to.c_str(), move->from.c_str(), 0); });
    } catch (const win::Error& e) {
      log_(e.Message());
    } catch (...) {
      log_(L"无法恢复 " + move->from);
    }
  }
  moves_.clear();
  for (const std::wstring& name : staged_) {
    try {
      Remove(Staged(name));
    } catch (...) {
      // A staged copy that stays is deleted by the next installation.
    }
  }
  staged_.clear();
}

}  // namespace qor::installer
