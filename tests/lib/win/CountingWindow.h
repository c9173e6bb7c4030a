#pragma once

#include <functional>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

namespace qor::test {

// A message-only window of the calling thread that counts the messages of one
// kind dispatched to it, for checks of who pumps when; onMessage, when given,
// runs for each of them.
class CountingWindow {
 public:
  explicit CountingWindow(UINT message, std::function<void()> onMessage = nullptr);
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;
  HWND Handle() const { return hwnd_.get(); }
  long long Count() const { return count_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  UINT message_;
  std::function<void()> onMessage_;
  long long count_ = 0;
  qor::win::unique_hwnd hwnd_;
};

}  // namespace qor::test
