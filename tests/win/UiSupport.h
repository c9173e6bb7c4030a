#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "installer/win/QorWindows.h"
#include "lib/Wait.h"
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

// Plays the user for every message dialog ("确认") of this process, from a
// thread of its own, until stopped: answers the first with the given button
// and any later one with OK, and keeps what each said. A dialog's text is
// kept before its button is clicked, so it is there once the modal loop that
// showed it has returned.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(const wchar_t* firstButton = L"btnOK");
  ~DialogAnswerer() { Stop(); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;
  int Answered() const { return answered_; }
  // What the dialogs said since the last call, in order.
  std::vector<std::wstring> Take();
  void Stop();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::mutex mutex_;
  std::vector<std::wstring> messages_;
  std::thread thread_;
};

// Posts a click of the named button of the window.
void ClickNamed(HWND top, const wchar_t* name);

}  // namespace qor::test
