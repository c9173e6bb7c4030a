/*
 * Checks that an exception thrown from each kind of UI handler ends in the application's error
 * box, owned by the window whose handler failed, and that this window is disabled while the box is
 * up and works again afterwards. Host builds one window holding all four boundaries, and each of
 * them calls the shared gHandler, which counts calls and throws while armed. SetUp resets gHandler
 * and installs the flat edit hook, and TearDown removes it. The WindowActor reads the box and
 * dismisses it, while ProcessMessages delivers the posted triggers. A second suite checks that
 * CreateWindowOrThrow raises an Error for a class that is not registered and for a procedure that
 * refuses WM_CREATE.
 */
#include "installer/ui/ExceptionSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "UiSupport.h"
#include "installer/Application.h"
#include "installer/ui/Control.h"
#include "installer/ui/FlatEdit.h"
#include "installer/ui/LabelButton.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/Error.h"
#include "installer/win/MessagePump.h"

namespace {

using qor::test::ClickNamed;
using qor::test::FindVisibleTop;
using qor::test::WindowActor;
using qor::test::WindowText;
using namespace qor::ui;

constexpr wchar_t kTitle[] = L"边界测试";
constexpr wchar_t kFailure[] = L"处理程序失败";
// Private messages in the WM_APP range: the first fails inside Host's own HandleMessage, the
// second reaches the flat edit hook installed in SetUp.
constexpr UINT WM_HostFails = WM_APP + 7;
constexpr UINT WM_EditFails = WM_APP + 8;
// The message text's control in the system's message box.
constexpr int kMessageBoxText = 0xFFFF;

// What every handler under test runs: counts the call and, while armed,
// fails. One for all: the flat edit's hook is a plain function.
struct Handler {
  int calls = 0;
  bool armed = false;
  void Run() {
    ++calls;
    if (armed) throw qor::win::Error(kFailure, ERROR_ACCESS_DENIED);
  }
};
Handler gHandler;

// A top-level window with one boundary of each kind: its own message
// handler, a panel's mouse handler, a label button's click and the flat
// edit's subclass.
class Host : public Control {
 public:
  Host() {
    CreateWindowWith(L"QorTestBoundaryHost", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"host", 100, 100, 400, 300, nullptr);
    ::SetActiveWindow(Handle());
    panel.Create(Handle(), L"pnlTest", L"", 10, 10, 100, 30, RGB(0xFF, 0xFF, 0xFF));
    panel.OnMouseDown = [] { gHandler.Run(); };
    button.Create(Handle(), L"btnTest", L"按钮", 10, 50, 100, 30, LabelButtonStyle{});
    button.OnClick = [] { gHandler.Run(); };
    edit.Create(Handle(), L"edTest", 10, 90, 100, 24, RGB(0, 0, 0));
  }
  Panel panel;
  LabelButton button;
  FlatEdit edit;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Returns 0 without default handling only when Run returns normally; while armed, the throw
    // leaves from here.
    if (msg == WM_HostFails) {
      gHandler.Run();
      return 0;
    }
    return Control::HandleMessage(msg, wParam, lParam);
  }
};

struct BoundaryCase {
  const char* name;
  std::function<void(Host&)> trigger;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class ThrowingHandler : public testing::TestWithParam<BoundaryCase> {
 protected:
  static void SetUpTestSuite() {
    // The title is set before Initialize, and the actors find the error box by this same title.
    Application.Title = kTitle;
    Application.Initialize();
  }
  void SetUp() override {
    // A fresh handler for each parameter, so calls starts at 0 and armed at false.
    gHandler = {};
    SetFlatEditMessageHookForTesting([](UINT msg) {
      if (msg == WM_EditFails) gHandler.Run();
    });
  }
  void TearDown() override { SetFlatEditMessageHookForTesting(nullptr); }
};

TEST_P(ThrowingHandler, EndsInTheApplicationsErrorBoxOverItsWindowWhichStaysUsable) {
  Host host;
  gHandler.armed = true;
  HWND owner = nullptr;
  bool ownerEnabled = true;
  std::wstring text;
  {
    WindowActor actor(kTitle, [&](HWND box) {
      owner = ::GetWindow(box, GW_OWNER);
      // Read while the box is still up, when the host must be disabled.
      ownerEnabled = ::IsWindowEnabled(host.Handle()) != FALSE;
      // Reads the box's text through control id 0xFFFF; it is expected to be kFailure with a
      // period added.
      text = WindowText(::GetDlgItem(box, kMessageBoxText));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    GetParam().trigger(host);
    // The box's own loop runs inside the handling of the trigger, until the
    // actor has dismissed it.
    qor::win::ProcessMessages();
  }
  EXPECT_EQ(text, std::wstring(kFailure) + L".");
  EXPECT_EQ(owner, host.Handle());
  EXPECT_FALSE(ownerEnabled) << "the window behind the box took clicks";
  // One call shows the failing handler ran once and was not retried.
  EXPECT_EQ(gHandler.calls, 1);

  ASSERT_TRUE(::IsWindow(host.Handle()));
  EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
  // Disarmed, the same trigger must reach the handler again, and no box with the title may remain
  // open.
  gHandler.armed = false;
  GetParam().trigger(host);
  qor::win::ProcessMessages();
  EXPECT_EQ(gHandler.calls, 2) << "the same handler no longer answers";
  EXPECT_EQ(FindVisibleTop(kTitle), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ThrowingHandler,
    testing::Values(
        BoundaryCase{"WindowHandler", [](Host& h) { ::PostMessageW(h.Handle(), WM_HostFails, 0, 0); }},
        BoundaryCase{"ControlMouseHandler",
                     [](Host& h) { ::PostMessageW(h.panel.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }},
        BoundaryCase{"LabelButtonClick", [](Host& h) { ClickNamed(h.Handle(), L"btnTest"); }},
        BoundaryCase{"FlatEditSubclass", [](Host& h) { ::PostMessageW(h.edit.Handle(), WM_EditFails, 0, 0); }}),
    [](const testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

TEST(ApplicationErrorBox, WithoutAnyWindowHasNoOwner) {
  Application.Title = kTitle;
  // Starts at -1 so that an owner never read cannot pass as nullptr.
  HWND owner = reinterpret_cast<HWND>(-1);
  WindowActor actor(kTitle, [&](HWND box) {
    owner = ::GetWindow(box, GW_OWNER);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  Application.ShowException(std::wstring(kFailure));
  EXPECT_EQ(owner, nullptr);
}

struct CreationCase {
  const char* name;
  const wchar_t* className;
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning -1 from WM_CREATE makes window creation fail, which gives the second cause.
  return msg == WM_CREATE ? -1 : ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowNotMade : public testing::TestWithParam<CreationCase> {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = RefusingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QorTestRefusesCreation";
    ::RegisterClassExW(&wc);
  }
};

// The failure names the class and carries a code: never a window handle of
// null going on into the next call, never "success".
TEST_P(WindowNotMade, ThrowsErrorNamingTheClass) {
  const CreationCase& c = GetParam();
  try {
    CreateWindowOrThrow(0, c.className, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr);
    FAIL() << "a window came back";
  } catch (const qor::win::Error& e) {
    // rfind with position 0 tests for a prefix: the message must begin with the class name and the
    // full-width colon that precedes the cause.
    EXPECT_EQ(e.Message().rfind(L"无法创建窗口 " + std::wstring(c.className) + L"：", 0), 0u) << e.what();
    EXPECT_NE(e.Code(), ERROR_SUCCESS);
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, WindowNotMade,
                         testing::Values(CreationCase{"ClassNotRegistered", L"QorTestNoSuchClass"},
                                         CreationCase{"RefusedByItsOwnProcedure", L"QorTestRefusesCreation"}),
                         [](const testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

}  // namespace
