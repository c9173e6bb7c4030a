#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "installer/win/HttpClient.h"
#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

// The download worker's package file. An existing file is opened without
// truncation and written from offset 0. The body is written on a thread of
// its own, so that the disk overlaps with the network reads: the reader hands
// over copies in a few fixed blocks, and memory stays flat whatever the
// package's size.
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
  // length) and closes it. After a failed write the file is short, and the
  // size check rejects it.
  void Close();

 private:
  struct Block {
    std::vector<std::byte> bytes;
    std::size_t size = 0;
  };
  class Lock;

  static DWORD WINAPI WriterProc(void* self);
  void WriteBlocks();
  void Fail(DWORD code);
  void StopWriter();

  qor::win::unique_hfile file_;
  std::vector<Block> blocks_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  std::deque<std::size_t> full_;
  std::deque<std::size_t> free_;
  bool bodyBegan_ = false;
  bool closing_ = false;
  DWORD failure_ = ERROR_SUCCESS;
  qor::win::unique_handle writer_;
};
