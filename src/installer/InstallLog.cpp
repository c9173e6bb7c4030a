#include "installer/InstallLog.h"

#include <shlobj.h>

#include <atomic>
#include <deque>
#include <string>
#include <utility>

#include "installer/win/DirectoryTree.h"
#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {
namespace {

LogClock gClock = LocalClock;
std::atomic<bool> gLogging{false};
std::wstring gCopyPath;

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

// Appends to a plain file of its own, opened without following a link.
void AppendBytes(const std::wstring& path, const std::string& bytes) {
  // Others may read the log while a line goes in, but not write to it.
  const win::unique_hfile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr));
  if (!file || !IsPlainFile(file.get())) return;
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return;
  ::FlushFileBuffers(file.get());
}

// Steps from composing the line to closing the file; the caller holds the lock.
void AppendLine(const std::wstring& exeFolder, std::wstring_view msg) {
  // The time stamp and the file's date are two readings, the time first: a
  // line stamped just before midnight may land in the next day's file.
  const std::wstring line = LogLine(gClock(), msg, LocaleTimeSeparator());
  const std::wstring path = LogFilePath(exeFolder, gClock());
  const std::wstring folder = path.substr(0, path.rfind(L'\\'));
  // Creates every missing parent; an existing folder is no error, and any
  // other failure shows up as the open below failing.
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  // The folder beside a downloaded installer is writable by every program of
  // the unelevated user: a link planted as the log folder or the log file
  // would make an administrator append to a file of its choosing. Neither is
  // followed, and the folder stays held (no rename, no delete) while the
  // file inside it is opened and checked.
  const win::unique_hfile heldFolder = win::OpenEntryNoFollow(folder, FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  const std::string bytes = win::WideToAnsi(line);
  // The copy is the deployment's own file, wherever its administrator put it.
  if (!gCopyPath.empty()) AppendBytes(gCopyPath, bytes);
  if (!heldFolder || win::IsReparsePoint(heldFolder.get())) return;
  AppendBytes(path, bytes);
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

void SetInstallLogCopy(std::wstring path) { gCopyPath = std::move(path); }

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
