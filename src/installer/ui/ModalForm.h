#pragma once

#include <string>

#include "installer/ui/BaseWindow.h"
#include "installer/ui/SkinFrame.h"

namespace qor::ui {

// A top-level window shown modally, the way the platform's forms do it: every
// other window of the thread is disabled while it shows, and a nested message
// loop keeps dispatching everything else (timers, progress posted by the
// download worker, repaints of the windows behind it).
class ModalForm : public BaseWindow {
 public:
  explicit ModalForm(FrameStyle frame) : frame_(frame) {}

  // Shows the window and returns its modal result once something set one.
  // A WM_QUIT taken out of the queue ends it with CloseResult() and is posted
  // again for the outer loop.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

 protected:
  // Creates the skinned window with the given client size, owned by `owner`
  // and centred over `centreOver` (over the primary monitor's work area when
  // that is null or hidden). Throws when the window cannot be created.
  void CreateForm(const wchar_t* className, const std::wstring& caption, int clientWidth, int clientHeight, HWND owner,
                  HWND centreOver);

  // The result of closing by the caption's close button, the system menu or Esc.
  virtual int CloseResult() const;
  // The default button's result, for Enter.
  virtual int DefaultResult() const;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Sees every message of the modal loop first; true swallows it.
  virtual bool PreTranslateMessage(const MSG& msg);

 private:
  SkinFrame frame_;
  int modalResult_ = 0;
};

// The active window of the calling thread, which a modal window takes as its
// owner so that it stays above it; null when none is active.
HWND ActiveOwner();

}  // namespace qor::ui
