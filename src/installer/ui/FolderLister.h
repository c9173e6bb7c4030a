#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/win/QorWindows.h"

namespace qor::ui {

// Lists the sub-folders of folders on a worker thread, so that a folder with
// tens of thousands of entries, or a slow network drive, never stops the
// dialog from painting and answering. Names come back in chunks: the worker
// posts `message` to `notify` after each one, and the window collects them
// with Take(). Nothing else crosses the threads.
class FolderLister {
 public:
  struct Chunk {
    std::uintptr_t token = 0;
    std::vector<std::wstring> names;
    bool last = false;  // the folder has been read to its end (or could not be read)
  };

  static constexpr size_t kChunkSize = 256;

  FolderLister(HWND notify, UINT message);
  // Stops at the next entry and waits for the worker.
  ~FolderLister();
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  // Queues a folder ("C:\", "C:\Program Files"); its chunks carry the token.
  void List(std::uintptr_t token, std::wstring folder);
  std::vector<Chunk> Take();

 private:
  void Guarded(std::stop_token stop) noexcept;
  void Run(std::stop_token stop);
  void ListOne(std::stop_token stop, std::uintptr_t token, const std::wstring& folder);
  void Deliver(Chunk chunk);

  HWND notify_;
  UINT message_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::pair<std::uintptr_t, std::wstring>> requests_;
  std::vector<Chunk> results_;
  std::jthread worker_;  // last: it starts once everything it uses exists
};

}  // namespace qor::ui
