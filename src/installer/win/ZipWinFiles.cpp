/*
 * Adapts the zip reader's input source and extraction sink to Win32 file handles and wide paths.
 * ExtractZipFile wraps a caller-held archive handle in WinFileSource and the target folder in
 * WinFolderSink, then hands both to the portable extractor, with AnsiToWide converting names. Each
 * Win32 failure becomes a ZipError of kind Io whose text names the action, the path and the system
 * cause, while an archive that ends early becomes Corrupt.
 */
#include "installer/win/ZipWinFiles.h"

#include <algorithm>

#include "core/ZipReader.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/Strings.h"

namespace qor::win {
namespace {

[[noreturn]] void IoFailure(const std::wstring& what, const std::wstring& path, DWORD code) {
  throw zip::ZipError(zip::ZipErrorKind::Io, WideToUtf8(FailureText(what + L" " + path, Win32Cause(code))));
}

class WinOutputFile : public zip::OutputFile {
 public:
  explicit WinOutputFile(std::wstring path) : path_(std::move(path)) {
    // CREATE_ALWAYS overwrites an existing file, and share mode 0 keeps other handles off it while
    // it is written.
    file_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) IoFailure(L"无法创建文件", path_, ::GetLastError());
  }
  void Write(const void* data, std::size_t size) override {
    DWORD written = 0;
    if (!::WriteFile(file_.get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size)
      IoFailure(L"无法写入文件", path_, ::GetLastError());
  }
  void Close() override {
    // release() gives up ownership before CloseHandle, so the handle is never closed twice, and a
    // failed close is reported like a failed write.
    if (!::CloseHandle(file_.release())) IoFailure(L"无法写入文件", path_, ::GetLastError());
  }

 private:
  std::wstring path_;
  unique_hfile file_;
};

}  // namespace

WinFileSource::WinFileSource(HANDLE file) : file_(file) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file_, &size)) IoFailure(L"无法读取压缩包", L"", ::GetLastError());
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

void WinFileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    OVERLAPPED at{};
    // OVERLAPPED carries the 64-bit position as two halves: offset 0x100000010 gives OffsetHigh 1
    // and Offset 0x10.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // Reads are capped at 1 GiB so the count fits a DWORD: a 3 GiB request takes three passes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(file_, out, chunk, &read, &at)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) throw zip::ZipError(zip::ZipErrorKind::Corrupt, "压缩包不完整");
      IoFailure(L"无法读取压缩包", L"", code);
    }
    // Zero bytes without an error also means the archive is shorter than asked, and throwing here
    // keeps the loop from spinning.
    if (read == 0) throw zip::ZipError(zip::ZipErrorKind::Corrupt, "压缩包不完整");
    out += read;
    offset += read;
    size -= read;
  }
}

void WinFolderSink::CreateFolder(const std::wstring& relativePath) {
  // Parents first; a folder that exists already is fine.
  for (std::size_t cut = 0; cut != std::wstring::npos;) {
    // Each pass takes the prefix up to the next backslash, and the last pass gets npos, which
    // takes the whole path and ends the loop: "a\b\c" creates "a", "a\b", then "a\b\c" below
    // folder_.
    cut = relativePath.find(L'\\', cut + 1);
    const std::wstring path = folder_ + relativePath.substr(0, cut);
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
      const DWORD code = ::GetLastError();
      // ERROR_ALREADY_EXISTS also comes when a file holds the name, so DirectoryExists tells the
      // two apart.
      if (code != ERROR_ALREADY_EXISTS || !DirectoryExists(path)) IoFailure(L"无法创建文件夹", path, code);
    }
  }
}

std::unique_ptr<zip::OutputFile> WinFolderSink::CreateOutputFile(const std::wstring& relativePath) {
  return std::make_unique<WinOutputFile>(folder_ + relativePath);
}

void ExtractZipFile(HANDLE zipFile, const std::wstring& folder, const zip::ProgressCallback& progress) {
  WinFileSource source(zipFile);
  WinFolderSink sink(folder);
  zip::ExtractZipFile(source, sink, AnsiToWide, progress);
}

}  // namespace qor::win
