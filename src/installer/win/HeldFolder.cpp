/*
 * Holds a local folder open and reports the path the system resolves for it, refusing a folder
 * that lies on a remote volume. The remote test reads the volume's device characteristics through
 * NtQueryVolumeInformationFile, which is looked up in ntdll at run time.
 */
#include "installer/win/HeldFolder.h"

#include <winternl.h>

#include "core/FinalPath.h"
#include "installer/win/Error.h"
#include "installer/win/SystemLibraries.h"

namespace qor::win {
namespace {

// FILE_FS_DEVICE_INFORMATION of NtQueryVolumeInformationFile.
struct DeviceInformation {
  ULONG deviceType;
  ULONG characteristics;
};
constexpr int kFileFsDeviceInformation = 4;
constexpr ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE
using NtQueryVolumeInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

}  // namespace

bool OnRemoteVolume(HANDLE entry) {
  const auto query = SystemEntry<NtQueryVolumeInformationFileFn>(L"ntdll.dll", "NtQueryVolumeInformationFile");
  IO_STATUS_BLOCK io{};
  DeviceInformation device{};
  // A failed query counts as not remote rather than raising an error.
  if (query(entry, &io, &device, sizeof device, kFileFsDeviceInformation) < 0) return false;
  return (device.characteristics & kRemoteDevice) != 0;
}

std::wstring FinalPathOf(HANDLE entry) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetFinalPathNameByHandleW(entry, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) ThrowLastError(L"无法读取文件夹的路径");
    // On success GetFinalPathNameByHandleW returns the length written, which is less than the
    // buffer. When the buffer is too small it returns the size needed, terminator included, so the
    // buffer grows to that size and the call repeats.
    if (n < path.size()) {
      path.resize(n);
      return PlainFinalPath(path);
    }
    path.resize(n);
  }
}

HeldFolder HoldLocalFolder(const std::wstring& path) {
  HeldFolder folder;
  folder.handle.reset(
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.handle) ThrowLastError(L"无法打开文件夹 " + path);
  folder.path = FinalPathOf(folder.handle.get());
  if (IsRemoteFolder(folder.path, OnRemoteVolume(folder.handle.get())))
    ThrowWin32(L"安装程序位于网络上的文件夹 " + folder.path + L"，请把它复制到本机的磁盘上再运行", ERROR_NOT_SUPPORTED);
  // The trailing backslash lets callers append names directly.
  if (folder.path.empty() || folder.path.back() != L'\\') folder.path += L'\\';
  return folder;
}

}  // namespace qor::win
