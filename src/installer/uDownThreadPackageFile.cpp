/*
 * Writes a download's package file through a small pool of fixed blocks. The transfer's thread
 * copies each chunk into a free block and queues it, and a writer thread started by BeginAt writes
 * the queued blocks to disk in order and hands them back to the free list. Both queues, the
 * closing flag and the failure code are guarded by one SRW lock, and every change wakes all
 * waiters on one condition variable. A write failure is stored and thrown again on the reader's
 * next Write or BeginAt; StopWriter lets the writer drain what is queued before it ends.
 */
#include "installer/uDownThreadPackageFile.h"

#include <algorithm>
#include <cstring>

#include "installer/win/Error.h"

namespace {

// Four blocks of 256 KiB: at most 1 MiB of the body waits in memory, however long the package.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kBlocks = 4;

}  // namespace

class PackageFile::Lock {
 public:
  explicit Lock(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~Lock() { ::ReleaseSRWLockExclusive(&lock_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SRWLOCK& lock_;
};

PackageFile::PackageFile(const std::wstring& path)
    : file_(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr)) {
  if (!file_) qor::win::ThrowLastError(L"CreateFile");
}

PackageFile::~PackageFile() { StopWriter(); }

void PackageFile::BeginAt(std::int64_t offset) {
  // Every block of the earlier body is back in the free list once its
  // writer has ended, unless a write failed.
  StopWriter();
  if (failure_ != ERROR_SUCCESS) qor::win::ThrowWin32(L"WriteFile", failure_);
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN)) qor::win::ThrowLastError(L"SetFilePointerEx");
  held_ = offset;
  bodyBegan_ = true;
  if (blocks_.empty()) {
    blocks_.resize(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks_[i].bytes.resize(kBlockSize);
      free_.push_back(i);
    }
  }
  closing_ = false;
  writer_.reset(::CreateThread(nullptr, 0, WriterProc, this, 0, nullptr));
  if (!writer_) qor::win::ThrowLastError(L"CreateThread");
}

void PackageFile::Write(const std::byte* data, std::size_t size) {
  while (size > 0) {
    std::size_t index = 0;
    {
      Lock hold(lock_);
      while (free_.empty() && failure_ == ERROR_SUCCESS) ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      if (failure_ != ERROR_SUCCESS) qor::win::ThrowWin32(L"WriteFile", failure_);
      index = free_.front();
      free_.pop_front();
    }
    Block& block = blocks_[index];
    // A chunk larger than a block takes several turns of the loop: 600 KiB goes out as 256, 256
    // and 88 KiB.
    block.size = std::min(size, kBlockSize);
    std::memcpy(block.bytes.data(), data, block.size);
    data += block.size;
    size -= block.size;
    // Counted when handed over, not when written, so Held runs ahead of the disk until the writer
    // catches up.
    held_ += static_cast<std::int64_t>(block.size);
    Lock hold(lock_);
    full_.push_back(index);
    ::WakeAllConditionVariable(&changed_);
  }
}

DWORD WINAPI PackageFile::WriterProc(void* self) {
  auto* file = static_cast<PackageFile*>(self);
  // Nothing may leave the thread procedure: a failure stops the writer and
  // is kept for the reader, whose next Write throws it.
  try {
    file->WriteBlocks();
  } catch (...) {
    file->Fail(static_cast<DWORD>(qor::win::CurrentErrorCode()));
  }
  return 0;
}

void PackageFile::WriteBlocks() {
  for (;;) {
    std::size_t index = 0;
    {
      Lock hold(lock_);
      while (full_.empty() && !closing_) ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      // Closing ends the writer only once the queue is empty, so blocks handed over before
      // StopWriter are still written.
      if (full_.empty()) return;
      // The block is only peeked at here and stays queued while it is written, then moves to the
      // free list under the lock.
      index = full_.front();
    }
    const Block& block = blocks_[index];
    DWORD written = 0;
    if (!::WriteFile(file_.get(), block.bytes.data(), static_cast<DWORD>(block.size), &written, nullptr)) {
      Fail(::GetLastError());
      return;
    }
    // A short write without an error code is recorded as a full disk.
    if (written != block.size) {
      Fail(ERROR_HANDLE_DISK_FULL);
      return;
    }
    Lock hold(lock_);
    full_.pop_front();
    free_.push_back(index);
    ::WakeAllConditionVariable(&changed_);
  }
}

// The writer's last act: nothing handed over after a failure is written, and
// the reader's next Write throws it.
void PackageFile::Fail(DWORD code) {
  Lock hold(lock_);
  failure_ = code;
  ::WakeAllConditionVariable(&changed_);
}

void PackageFile::StopWriter() {
  if (!writer_) return;
  {
    Lock hold(lock_);
    closing_ = true;
    ::WakeAllConditionVariable(&changed_);
  }
  ::WaitForSingleObject(writer_.get(), INFINITE);
  // Clearing the handle makes later calls return at once, as when Close runs and the destructor
  // follows.
  writer_.reset();
}

void PackageFile::Close() {
  StopWriter();
  // The position is where the last body ended.
  if (bodyBegan_) ::SetEndOfFile(file_.get());
  file_.reset();
}
