/*
 * Gives the Windows tests, run under Wine, what they share: build paths mapped to drive Z:,
 * temporary folders, helper processes, addresses on the local package server, whole-file and
 * folder-tree reading and writing, junctions and file ownership. TempDir and ChildProcess own what
 * they create and undo it in their destructors. PackageServerUrl reads the server's port once from
 * a file, and RefusedPackageServerUrl asks that server for a refusing port, so both need it
 * running. ReadTree and WriteTree share the Tree map form, in which folder keys end with a
 * backslash.
 */
#include "TestSupport.h"

#include <aclapi.h>
#include <sddl.h>

#include "UiSupport.h"
#include "installer/FolderRights.h"
#include "installer/ProcessControl.h"
#include "installer/win/HttpClient.h"

#include <shellapi.h>
#include <winioctl.h>

#include <stdexcept>

namespace qor::test {

// The prefix maps the Linux root to Z:.
std::wstring WindowsPathOf(const char* linuxPath) {
  // Each char is widened as it stands, so only ASCII paths map correctly; "/a/b" becomes "Z:\a\b".
  std::wstring path = L"Z:";
  for (const char* p = linuxPath; *p; ++p) path += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

// The trailing backslash lets callers append a file name directly.
std::wstring HelpersDir() { return WindowsPathOf(QOR_HELPERS_DIR) + L"\\"; }

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  // The counter is shared by every TempDir in the process, so together with the process id each
  // gets a new name, e.g. qortest-1234-1\, then qortest-1234-2\.
  static unsigned counter = 0;
  for (;;) {
    path_ = std::wstring(base) + L"qortest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"\\";
    // A name already taken moves on to the next number; any other failure throws.
    if (::CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
  }
}

void RemoveTree(const std::wstring& path) {
  // The shell takes a list of paths closed by an empty one.
  std::wstring from = path + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // FOF_NO_UI shows no confirmation, progress or error dialog; the result is ignored, matching the
  // quiet removal the header describes.
  op.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&op);
}

// path_ always ends with a backslash, so the last character is dropped to name the folder itself.
TempDir::~TempDir() { RemoveTree(path_.substr(0, path_.size() - 1)); }

ChildProcess::ChildProcess(const std::wstring& exePath, const std::wstring& args, const wchar_t* currentDir) {
  // Quoting the executable path keeps a path with spaces as one argument ahead of args.
  std::wstring commandLine = L"\"" + exePath + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // Handles are not inherited; a null currentDir starts the child in this process's current
  // folder.
  if (!::CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, currentDir, &si, &pi))
    throw std::runtime_error("cannot start helper process");
  ::CloseHandle(pi.hThread);
  // Only the process handle is kept; the thread handle is closed at once since nothing uses it.
  process_.reset(pi.hProcess);
  id_ = pi.dwProcessId;
}

ChildProcess::~ChildProcess() {
  // A child still running is terminated with exit code 1 and then waited on for up to 5000 ms.
  if (Running()) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 5000);
  }
}

// A zero wait times out only while the process is alive, since an ended process signals its
// handle.
bool ChildProcess::Running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

std::wstring PackageServerUrl(const std::wstring& path) {
  // The lambda runs on the first call; if it throws, the static stays uninitialised and a later
  // call tries again.
  static const std::string port = [] {
    std::string text;
    try {
      text = ReadFileBytes(WindowsPathOf(QOR_PACKAGE_SERVER_PORT_FILE));
    } catch (const std::exception&) {
      throw std::runtime_error("no package server: run the tests through ctest, which starts it");
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing line ends are gone, so a file holding "8123\r\n" yields "8123".
    return text;
  }();
  // The port is ASCII digits, so widening char by char is enough.
  return L"http://127.0.0.1:" + std::wstring(port.begin(), port.end()) + path;
}

std::wstring RefusedPackageServerUrl(const std::wstring& path) {
  // The package server keeps a port bound without listening, and names it.
  class MemoryTarget : public qor::win::HttpBodyTarget {
   public:
    std::string bytes;
    void BodyBegins() override {}
    void Write(const std::byte* data, std::size_t size) override {
      bytes.append(reinterpret_cast<const char*>(data), size);
    }
  };
  qor::win::HttpClient client;
  MemoryTarget port;
  // The body of /refused-port is taken as the port text exactly as sent, with nothing trimmed.
  client.Get(PackageServerUrl(L"/refused-port"), port);
  return L"http://127.0.0.1:" + std::wstring(port.bytes.begin(), port.bytes.end()) + path;
}

std::unique_ptr<ChildProcess> StartSleeperAs(const TempDir& dir, const std::wstring& fileName) {
  const std::wstring exe = dir.Path() + fileName;
  // FALSE lets the copy overwrite a file of that name already in the folder.
  if (!::CopyFileW((HelpersDir() + L"qor_sleeper.exe").c_str(), exe.c_str(), FALSE))
    throw std::runtime_error("cannot copy the sleeper helper");
  // It outlives any test that starts it, also under emulation, where each
  // Wine process takes a minute to start and three of them could outlast a
  // one-minute sleep; it ends with this process at the latest.
  auto child = std::make_unique<ChildProcess>(exe, L"900 " + std::to_wstring(::GetCurrentProcessId()));
  // The snapshot lists the process once its image is mapped, which under
  // emulation takes long.
  WaitUntil(std::chrono::seconds(10), [&] { return FindProcessId(fileName) != 0; });
  return child;
}

std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // For size 28 this gives "abcdefghijklmnopqrstuvwxyzab".
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  const qor::win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
  // Sharing read and write lets a file that another handle holds open for writing still be read; a
  // missing file throws.
  if (!file) throw std::runtime_error("cannot open file");
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
  // The loop stops at end of file, where read is 0, or on a failed read.
  return bytes;
}

std::int64_t ExclusiveFileLength(const std::wstring& path) {
  const qor::win::unique_hfile file(
      ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // Share mode 0 makes the open fail while any other handle is open, so that case gives -1 just as
  // a missing file does.
  if (!file || !::GetFileSizeEx(file.get(), &size)) return -1;
  return size.QuadPart;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  const qor::win::unique_hfile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // CREATE_ALWAYS truncates a file that already exists.
  if (!file) throw std::runtime_error("cannot write file");
  DWORD written = 0;
  ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  // The mount-point layout of REPARSE_DATA_BUFFER, which only the driver
  // kit's headers declare: the substitute name, then the print name, each
  // with its NUL.
  struct MountPointBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    wchar_t PathBuffer[1024];
  };
  const std::wstring substitute = L"\\??\\" + target;
  // Both names plus a NUL each must fit in PathBuffer: a 500-character target needs 504 + 500 + 2
  // = 1006 characters.
  if (substitute.size() + target.size() + 2 > 1024) return false;
  // The junction is set on a new empty folder; a folder already there makes this fail.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  MountPointBuffer buffer{};
  buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  buffer.SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  // The substitute name sits at offset 0; the print name begins after it and its NUL, with lengths
  // in bytes without the NUL.
  buffer.PrintNameOffset = static_cast<WORD>(buffer.SubstituteNameLength + sizeof(wchar_t));
  buffer.PrintNameLength = static_cast<WORD>(target.size() * sizeof(wchar_t));
  substitute.copy(buffer.PathBuffer, substitute.size());
  target.copy(buffer.PathBuffer + substitute.size() + 1, target.size());
  buffer.ReparseDataLength =
      static_cast<WORD>(4 * sizeof(WORD) + buffer.PrintNameOffset + buffer.PrintNameLength + sizeof(wchar_t));
  bool made = false;
  {
    // The inner scope closes the handle before the attributes are read and before a failed folder
    // is removed.
    const qor::win::unique_hfile folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                                      nullptr));
    DWORD returned = 0;
    // The 8 added bytes are the tag and the two header words that ReparseDataLength leaves out.
    made = folder && ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &buffer, buffer.ReparseDataLength + 8,
                                       nullptr, 0, &returned, nullptr);
  }
  // Wine answers some requests it cannot carry out with success: only a
  // folder that reads back as a link counts.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  made = made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  // On failure the folder made above is removed, so nothing is left behind.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

// ntdll exports wine_get_version only under Wine.
bool RunningUnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

namespace {

void ReadTreeInto(const std::wstring& root, const std::wstring& prefix, Tree& tree) {
  WIN32_FIND_DATAW found;
  // prefix is empty or ends with a backslash; a missing folder gives no search handle, and the
  // tree stays as it was.
  const qor::win::unique_hfind search(::FindFirstFileW((root + L"\\" + prefix + L"*").c_str(), &found));
  if (!search) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder is entered with empty content before what it holds is read into the same map.
      tree[prefix + name + L"\\"] = "";
      ReadTreeInto(root, prefix + name + L"\\", tree);
    } else {
      // ReadFileBytes throws for a file it cannot open, which ends the whole read.
      tree[prefix + name] = ReadFileBytes(root + L"\\" + prefix + name);
    }
  } while (::FindNextFileW(search.get(), &found));
}

}  // namespace

Tree ReadTree(const std::wstring& root) {
  Tree tree;
  ReadTreeInto(root, L"", tree);
  return tree;
}

void WriteTree(const std::wstring& root, const Tree& tree) {
  ::CreateDirectoryW(root.c_str(), nullptr);
  // In the map's order "a\" sorts before "a\b", since a prefix comes first, so each folder is made
  // before its contents.
  for (const auto& [path, content] : tree) {
    if (path.back() == L'\\')
      ::CreateDirectoryW((root + L"\\" + path).c_str(), nullptr);
    else
      WriteFileBytes(root + L"\\" + path, content);
  }
}

bool GiveTo(const std::wstring& path, const wchar_t* sidText) {
  PSID sid = nullptr;
  // The SID is allocated by the conversion and freed by heldSid when the function returns.
  if (!::ConvertStringSidToSidW(sidText, &sid)) return false;
  const qor::win::unique_hlocal heldSid(sid);
  // Setting an owner other than the caller is what the restore privilege allows; both privileges
  // are enabled before the owner is set.
  const qor::installer::EnabledPrivileges privileges{SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME};
  if (::SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid,
                              nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner is read back because a file system may report success yet keep no owner.
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  // owner points into descriptor, so descriptor is held until EqualSid has compared them.
  const qor::win::unique_hlocal heldDescriptor(descriptor);
  return ::EqualSid(owner, sid);
}

}  // namespace qor::test
