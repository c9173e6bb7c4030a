#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

// The download worker's package file. An existing file is opened without
// truncation; each body is written from the offset it begins at (0 for a
// whole one, the bytes held for the rest of one that broke off). The body is
// written on a thread of its own, so that the disk overlaps with the network
// reads: the reader hands over copies in a few fixed blocks, and memory stays
// flat whatever the package's size.
class PackageFile {
 public:
  // Throws Error with CreateFile's code when the file cannot be opened.
  explicit PackageFile(const std::wstring& path);
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Waits until the bytes of an earlier body are written, then continues the
  // file at the offset. Throws Error with the code of an earlier failed
  // write, or of the move.
  void BeginAt(std::int64_t offset);
  // Throws Error with the code of an earlier failed write, which ends the
  // transfer like a break-off.
  void Write(const std::byte* data, std::size_t size);
  // The length the file has once what was handed over is written: where the
  // current body began and what of it came since.
  std::int64_t Held() const { return held_; }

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
  std::int64_t held_ = 0;
  bool closing_ = false;
  DWORD failure_ = ERROR_SUCCESS;
  qor::win::unique_handle writer_;
};
