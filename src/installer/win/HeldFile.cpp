/*
 * Opens files so that they stay unchanged while held, reports their size, and hashes their
 * contents one block at a time.
 */
#include "installer/win/HeldFile.h"

#include <vector>

#include "installer/win/Error.h"
#include "installer/win/Sha256.h"

namespace qor::win {

unique_hfile OpenFileHeld(const std::wstring& path) {
  // Sharing only reads refuses any writer, whether present now or arriving later.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, and the attribute
  // check below then rejects it with ERROR_CANT_ACCESS_FILE.
  unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (file &&
      (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    file.reset();
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
  }
  return file;
}

std::int64_t FileSizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

std::wstring Sha256OfFile(HANDLE file, const std::function<void()>& betweenBlocks) {
  Sha256 hash;
  std::vector<BYTE> block(1 << 20);
  std::uint64_t offset = 0;
  for (;;) {
    // Positioned reads: the answer does not depend on where the handle's
    // file pointer was left.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    // The 64-bit offset is split into two halves: at 5 GiB, Offset holds the low 32 bits and
    // OffsetHigh is 1.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, &at)) {
      const DWORD code = ::GetLastError();
      // End of file is not an error: it leaves read at zero, which ends the loop below.
      if (code != ERROR_HANDLE_EOF) ThrowWin32(L"无法读取文件", code);
    }
    if (read == 0) return hash.FinishHex();
    hash.Update(block.data(), read);
    offset += read;
    betweenBlocks();
  }
}

}  // namespace qor::win
