#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "installer/win/QorWindows.h"
#include "lib/win/WindowSearch.h"

namespace qor::test {

// A visible top-level window of this process with the given title, or null.
HWND FindOwnVisibleTop(const std::wstring& title);
// The child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child);
SIZE ClientSize(HWND hwnd);

// Plays the user while the test thread sits in a modal loop: waits on its own
// thread for a visible window with the title, then runs the action with it
// (post clicks, read state; anything sent is answered by the modal loop).
// The destructor waits for the action to finish. Constructed on the thread
// that will run the modal loop.
class WindowActor {
 public:
  WindowActor(std::wstring title, std::function<void(HWND)> action);
  ~WindowActor();
  WindowActor(const WindowActor&) = delete;
  WindowActor& operator=(const WindowActor&) = delete;
  bool Found() const { return found_; }

 private:
  std::atomic<bool> found_{false};
  std::thread thread_;
};

// Waits (up to a few seconds, polling) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition);

// Posts a click of the named button of the window.
void ClickNamed(HWND top, const wchar_t* name);

}  // namespace qor::test
