/*
 * The tests drive FolderLister through a message-only window on the test thread. List is given the
 * window and kChunkMessage; the notification lands in Collector::Proc, which drains Take() into
 * chunks. WaitForLast pumps this thread's messages until a chunk carrying the request's token and
 * the last flag has arrived.
 */
#include "installer/ui/FolderLister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "TestSupport.h"
#include "UiSupport.h"
#include "lib/win/PumpWait.h"

namespace {

using qor::ui::FolderLister;

// Any value at or above WM_APP is free for an application's own messages; Proc reacts to this one
// and hands every other message to DefWindowProcW.
constexpr UINT kChunkMessage = WM_APP + 7;
// A listing of a few hundred folders ends within this even on a loaded machine.
constexpr std::chrono::seconds kListingLimit{10};

// A message-only window that collects the chunks the way the dialog does:
// on the posted notification, on this thread.
struct Collector {
  std::vector<FolderLister::Chunk> chunks;
  // Must be set before List is called, since Proc dereferences it without a check.
  FolderLister* lister = nullptr;
  int notifications = 0;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kChunkMessage) {
      auto* self = reinterpret_cast<Collector*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      self->notifications++;
      // Take returns a collection that is drained here, so chunks keeps the order in which they
      // arrived.
      for (auto& chunk : self->lister->Take()) self->chunks.push_back(std::move(chunk));
      return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

class FolderListerTest : public testing::Test {
 protected:
  FolderListerTest() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Collector::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QorFolderListerTest";
    ::RegisterClassW(&wc);
    // HWND_MESSAGE makes a window that is never shown and only receives messages.
    window_.reset(
        ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
    ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&collector_));
  }

  // Handles this thread's messages until the listing with the token is complete.
  bool WaitForLast(std::uintptr_t token) {
    return qor::test::PumpUntil(kListingLimit, [&] {
      return std::ranges::any_of(collector_.chunks,
                                 [&](const FolderLister::Chunk& chunk) { return chunk.token == token && chunk.last; });
    });
  }

  qor::win::unique_hwnd window_;
  Collector collector_;
  qor::test::TempDir temp_;
};

TEST_F(FolderListerTest, ListsSubFoldersInChunksAndEndsWithTheLastOne) {
  // With kChunkSize N, 2N + 40 folders fill two chunks of N and leave 40 for at least a third,
  // which is what the check on three or more chunks relies on.
  constexpr size_t kFolders = 2 * FolderLister::kChunkSize + 40;
  for (size_t i = 0; i < kFolders; ++i)
    ::CreateDirectoryW((temp_.Path() + L"文件夹" + std::to_wstring(i)).c_str(), nullptr);
  ::CreateDirectoryW((temp_.Path() + L"hidden").c_str(), nullptr);
  ::SetFileAttributesW((temp_.Path() + L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // The file and the hidden folder must be left out of every chunk.
  qor::test::WriteFileBytes(temp_.Path() + L"file.txt", "x");

  FolderLister lister(window_.get(), kChunkMessage);
  collector_.lister = &lister;
  lister.List(7, temp_.Path());
  ASSERT_TRUE(WaitForLast(7));

  std::set<std::wstring> names;
  for (const auto& chunk : collector_.chunks) {
    EXPECT_EQ(chunk.token, 7u);
    EXPECT_LE(chunk.names.size(), FolderLister::kChunkSize);
    names.insert(chunk.names.begin(), chunk.names.end());
  }
  EXPECT_EQ(names.size(), kFolders) << "every folder once; no file, no hidden folder, no . or ..";
  EXPECT_TRUE(names.count(L"文件夹0"));
  EXPECT_FALSE(names.count(L"hidden"));
  EXPECT_GE(collector_.chunks.size(), 3u);
  EXPECT_TRUE(collector_.chunks.back().last);
}

// temp_ is empty, so request 2 also yields a single empty last chunk, which makes exactly two
// chunks in all.
TEST_F(FolderListerTest, AFolderThatCannotBeReadEndsWithAnEmptyLastChunk) {
  FolderLister lister(window_.get(), kChunkMessage);
  collector_.lister = &lister;
  lister.List(1, temp_.Path() + L"missing");
  lister.List(2, temp_.Path());
  ASSERT_TRUE(WaitForLast(1));
  ASSERT_TRUE(WaitForLast(2));
  ASSERT_EQ(collector_.chunks.size(), 2u);
  EXPECT_TRUE(collector_.chunks[0].names.empty());
  EXPECT_EQ(collector_.chunks[0].token, 1u) << "requests are answered in order";
}

}  // namespace
