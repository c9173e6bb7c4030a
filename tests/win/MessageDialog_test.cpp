/*
 * Drives TbsSkinMessage::MessageDlg2 from the test thread while a WindowActor waits for the top
 * window with the given caption and runs a callback on it from its own thread, since MessageDlg2
 * blocks until the dialog answers. The parameterized test answers OK-only and OK/Cancel dialogs
 * each way a user can (button click, caption close, Escape, Enter). It checks the modal result,
 * that the owner is disabled during the dialog and enabled afterwards, and the labels shown. Two
 * more tests check that messages posted to the owner are dispatched while the dialog shows, and
 * that a WM_QUIT ends the dialog and is left in the queue.
 */
#include "installer/ui/MessageDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "ScreenCapture.h"
#include "UiSupport.h"
#include "installer/ui/BaseWindow.h"

namespace {

using qor::test::ClickNamed;
using qor::test::FindNamed;
using qor::test::WaitUntil;
using qor::test::WindowActor;
using qor::test::WindowText;
using namespace qor::ui;

// A message posted behind the dialog is handled within this.
constexpr std::chrono::seconds kHandledLimit{10};

// The window behind the dialog: counts the posted messages it handles, as the
// wizard handles the download worker's progress behind a dialog.
class OwnerWindow : public BaseWindow {
 public:
  // Shown and made active because MessageDlg2 is given no window, yet the tests expect this window
  // to be the one disabled while the dialog shows.
  OwnerWindow() {
    CreateWindowWith(L"QorTestOwner", 0, WS_OVERLAPPEDWINDOW, L"owner", 100, 100, 300, 200, nullptr);
    ::ShowWindow(Handle(), SW_SHOW);
    ::SetActiveWindow(Handle());
  }
  // Atomic because the actor's callback reads it from its own thread while dispatch on the test
  // thread adds to it.
  std::atomic<int> handled{0};

 protected:
  // WM_APP + 1 adds its lParam, so a single posted 42 makes the count exactly 42 once dispatched;
  // all other messages go to the base handling.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_APP + 1) {
      handled += static_cast<int>(lParam);
      return 0;
    }
    return BaseWindow::HandleMessage(msg, wParam, lParam);
  }
};

enum class Act { ClickOk, ClickCancel, CaptionClose, Escape, Enter };

struct Case {
  const char* name;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  Act act;
  // The modal result the answer must produce, e.g. mrCancel for a caption close when Cancel is
  // present.
  int expected;
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Clicks go by control name; the caption close posts SC_CLOSE as the system menu would; keys are
// posted, not sent, so the dialog's own loop handles them.
void Perform(HWND dialog, Act act) {
  switch (act) {
    case Act::ClickOk:
      ClickNamed(dialog, L"btnOK");
      break;
    case Act::ClickCancel:
      ClickNamed(dialog, L"btnCancel");
      break;
    case Act::CaptionClose:
      ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Act::Escape:
    case Act::Enter: {
      const WPARAM key = act == Act::Escape ? VK_ESCAPE : VK_RETURN;
      // Keystrokes go to the window holding focus, so the dialog thread's focused control is the
      // target; the dialog itself is used only when that thread reports none.
      GUITHREADINFO info{};
      info.cbSize = sizeof(info);
      ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info);
      // The key-down lParam of 1 is a repeat count of one; the key-up value adds the
      // previous-state and transition bits a real release carries.
      HWND target = info.hwndFocus ? info.hwndFocus : dialog;
      ::PostMessageW(target, WM_KEYDOWN, key, 1);
      ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
      break;
    }
  }
}

class UiMessageDlg2Result : public testing::TestWithParam<Case> {};

TEST_P(UiMessageDlg2Result, AnswersTheModalResult) {
  const Case& c = GetParam();
  OwnerWindow owner;
  TbsSkinMessage msgDlg;
  bool ownerDisabled = false;
  std::wstring message, ok, cancel;
  bool hasIcon = false;
  int result = 0;
  {
    // Everything is read before Perform, because once answered the dialog is destroyed.
    WindowActor actor(L"确认", [&](HWND dialog) {
      ownerDisabled = !::IsWindowEnabled(owner.Handle());
      message = WindowText(FindNamed(dialog, L"lblMessage"));
      hasIcon = FindNamed(dialog, L"imgIcon") != nullptr;
      if (HWND b = FindNamed(dialog, L"btnOK")) ok = WindowText(b);
      if (HWND b = FindNamed(dialog, L"btnCancel")) cancel = WindowText(b);
      // Only the two click-OK cases save a picture, one per button set.
      if (c.act == Act::ClickOk)
        qor::test::SaveScreenshot(dialog, L"msgdlg-" + std::wstring(c.name, c.name + std::strlen(c.name)));
      Perform(dialog, c.act);
    });
    result = msgDlg.MessageDlg2(L"文件下载失败，请重新安装！", L"确认", c.type, c.buttons, -1);
    // Found is false if no window with the caption appeared, in which case every recorded value
    // would still be its default.
    ASSERT_TRUE(actor.Found());
  }
  EXPECT_EQ(result, c.expected);
  EXPECT_TRUE(ownerDisabled) << "the owner takes no input while the dialog shows";
  EXPECT_TRUE(::IsWindowEnabled(owner.Handle())) << "and is enabled again afterwards";
  EXPECT_EQ(message, L"文件下载失败，请重新安装！");
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(ok, L"确定");
  // Without mbCancel the button is not found and cancel stays empty.
  EXPECT_EQ(cancel, (c.buttons & mbCancel) ? L"取消" : L"");
  EXPECT_EQ(qor::test::FindOwnVisibleTop(L"确认"), nullptr) << "the dialog is gone once it has answered";
}

// OK-only answers mrOk however it is closed; with Cancel present, Escape and caption close answer
// mrCancel while Enter answers mrOk. Each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Variants, UiMessageDlg2Result,
    testing::Values(Case{"OkOnlyClicked", TMsgDlgType::mtInformation, mbOK, Act::ClickOk, mrOk},
                    Case{"OkOnlyCaptionClose", TMsgDlgType::mtInformation, mbOK, Act::CaptionClose, mrOk},
                    Case{"OkOnlyEscape", TMsgDlgType::mtInformation, mbOK, Act::Escape, mrOk},
                    Case{"OkCancelOk", TMsgDlgType::mtConfirmation, mbOK | mbCancel, Act::ClickOk, mrOk},
                    Case{"OkCancelEnter", TMsgDlgType::mtConfirmation, mbOK | mbCancel, Act::Enter, mrOk},
                    Case{"OkCancelCancel", TMsgDlgType::mtConfirmation, mbOK | mbCancel, Act::ClickCancel, mrCancel},
                    Case{"OkCancelCaptionClose", TMsgDlgType::mtConfirmation, mbOK | mbCancel, Act::CaptionClose,
                         mrCancel},
                    Case{"OkCancelEscape", TMsgDlgType::mtConfirmation, mbOK | mbCancel, Act::Escape, mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiMessageDlg2, HandlesMessagesPostedToTheOwnerWhileItShows) {
  OwnerWindow owner;
  TbsSkinMessage msgDlg;
  int result = 0;
  bool handledBehind = false;
  {
    WindowActor actor(L"确认", [&](HWND dialog) {
      ::PostMessageW(owner.Handle(), WM_APP + 1, 0, 42);
      // 42 can only arrive if the dialog's modal loop dispatches messages for other windows of its
      // thread; the click comes after, so a loop that held them back fails within kHandledLimit.
      handledBehind = WaitUntil(kHandledLimit, [&] { return owner.handled == 42; });
      ClickNamed(dialog, L"btnOK");
    });
    result = msgDlg.MessageDlg2(L"发现UxLumet程序正在运行，关闭后才能继续卸载，确认关闭？", L"确认",
                                TMsgDlgType::mtConfirmation, mbOK | mbCancel, -1);
  }
  EXPECT_TRUE(handledBehind) << "a posted progress message waited for the dialog to close";
  EXPECT_EQ(result, mrOk);
}

TEST(UiMessageDlg2, AQuitRequestEndsItAndStaysForTheOuterLoop) {
  OwnerWindow owner;
  TbsSkinMessage msgDlg;
  int result = 0;
  {
    WindowActor actor(L"确认", [&](HWND dialog) {
      ::PostThreadMessageW(::GetWindowThreadProcessId(dialog, nullptr), WM_QUIT, 0, 0);
    });
    result = msgDlg.MessageDlg2(L"文件下载失败，请重试！", L"确认", TMsgDlgType::mtInformation, mbOK, -1);
  }
  EXPECT_EQ(result, mrOk);
  MSG msg;
  // PM_REMOVE also clears the quit, so it cannot end a later test's loop.
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is left for the message loop";
}

}  // namespace
