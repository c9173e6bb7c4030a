#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "installer/win/HttpClient.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Sha256.h"
#include "installer/win/UniqueAny.h"

// The download worker's package file. An existing file is opened without
// truncation and written from offset 0. The body is hashed and written on a
// thread of its own, so that both overlap with the network reads: the reader
// hands over copies in a few fixed blocks, and memory stays flat whatever
// the package's size.
class PackageFile : public qor::win::HttpBodyTarget {
 public:
  // Throws Error with CreateFile's code when the file cannot be opened.
  explicit PackageFile(const std::wstring& path);
  ~PackageFile() override;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  void BodyBegins() override;
  // Throws Error with the code of an earlier failed write, which ends the
  // transfer like a break-off.
  void Write(const std::byte* data, std::size_t size) override;

  // Waits for what was handed over, then cuts the file to the bytes written
  // (after a body; without one the file keeps its earlier contents and
  // length) and closes it. Answers the body's digest, empty without a body
  // or after a failed write (whose short file the size check then rejects).
  std::wstring Close();

 private:
  struct Block {
    std::vector<std::byte> bytes;
    std::size_t size = 0;
  };
  class Lock;

  static DWORD WINAPI WriterProc(void* self);
  void WriteBlocks();
  void StopWriter();

  qor::win::unique_hfile file_;
  std::optional<qor::win::Sha256> hash_;
  std::vector<Block> blocks_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  std::deque<std::size_t> full_;
  std::deque<std::size_t> free_;
  bool closing_ = false;
  DWORD failure_ = ERROR_SUCCESS;
  qor::win::unique_handle writer_;
};
