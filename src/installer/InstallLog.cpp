#include "installer/InstallLog.h"

#include <shlobj.h>

#include <atomic>
#include <deque>
#include <string>
#include <utility>

#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/MessagePump.h"
#include "installer/win/NtFolder.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {
namespace {

LogClock gClock = LocalClock;
std::atomic<bool> gLogging{false};

constexpr wchar_t kLogFolderName[] = L"InfoLog";
constexpr ACCESS_MASK kLogFolderAccess = FILE_ADD_FILE | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK kLogFileAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;

// A file of its own: not a link, and not a second name of another file.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
         info.nNumberOfLinks == 1;
}

wchar_t LocaleTimeSeparator() {
  wchar_t separator[4] = {};
  return ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 4) > 1 ? separator[0] : L':';
}

// The /LOG= copy: opened once, at start-up, and held until the process ends,
// so a name that someone re-points later (a link put where it was) reaches
// nothing; an entry that is not a plain file of its own is not written.
// Guarded by InstallLogLock.
win::unique_hfile& CopyFile() {
  static win::unique_hfile file;
  return file;
}

// The folder beside a downloaded installer is writable by every program of
// the unelevated user: a link planted as the log folder or the log file
// would make an administrator append to a file of its choosing. The log
// folder of one executable folder is opened once, never through a link,
// and held without sharing writes or deletes; each day's file is then opened
// through it, never followed, and checked on its handle. Guarded by
// InstallLogLock.
struct HeldLogFolder {
  std::wstring exeFolder;
  win::unique_hfile folder;
};
HeldLogFolder& LogFolder() {
  static HeldLogFolder held;
  return held;
}

// The held log folder beside exeFolder; null when there is none to write in.
HANDLE LogFolderOf(const std::wstring& exeFolder) {
  HeldLogFolder& held = LogFolder();
  if (held.folder && held.exeFolder == exeFolder) return held.folder.get();
  held = {};
  // A folder that does not exist yet, with its missing parents; an existing
  // one is no error, and any other failure shows up as the open below failing.
  ::SHCreateDirectoryExW(nullptr, exeFolder.c_str(), nullptr);
  const win::unique_hfile exe = win::OpenEntryNoFollow(exeFolder, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  if (!exe || win::IsReparsePoint(exe.get())) return nullptr;
  win::unique_hfile folder;
  try {
    folder = win::OpenFolderNoFollow(exe.get(), kLogFolderName, kLogFolderAccess, win::FolderDisposition::kOpenOrCreate,
                                     nullptr, false, FILE_SHARE_READ)
                 .handle;
  } catch (const win::Error&) {
    return nullptr;
  }
  if (win::IsReparsePoint(folder.get())) return nullptr;
  held = {exeFolder, std::move(folder)};
  return held.folder.get();
}

void Append(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return;
  ::FlushFileBuffers(file);
}

// Steps from composing the line to closing the file; the caller holds the lock.
void AppendLine(const std::wstring& exeFolder, std::wstring_view msg) {
  // The time stamp and the file's date are two readings, the time first: a
  // line stamped just before midnight may land in the next day's file.
  const std::wstring line = LogLine(gClock(), msg, LocaleTimeSeparator());
  const std::wstring path = LogFilePath(exeFolder, gClock());
  const std::string bytes = win::WideToAnsi(line);
  if (CopyFile()) Append(CopyFile().get(), bytes);
  const HANDLE folder = LogFolderOf(exeFolder);
  if (!folder) return;
  const win::unique_hfile file = win::OpenOrCreateFileIn(folder, path.substr(path.rfind(L'\\') + 1), kLogFileAccess);
  if (file && IsPlainFile(file.get())) Append(file.get(), bytes);
}

// The lines logged and not written yet, in the order of the calls; guarded
// by InstallLogLock.
std::deque<std::pair<std::wstring, std::wstring>>& PendingLines() {
  static std::deque<std::pair<std::wstring, std::wstring>> lines;
  return lines;
}

}  // namespace

LocalTime LocalClock() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

void SetLogClockForTesting(LogClock clock) { gClock = clock ? clock : LocalClock; }

void SetInstallLogCopy(const std::wstring& path) {
  win::CriticalSectionLock lock(InstallLogLock());
  CopyFile().reset();
  if (path.empty()) return;
  // The deployment's own file, wherever its administrator put it; others may
  // read it while the run writes.
  win::unique_hfile file(::CreateFileW(path.c_str(), kLogFileAccess, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file && IsPlainFile(file.get())) CopyFile() = std::move(file);
}

void SetInstallLogging(bool on) noexcept { gLogging = on; }

bool InstallLogging() noexcept { return gLogging; }

win::CriticalSection& InstallLogLock() {
  static win::CriticalSection lock;
  return lock;
}

void WriteInstallLog(const std::wstring& exeFolder, std::wstring_view msg) noexcept {
  // The line takes its place before pending messages are handled: a handler
  // among them that logs too writes after it, whichever call writes first.
  if (gLogging) {
    win::CriticalSectionLock lock(InstallLogLock());
    try {
      PendingLines().emplace_back(exeFolder, msg);
    } catch (...) {
      // An install log must never stop an installation: the line is lost.
    }
  }
  // Pending messages first, even with logging off: callers rely on a log call
  // keeping the window alive.
  win::ProcessMessages();
  if (!gLogging) return;
  ::Sleep(10);
  win::CriticalSectionLock lock(InstallLogLock());
  std::deque<std::pair<std::wstring, std::wstring>>& pending = PendingLines();
  for (; !pending.empty(); pending.pop_front()) {
    try {
      AppendLine(pending.front().first, pending.front().second);
    } catch (...) {
      // As above.
    }
  }
}

}  // namespace qor::installer
