#pragma once

#include <filesystem>
#include <fstream>

#include "core/ZipIo.h"

// The zip reader's file access through the standard library, for the native
// build (tests, fuzzing, benchmarks). The installer uses its Win32 twin.
namespace qor::zip {

class StdFileSource : public InputSource {
 public:
  explicit StdFileSource(const std::filesystem::path& path);
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;

 private:
  std::ifstream file_;
  std::uint64_t size_ = 0;
};

class StdFolderSink : public ExtractSink {
 public:
  explicit StdFolderSink(std::filesystem::path root) : root_(std::move(root)) {}
  void CreateFolder(const std::wstring& relativePath) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::wstring& relativePath) override;

 private:
  std::filesystem::path Resolve(const std::wstring& relativePath) const;
  std::filesystem::path root_;
};

}  // namespace qor::zip
