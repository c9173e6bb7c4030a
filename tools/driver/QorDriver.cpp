// QorDriver: drives the installer's windows from another process under Wine.
//
//   QorDriver tops -                     the visible top-level windows
//   QorDriver wait TITLE [MS]            a visible top-level window appears
//   QorDriver gone TITLE [MS]            no visible window of that title remains
//   QorDriver list TITLE                 its child windows: class, name, text, visibility, rect
//   QorDriver click TITLE KEY            posts BM_CLICK to the child named or captioned KEY
//   QorDriver text TITLE KEY             prints the child's window text
//   QorDriver visible TITLE KEY          exit 0 when the child is visible
//   QorDriver rect TITLE [KEY]           window (or child) position and client size
//   QorDriver close TITLE                asks the window to close (WM_SYSCOMMAND SC_CLOSE)
//   QorDriver key TITLE VK               posts a key press to the window's focused control
//   QorDriver post TITLE MSG WPARAM LPARAM
//   QorDriver send TITLE KEY MSG WPARAM LPARAM   sends a message without pointers to the child, prints the result
//   QorDriver enabled TITLE              exit 0 when the window takes input (no modal dialog over it)
//   QorDriver mouse TITLE                what the window's thread does with the mouse: "move" in the
//                                        system's move or size loop, "capture" when one of its
//                                        windows holds the capture, else "free"
//   QorDriver settings EXE JSONFILE      replaces the settings resource of a copy of the installer
//   QorDriver data EXE ID FILE           replaces the data resource ID of a copy of the installer
//   QorDriver start EXE [NAME=VALUE]...  runs EXE with its environment changed (NAME= removes NAME),
//                                        waits for it and exits with its exit code
//   QorDriver watch MS EXE [ARG]...      runs EXE with the arguments, prints every visible
//                                        top-level window of its process ("window CLASS TITLE",
//                                        once each) until it ends, exits with its exit code
//                                        (255 and "timed out" when it outlives MS ms)
//   QorDriver unelevated MS EXE [ARG]... as watch, the program started as an administrator's
//                                        unelevated start: Administrators deny-only in its token
//   QorDriver lnk FILE.lnk               prints a shortcut's target and working folder
//   QorDriver hold FILE MS [RELEASE]     opens FILE without sharing, as a program that
//                                        wants it alone, prints "held", keeps it MS ms
//                                        or until the file RELEASE exists
//   QorDriver lock NAME MS [RELEASE]     takes the installer's mutex NAME (AdministratorsMutex),
//                                        prints "held", keeps it as "hold" keeps a file
//   QorDriver own PATH SID               makes SID ("S-1-5-21-...") the owner of the file or folder
//                                        PATH, as when that account made it, and reads it back:
//                                        exit 1, the owner read printed, when it is another
//
// KEY is a control's name (window property "QorName", set by the UI kit) or its
// window text. Exit code 0 on success, 1 when not found or timed out, 2 on usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include "installer/FolderRights.h"
#include "installer/win/AdministratorsMutex.h"
#include "installer/win/ComPtr.h"
#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"
#include "lib/Wait.h"
#include "lib/win/WindowSearch.h"

namespace {

using qor::test::ChildWindows;
using qor::test::FindVisibleTop;
using qor::test::NameOf;
using qor::test::TitleOf;
using qor::test::WindowText;

void Print(const std::wstring& line) {
  const std::string utf8 = qor::win::WideToUtf8(line + L"\n");
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  return name;
}

// Prefers a visible match, so a control hidden on another page does not
// shadow the one on screen.
HWND FindChild(HWND parent, const std::wstring& key) {
  HWND hidden = nullptr;
  for (HWND child : ChildWindows(parent)) {
    if (NameOf(child) != key && WindowText(child) != key) continue;
    if (::IsWindowVisible(child)) return child;
    if (!hidden) hidden = child;
  }
  return hidden;
}

// A command on a window waits this long for it to show.
constexpr std::chrono::seconds kWindowLimit{5};

HWND WaitTop(const std::wstring& title, std::chrono::milliseconds limit) {
  HWND hwnd = nullptr;
  qor::test::WaitUntil(limit, [&] { return (hwnd = FindVisibleTop(title)) != nullptr; });
  return hwnd;
}

HWND RequireChild(const std::wstring& title, const std::wstring& key) {
  HWND top = WaitTop(title, kWindowLimit);
  if (!top) {
    Print(L"no window: " + title);
    return nullptr;
  }
  HWND child = FindChild(top, key);
  if (!child) Print(L"no control: " + key);
  return child;
}

std::wstring RectText(HWND hwnd) {
  RECT window{}, client{};
  ::GetWindowRect(hwnd, &window);
  ::GetClientRect(hwnd, &client);
  wchar_t text[160];
  std::swprintf(text, 160, L"%ld,%ld %ldx%ld client %ldx%ld", window.left, window.top, window.right - window.left,
                window.bottom - window.top, client.right, client.bottom);
  return text;
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
  return TRUE;
}

// The languages the RCDATA resource id of exe comes in; neutral when the
// copy has none yet.
std::vector<WORD> DataLanguages(const wchar_t* exe, WORD id) {
  std::vector<WORD> languages;
  const qor::win::unique_hmodule image(
      ::LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (image) {
    ::EnumResourceLanguagesW(image.get(), RT_RCDATA, MAKEINTRESOURCEW(id), AddLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
  }
  if (languages.empty()) languages.push_back(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  return languages;
}

// Writes a file's bytes as the RCDATA resource id of a copy of the
// installer, in every language that resource comes in.
int ReplaceData(const wchar_t* exe, WORD id, const wchar_t* dataFile) {
  const qor::win::unique_hfile file(
      ::CreateFileW(dataFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    Print(L"cannot read " + std::wstring(dataFile));
    return 1;
  }
  std::string data(::GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  ::ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
  const std::vector<WORD> languages = DataLanguages(exe, id);
  HANDLE update = ::BeginUpdateResourceW(exe, FALSE);
  if (!update) {
    Print(L"cannot open " + std::wstring(exe));
    return 1;
  }
  BOOL ok = TRUE;
  for (WORD language : languages) {
    ok = ok && ::UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(id), language, data.data(),
                                 static_cast<DWORD>(data.size()));
  }
  const DWORD updateError = ::GetLastError();
  // Ending the update discards it on failure, which also closes its handle.
  if (!::EndUpdateResourceW(update, !ok) || !ok) {
    Print(L"cannot write resource " + std::to_wstring(id) + L" into " + std::wstring(exe) + L" (error " +
          std::to_wstring(ok ? ::GetLastError() : updateError) + L")");
    return 1;
  }
  return 0;
}

// The environment block of this process with the changes applied; names
// compare without case, as Windows compares them.
std::wstring ChangedEnvironment(int count, wchar_t** changes) {
  std::vector<std::wstring> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
  ::FreeEnvironmentStringsW(block);
  auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
  for (int i = 0; i < count; ++i) {
    const std::wstring change = changes[i];
    const std::wstring name = nameOf(change);
    std::erase_if(entries, [&](const std::wstring& e) { return ::lstrcmpiW(nameOf(e).c_str(), name.c_str()) == 0; });
    if (change.size() > name.size() + 1) entries.push_back(change);
  }
  std::wstring result;
  for (const auto& entry : entries) result += entry + L'\0';
  return result + L'\0';
}

int StartWithEnvironment(const wchar_t* exe, int count, wchar_t** changes) {
  std::wstring environment = ChangedEnvironment(count, changes);
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &si, &pi)) {
    Print(L"cannot start " + std::wstring(exe));
    return 1;
  }
  const qor::win::unique_handle process(pi.hProcess);
  const qor::win::unique_handle thread(pi.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// blank or a quote, backslashes doubled only before a quote.
std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// This process's token with Administrators for deny only, as Windows gives
// an administrator's program started without elevation; empty on failure.
qor::win::unique_handle UnelevatedToken() {
  qor::win::unique_handle own;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, own.put()))
    return {};
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  qor::win::unique_sid administrators;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.put()))
    return {};
  SID_AND_ATTRIBUTES deny{administrators.get(), 0};
  qor::win::unique_handle restricted;
  if (!::CreateRestrictedToken(own.get(), 0, 1, &deny, 0, nullptr, 0, nullptr, restricted.put())) return {};
  return restricted;
}

// The program's own windows only, found by its process id: whatever else
// shows on the desktop meanwhile is not counted. With a token, the program
// runs with it.
int WatchProgram(DWORD timeoutMs, HANDLE token, int argc, wchar_t** argv) {
  std::wstring commandLine = QuotedArgument(argv[0]);
  for (int i = 1; i < argc; ++i) commandLine += L" " + QuotedArgument(argv[i]);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL started =
      token ? ::CreateProcessAsUserW(token, argv[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &si, &pi)
            : ::CreateProcessW(argv[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  if (!started) {
    Print(L"cannot start " + std::wstring(argv[0]) + L" (error " + std::to_wstring(::GetLastError()) + L")");
    return 255;
  }
  const qor::win::unique_handle process(pi.hProcess);
  const qor::win::unique_handle thread(pi.hThread);
  std::vector<std::wstring> seen;
  const DWORD start = ::GetTickCount();
  for (;;) {
    const bool ended = ::WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0;
    for (HWND top : qor::test::TopWindows()) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(top, &owner);
      if (owner != pi.dwProcessId || !::IsWindowVisible(top)) continue;
      const std::wstring line = L"window\t" + ClassOf(top) + L"\t" + TitleOf(top);
      // A window that went while it was read is not counted as it read then.
      if (!::IsWindow(top)) continue;
      if (std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
      seen.push_back(line);
      Print(line);
    }
    if (ended) break;
    if (::GetTickCount() - start >= timeoutMs) {
      Print(L"timed out");
      return 255;
    }
  }
  DWORD code = 255;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

int PrintShortcut(const wchar_t* lnk) {
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  qor::win::com_ptr<IShellLinkW> link;
  qor::win::com_ptr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
      FAILED(link.As(IID_IPersistFile, file)) || FAILED(file->Load(lnk, STGM_READ))) {
    Print(L"cannot load " + std::wstring(lnk));
    return 1;
  }
  wchar_t target[MAX_PATH * 2] = {};
  wchar_t folder[MAX_PATH * 2] = {};
  link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
  link->GetWorkingDirectory(folder, MAX_PATH * 2);
  Print(L"target\t" + std::wstring(target));
  Print(L"folder\t" + std::wstring(folder));
  return 0;
}

// Holds the file open without sharing for the given time, or until the
// release file appears: nobody can open, move or delete it meanwhile, as when
// a scanner or the running client has it.
// Returns after the given time, or once the release file exists.
void KeepUntilReleased(std::chrono::milliseconds span, const wchar_t* release) {
  qor::test::WaitUntil(span, [release] { return release && ::GetFileAttributesW(release) != INVALID_FILE_ATTRIBUTES; });
}

int HoldFile(const wchar_t* path, std::chrono::milliseconds span, const wchar_t* release) {
  const qor::win::unique_hfile file(
      ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    Print(L"cannot open " + std::wstring(path));
    return 1;
  }
  Print(L"held");
  KeepUntilReleased(span, release);
  return 0;
}

// Takes the installer's administrators-only mutex of that name, as a second
// installer in the middle of its replacement holds it.
int HoldInstallerLock(const wchar_t* name, std::chrono::milliseconds span, const wchar_t* release) {
  try {
    const qor::win::AdministratorsMutex lock(name);
    if (::WaitForSingleObject(lock.get(), 0) != WAIT_OBJECT_0) {
      Print(L"cannot take " + std::wstring(name));
      return 1;
    }
    Print(L"held");
    KeepUntilReleased(span, release);
    ::ReleaseMutex(lock.get());
    return 0;
  } catch (const qor::win::Error& e) {
    Print(e.Message());
    return 1;
  }
}

// Gives the entry the owner sidText, as if that account had made it: any
// owner but oneself takes SeRestorePrivilege. The owner is read back, since a
// file system that keeps no owners accepts the change and forgets it.
int SetOwner(const wchar_t* path, const wchar_t* sidText) {
  PSID wanted = nullptr;
  if (!::ConvertStringSidToSidW(sidText, &wanted)) {
    Print(L"not a SID: " + std::wstring(sidText));
    return 2;
  }
  const qor::win::unique_hlocal wantedHeld(wanted);
  {
    const qor::installer::EnabledPrivileges restore{SE_RESTORE_NAME};
    const DWORD set = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                              wanted, nullptr, nullptr, nullptr);
    if (set != ERROR_SUCCESS) {
      Print(L"cannot set the owner of " + std::wstring(path) + L" (error " + std::to_wstring(set) + L")");
      return 1;
    }
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetNamedSecurityInfoW(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                             nullptr, &descriptor);
  if (read != ERROR_SUCCESS) {
    Print(L"cannot read the owner of " + std::wstring(path) + L" (error " + std::to_wstring(read) + L")");
    return 1;
  }
  const qor::win::unique_hlocal descriptorHeld(descriptor);
  Print(L"owner " + (owner ? qor::installer::SidText(owner) : std::wstring(L"none")));
  return owner && ::EqualSid(owner, wanted) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  const std::chrono::milliseconds timeout(argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 10000);

  if (command == L"tops") {
    for (HWND top : qor::test::TopWindows()) {
      if (::IsWindowVisible(top)) Print(ClassOf(top) + L"\t" + TitleOf(top) + L"\t" + RectText(top));
    }
    return 0;
  }
  if (command == L"wait") return WaitTop(title, timeout) ? 0 : 1;
  if (command == L"gone") return qor::test::WaitUntil(timeout, [&] { return !FindVisibleTop(title); }) ? 0 : 1;
  if (command == L"watch" && argc > 3)
    return WatchProgram(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), nullptr, argc - 3, argv + 3);
  if (command == L"unelevated" && argc > 3) {
    const qor::win::unique_handle token = UnelevatedToken();
    if (!token) {
      Print(L"cannot make an unelevated token (error " + std::to_wstring(::GetLastError()) + L")");
      return 255;
    }
    return WatchProgram(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), token.get(), argc - 3, argv + 3);
  }
  if (command == L"lnk") return PrintShortcut(argv[2]);
  if (command == L"own" && argc == 4) return SetOwner(argv[2], argv[3]);
  if (command == L"hold" && (argc == 4 || argc == 5)) return HoldFile(argv[2], timeout, argc == 5 ? argv[4] : nullptr);
  if (command == L"lock" && (argc == 4 || argc == 5))
    return HoldInstallerLock(argv[2], timeout, argc == 5 ? argv[4] : nullptr);
  constexpr WORD kSettings = 100;  // IDR_SETTINGS
  if (command == L"settings" && argc == 4) return ReplaceData(argv[2], kSettings, argv[3]);
  if (command == L"data" && argc == 5)
    return ReplaceData(argv[2], static_cast<WORD>(std::wcstoul(argv[3], nullptr, 10)), argv[4]);
  if (command == L"start") return StartWithEnvironment(argv[2], argc - 3, argv + 3);
  if (command == L"list") {
    HWND top = WaitTop(title, kWindowLimit);
    if (!top) return 1;
    Print(L"window " + RectText(top));
    for (HWND child : ChildWindows(top)) {
      Print(ClassOf(child) + L"\t" + NameOf(child) + L"\t" + WindowText(child) + L"\t" +
            (::IsWindowVisible(child) ? L"visible" : L"hidden") + L"\t" + RectText(child));
    }
    return 0;
  }
  if (command == L"close") {
    HWND top = WaitTop(title, kWindowLimit);
    if (!top) return 1;
    ::PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (command == L"rect") {
    HWND target = argc > 3 ? RequireChild(title, argv[3]) : WaitTop(title, kWindowLimit);
    if (!target) return 1;
    Print(RectText(target));
    return 0;
  }
  if (command == L"post" && argc == 6) {
    HWND top = WaitTop(title, kWindowLimit);
    if (!top) return 1;
    return ::PostMessageW(top, static_cast<UINT>(std::wcstoul(argv[3], nullptr, 0)), std::wcstoul(argv[4], nullptr, 0),
                          static_cast<LPARAM>(std::wcstol(argv[5], nullptr, 0)))
               ? 0
               : 1;
  }
  if (command == L"mouse") {
    HWND top = WaitTop(title, kWindowLimit);
    if (!top) return 1;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(top, nullptr), &info)) return 1;
    Print((info.flags & GUI_INMOVESIZE) ? L"move" : info.hwndCapture ? L"capture" : L"free");
    return 0;
  }
  if (command == L"enabled") {
    HWND top = WaitTop(title, kWindowLimit);
    return top && ::IsWindowEnabled(top) ? 0 : 1;
  }
  if (command == L"send" && argc == 7) {
    HWND child = RequireChild(title, argv[3]);
    if (!child) return 1;
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(child, static_cast<UINT>(std::wcstoul(argv[4], nullptr, 0)),
                               std::wcstoul(argv[5], nullptr, 0), static_cast<LPARAM>(std::wcstol(argv[6], nullptr, 0)),
                               SMTO_ABORTIFHUNG, 5000, &result)) {
      return 1;
    }
    Print(std::to_wstring(static_cast<LONG_PTR>(result)));
    return 0;
  }
  if (argc < 4) return 2;
  const std::wstring key = argv[3];
  if (command == L"key") {
    HWND top = WaitTop(title, kWindowLimit);
    if (!top) return 1;
    const auto vk = static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 0));
    DWORD thread = ::GetWindowThreadProcessId(top, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    HWND target = ::GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : top;
    ::PostMessageW(target, WM_KEYDOWN, vk, 1);
    ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
    return 0;
  }
  HWND child = RequireChild(title, key);
  if (!child) return 1;
  if (command == L"click") return ::PostMessageW(child, BM_CLICK, 0, 0) ? 0 : 1;
  if (command == L"text") {
    Print(WindowText(child));
    return 0;
  }
  if (command == L"visible") return ::IsWindowVisible(child) ? 0 : 1;
  return 2;
}
