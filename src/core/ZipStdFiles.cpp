/*
 * Implements InputSource and ExtractSink on std::ifstream, std::ofstream and std::filesystem, and
 * maps failures to ZipError. StdFileSource reads by seeking within the size found at open time.
 * StdFolderSink turns each relative path into a path under its root, then creates folders or
 * StdOutputFile objects there.
 */
#include "core/ZipStdFiles.h"

#include <system_error>

#include "core/Utf8.h"

namespace qor::zip {
namespace {

[[noreturn]] void IoFailure(const std::string& what, const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  throw ZipError(ZipErrorKind::Io, what + " " + std::string(name.begin(), name.end()));
}

class StdOutputFile : public OutputFile {
 public:
  explicit StdOutputFile(const std::filesystem::path& path)
      : path_(path), file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) IoFailure("无法创建文件", path);
  }
  void Write(const void* data, std::size_t size) override {
    if (!file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)))
      IoFailure("无法写入文件", path_);
  }
  void Close() override {
    file_.close();
    // close sets failbit when the final flush fails, so this also catches data that never reached
    // the file.
    if (!file_) IoFailure("无法写入文件", path_);
  }

 private:
  std::filesystem::path path_;
  std::ofstream file_;
};

}  // namespace

StdFileSource::StdFileSource(const std::filesystem::path& path) : file_(path, std::ios::binary) {
  if (!file_) IoFailure("无法打开压缩包", path);
  std::error_code ec;
  size_ = std::filesystem::file_size(path, ec);
  if (ec) IoFailure("无法读取压缩包", path);
}

void StdFileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  // A range past the recorded size is reported as a cut archive rather than an I/O failure.
  if (offset > size_ || size > size_ - offset) throw ZipError(ZipErrorKind::Corrupt, "压缩包不完整");
  file_.seekg(static_cast<std::streamoff>(offset));
  if (!file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size)))
    throw ZipError(ZipErrorKind::Io, "无法读取压缩包");
}

// The reader hands over "\"-separated components that it has checked; each
// becomes one component here, encoded as UTF-8 like the native file names.
std::filesystem::path StdFolderSink::Resolve(const std::wstring& relativePath) const {
  std::filesystem::path path = root_;
  std::size_t start = 0;
  for (;;) {
    // When end is npos, substr clamps the count and takes the rest of the string as the last
    // component.
    const std::size_t end = relativePath.find(L'\\', start);
    path /= EncodeUtf8(relativePath.substr(start, end - start));
    if (end == std::wstring::npos) return path;
    start = end + 1;
  }
}

void StdFolderSink::CreateFolder(const std::wstring& relativePath) {
  const auto path = Resolve(relativePath);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The is_directory check also fails when something other than a folder stands at the path.
  if (ec || !std::filesystem::is_directory(path)) IoFailure("无法创建文件夹", path);
}

std::unique_ptr<OutputFile> StdFolderSink::CreateOutputFile(const std::wstring& relativePath) {
  return std::make_unique<StdOutputFile>(Resolve(relativePath));
}

}  // namespace qor::zip
