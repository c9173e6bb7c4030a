#pragma once

#include <string>

#include "core/ZipIo.h"
#include "installer/win/UniqueAny.h"

// The zip reader's file access through the wide Win32 file API.
namespace qor::win {

class WinFileSource : public zip::InputSource {
 public:
  // Reads an archive that the caller holds open for as long as this reads;
  // raises ZipError(Io) with the system's text.
  explicit WinFileSource(HANDLE file);
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;

 private:
  HANDLE file_;
  std::uint64_t size_ = 0;
};

// Writes below a folder given with its trailing "\".
class WinFolderSink : public zip::ExtractSink {
 public:
  explicit WinFolderSink(std::wstring folder) : folder_(std::move(folder)) {}
  void CreateFolder(const std::wstring& relativePath) override;
  std::unique_ptr<zip::OutputFile> CreateOutputFile(const std::wstring& relativePath) override;

 private:
  std::wstring folder_;
};

// ExtractZipFile over the two above, legacy names in the ANSI code page.
void ExtractZipFile(HANDLE zipFile, const std::wstring& folder, const zip::ProgressCallback& progress);

}  // namespace qor::win
