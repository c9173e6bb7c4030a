#include "installer/ClientReplacement.h"

#include <algorithm>
#include <exception>

#include "installer/OpenFilesBelow.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {
namespace {

// The marker's name below the installation folder: it exists from before the
// first move of a commit until after its last.
constexpr wchar_t kCommitMarker[] = L"QorInt.committing";
constexpr char kMarkerText[] = "QorInt is replacing the client here; its next start finishes the work.\r\n";
constexpr wchar_t kRecovered[] = L"恢复上次中断的安装:";
// Names of the installer's own, which nobody else uses: recovery deletes
// what it finds under them.
constexpr wchar_t kStagedSuffix[] = L".QorInt-new";
constexpr wchar_t kBackupSuffix[] = L".QorInt-old";
// Held by the one replacement under way on this machine; in the
// administrators' private namespace, where no ordinary account can take it.
constexpr wchar_t kLockName[] = L"ClientReplacement";

std::function<void(int)>& StepHook() {
  static std::function<void(int)> hook;
  return hook;
}

// Opens the file for writing, read-only or not, and hands it to use.
BOOL WithWritableFile(const std::wstring& path, const std::function<BOOL(HANDLE)>& use) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  BOOL done = FALSE;
  {
    const win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    done = file && use(file.get());
  }
  const DWORD error = ::GetLastError();
  if (readOnly) ::SetFileAttributesW(path.c_str(), attributes);
  ::SetLastError(error);
  return done;
}

// A copy's bytes may still sit in the cache when CopyFileW returns: they are
// written to the disk before anything counts on them being there.
void FlushToDisk(const std::wstring& path, const HeldFileReport& held) {
  RetryWhileHeld(L"无法写入磁盘", path, held,
                 [&] { return WithWritableFile(path, [](HANDLE file) { return ::FlushFileBuffers(file); }); });
}

}  // namespace

void SetReplacementStepHookForTesting(std::function<void(int step)> hook) { StepHook() = std::move(hook); }

void CopyTree(const std::wstring& from, const std::wstring& to, const HeldFileReport& held,
              const std::function<void()>& created) {
  WIN32_FIND_DATAW found;
  const win::unique_hfind search(::FindFirstFileW((from + L"\\*").c_str(), &found));
  if (!search) win::ThrowLastError(L"无法读取文件夹 " + from);
  RetryWhileHeld(L"无法创建文件夹", to, held, [&] { return ::CreateDirectoryW(to.c_str(), nullptr); });
  if (created) created();
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring source = from + L"\\" + name;
    const std::wstring target = to + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      win::ThrowWin32(L"无法拷贝链接 " + source, ERROR_CANT_ACCESS_FILE);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyTree(source, target, held, created);
    } else {
      RetryWhileHeld(L"无法拷贝文件", source, held, [&] { return ::CopyFileW(source.c_str(), target.c_str(), TRUE); });
      FlushToDisk(target, held);
      if (created) created();
    }
  } while (::FindNextFileW(search.get(), &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) win::ThrowLastError(L"无法读取文件夹 " + from);
}

ClientReplacement::ClientReplacement(std::wstring setupDir, std::vector<std::wstring> items, DeleteTree deleteTree,
                                     Log log)
    : setupDir_(std::move(setupDir)),
      lock_(kLockName),
      items_(std::move(items)),
      deleteTree_(std::move(deleteTree)),
      log_(std::move(log)) {
  // Nothing stops a second installer from starting: were two replacements
  // under way at once, one would take the other's commit for a crash and
  // undo it. The second one is refused before it touches anything. A lock
  // whose holder died (a crash) is taken over as it is.
  const DWORD waited = ::WaitForSingleObject(lock_.get(), 0);
  if (waited == WAIT_TIMEOUT) win::ThrowWin32(L"另一个安装程序正在替换客户端 " + setupDir_, ERROR_BUSY);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) win::ThrowLastError(L"无法等待互斥对象");
}

ClientReplacement::~ClientReplacement() {
  if (!committed_) Undo();
  ::ReleaseMutex(lock_.get());
}

std::wstring ClientReplacement::Marker() const { return Path(kCommitMarker); }

std::wstring ClientReplacement::Staged(const std::wstring& name) const { return Path(name) + kStagedSuffix; }

std::wstring ClientReplacement::Backup(const std::wstring& name) const { return Path(name) + kBackupSuffix; }

void ClientReplacement::ReportHeld(const std::wstring& path) const { log_(L"文件被占用,等待释放:" + path); }

void ClientReplacement::Step() {
  ++steps_;
  if (StepHook()) StepHook()(steps_);
}

void ClientReplacement::Remove(const std::wstring& path) const {
  if (win::DirectoryExists(path)) {
    deleteTree_(path);
  } else if (win::PathExists(path)) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
  }
}

bool ClientReplacement::RemoveLeftover(const std::wstring& path) const {
  if (!win::PathExists(path)) return false;
  if (win::DirectoryExists(path)) {
    deleteTree_(path);
    if (win::PathExists(path)) win::ThrowWin32(L"无法删除上次安装留下的 " + path, ERROR_DIR_NOT_EMPTY);
  } else {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RetryWhileHeld(
        L"无法删除上次安装留下的", path, [this](const std::wstring& held) { ReportHeld(held); },
        [&] { return ::DeleteFileW(path.c_str()); });
  }
  return true;
}

void ClientReplacement::MoveDurably(const std::wstring& from, const std::wstring& to) const {
  // No MOVEFILE_REPLACE_EXISTING: the target name was cleared before, and
  // whatever stands there now is not ours to overwrite. Written through, so
  // that after a power cut the disk holds the rename or not, never a rename
  // that a later one overtook.
  try {
    RetryWhileHeld(
        L"无法移动", from, [this](const std::wstring& path) { ReportHeld(path); },
        [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
  } catch (const win::Error& e) {
    // NTFS refuses to rename a folder while anything below it is open (a
    // program's file, a window's current directory): the merchant is told
    // which files are open and, where Windows can tell, by whom.
    const bool refused = e.Code() == ERROR_ACCESS_DENIED || e.Code() == ERROR_SHARING_VIOLATION;
    if (!refused || !win::DirectoryExists(from)) throw;
    throw win::Error(e.Message() + OpenFilesText(OpenFilesBelow(from)), e.Code());
  }
}

void ClientReplacement::MoveItem(const std::wstring& from, const std::wstring& to) {
  MoveDurably(from, to);
  moves_.push_back({from, to});
  Step();
}

bool ClientReplacement::LeftoversIn(const std::wstring& setupDir, const std::vector<std::wstring>& items) {
  const std::wstring base = setupDir + L"\\";
  if (win::PathExists(base + kCommitMarker)) return true;
  for (const std::wstring& name : items)
    if (win::PathExists(base + name + kStagedSuffix) || win::PathExists(base + name + kBackupSuffix)) return true;
  return false;
}

void ClientReplacement::ClearLeftovers() {
  const bool commitCutShort = win::PathExists(Marker());
  bool restored = false;
  for (const std::wstring& name : items_) {
    if (!win::PathExists(Backup(name))) continue;
    if (commitCutShort && win::PathExists(Path(name))) {
      // The new item had taken the place of the old one, which was still
      // the whole client: the new one steps aside, to be deleted below.
      RemoveLeftover(Staged(name));
      MoveDurably(Path(name), Staged(name));
    }
    if (!win::PathExists(Path(name))) {
      MoveDurably(Backup(name), Path(name));
      restored = true;
    }
  }
  bool backupDeleted = false;
  bool stagedDeleted = false;
  for (const std::wstring& name : items_) {
    backupDeleted = RemoveLeftover(Backup(name)) || backupDeleted;
    stagedDeleted = RemoveLeftover(Staged(name)) || stagedDeleted;
  }
  // Last: until everything above is done, the next start must still know
  // that a commit was cut short.
  if (commitCutShort) RemoveLeftover(Marker());
  if (restored)
    log_(kRecovered + (L"还原了原来的客户端 " + setupDir_));
  else if (backupDeleted)
    log_(kRecovered + (L"保留了已装好的新客户端,删除了原来客户端的备份 " + setupDir_));
  else if (stagedDeleted || commitCutShort)
    log_(kRecovered + (L"保留了原来的客户端,删除了没有装完的新文件 " + setupDir_));
}

void ClientReplacement::Stage(const std::wstring& source, const std::wstring& name) {
  const HeldFileReport held = [this](const std::wstring& path) { ReportHeld(path); };
  const std::wstring staged = Staged(name);
  // Recorded first: a copy that fails half-way is deleted with the rest.
  staged_.push_back(name);
  if (win::DirectoryExists(source)) {
    CopyTree(source, staged, held, [this] { Step(); });
  } else {
    RetryWhileHeld(L"无法拷贝文件", source, held, [&] { return ::CopyFileW(source.c_str(), staged.c_str(), TRUE); });
    FlushToDisk(staged, held);
    Step();
  }
}

void ClientReplacement::WriteMarker() {
  const win::unique_hfile file(::CreateFileW(Marker().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file) win::ThrowLastError(L"无法创建 " + Marker());
  markerWritten_ = true;
  DWORD written = 0;
  if (!::WriteFile(file.get(), kMarkerText, sizeof kMarkerText - 1, &written, nullptr) ||
      !::FlushFileBuffers(file.get()))
    win::ThrowLastError(L"无法写入 " + Marker());
  Step();
}

void ClientReplacement::Commit(const std::function<void()>& sealing) {
  WriteMarker();
  for (const std::wstring& name : items_)
    if (win::PathExists(Path(name))) MoveItem(Path(name), Backup(name));
  for (const std::wstring& name : staged_) MoveItem(Staged(name), Path(name));
  if (sealing) sealing();
  if (!::DeleteFileW(Marker().c_str())) win::ThrowLastError(L"无法删除 " + Marker());
  markerWritten_ = false;
  committed_ = true;
}

void ClientReplacement::DeleteBackup() {
  for (const std::wstring& name : items_) {
    if (!win::PathExists(Backup(name))) continue;
    // Counted before each deletion: the replacement's last change ends it.
    Step();
    Remove(Backup(name));
  }
}

void ClientReplacement::Undo() noexcept {
  bool whole = true;
  // Newest move first: a new item leaves its name before the old one returns.
  for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
    try {
      RetryWhileHeld(L"无法恢复", move->from, {},
                     [&] { return ::MoveFileExW(move->to.c_str(), move->from.c_str(), MOVEFILE_WRITE_THROUGH); });
    } catch (const win::Error& e) {
      whole = false;
      log_(e.Message());
    } catch (...) {
      whole = false;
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
  // A move that could not be undone is left to the next start, which the
  // marker tells that this commit did not finish.
  if (markerWritten_ && whole) ::DeleteFileW(Marker().c_str());
}

}  // namespace qor::installer
