#include "installer/ui/FolderLister.h"

#include "installer/win/UniqueAny.h"

namespace qor::ui {
namespace {

using win::unique_hfind;

// Folders the user would pick: hidden and system ones ("$Recycle.Bin",
// "System Volume Information", the old junctions) stay out of the tree.
bool IsListed(const WIN32_FIND_DATAW& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  const std::wstring_view name = data.cFileName;
  return name != L"." && name != L"..";
}

}  // namespace

FolderLister::FolderLister(HWND notify, UINT message)
    : notify_(notify), message_(message), worker_([this](std::stop_token stop) { Guarded(stop); }) {}

FolderLister::~FolderLister() {
  worker_.request_stop();
  wake_.notify_all();
}

void FolderLister::List(std::uintptr_t token, std::wstring folder) {
  {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(token, std::move(folder));
  }
  wake_.notify_all();
}

std::vector<FolderLister::Chunk> FolderLister::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

// Nothing may leave the thread procedure, where it would end the process.
// What escapes the guard around each folder (the queue's lock, the delivery
// of a failure itself) ends the lister: the window hears once more and takes
// what arrived; folders asked for later keep their reading placeholder.
void FolderLister::Guarded(std::stop_token stop) noexcept {
  try {
    Run(stop);
  } catch (...) {
    ::PostMessageW(notify_, message_, 0, 0);
  }
}

void FolderLister::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::pair<std::uintptr_t, std::wstring> request;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !requests_.empty(); })) return;
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    // Nothing may leave the thread procedure: a failure ends that folder's
    // listing, and the tree shows what arrived before it.
    try {
      ListOne(stop, request.first, request.second);
    } catch (...) {
      Deliver({request.first, {}, true});
    }
  }
}

void FolderLister::ListOne(std::stop_token stop, std::uintptr_t token, const std::wstring& folder) {
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  const unique_hfind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchLimitToDirectories,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH));
  Chunk chunk{token, {}, false};
  if (find) {
    do {
      if (stop.stop_requested()) return;
      if (!IsListed(data)) continue;
      chunk.names.emplace_back(data.cFileName);
      if (chunk.names.size() == kChunkSize) Deliver(std::exchange(chunk, Chunk{token, {}, false}));
    } while (::FindNextFileW(find.get(), &data));
  }
  chunk.last = true;
  Deliver(std::move(chunk));
}

void FolderLister::Deliver(Chunk chunk) {
  {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(chunk));
  }
  // Posted, never sent: the window may be busy, or on its way out and waiting
  // for this thread in the destructor.
  ::PostMessageW(notify_, message_, 0, 0);
}

}  // namespace qor::ui
