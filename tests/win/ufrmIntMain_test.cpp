#include "installer/ufrmIntMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "ScreenCapture.h"
#include "TestSupport.h"
#include "UiSupport.h"
#include "WizardTestSupport.h"
#include "core/ProcessName.h"
#include "installer/ProcessControl.h"
#include "installer/ui/FrameClock.h"
#include "installer/win/DesktopShell.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <stdexcept>

using qor::test::ExpectQuietFor;
using qor::test::FindNamed;
using qor::test::NameOf;
using qor::test::PumpUntil;
using qor::test::RectInParent;
using qor::test::WindowText;
using qor::test::WizardWindow;

namespace {

// Focus, closing, timers and painting follow what a test did within this,
// even on a loaded machine.
constexpr std::chrono::seconds kWindowLimit{5};

TEST(WizardWindow, ClientAreaIs631By338CentredOnTheDesktopWithTheSkinnedFrame) {
  WizardWindow form;
  HWND hwnd = form->Handle();
  RECT client, window;
  ::GetClientRect(hwnd, &client);
  ::GetWindowRect(hwnd, &window);
  EXPECT_EQ(client.right, 631);
  EXPECT_EQ(client.bottom, 338);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  EXPECT_EQ(window.left, std::max(vx, vx + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2));
  EXPECT_EQ(window.top, std::max(vy, vy + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2));

  EXPECT_EQ(WindowText(hwnd), L"营养餐安装向导");
  const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_NE(style & WS_CAPTION, WS_CAPTION) << "the system must not draw a caption over the skin";
  EXPECT_EQ(style & WS_THICKFRAME, 0) << "fixed size";
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_NE(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0) << "the task bar shows the application icon";

  // The caption's parts, right to left: close, minimize, then the caption
  // that moves the window; the border does not resize it.
  struct Hit {
    int x, y;
    LRESULT code;
  };
  const Hit hits[] = {
      {width - 20, 16, HTCLOSE}, {width - 60, 16, HTMINBUTTON}, {width - 100, 16, HTCAPTION}, {12, 16, HTCAPTION},
      {0, 100, HTBORDER},        {300, 200, HTCLIENT},
  };
  for (const Hit& hit : hits) {
    EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(window.left + hit.x, window.top + hit.y)), hit.code)
        << hit.x << "," << hit.y;
  }
}

TEST(WizardWindow, EveryControlSitsWhereTheLayoutPutsIt) {
  WizardWindow form;
  struct Expected {
    const wchar_t* name;
    const wchar_t* parent;
    int left, top, width, height;  // width or height 0: sized by the text
    const wchar_t* text;
  };
  const Expected layout[] = {
      {L"WizardControlPage", nullptr, 0, 0, 631, 338, L""},
      {L"cxTabSheet1", L"WizardControlPage", 0, 0, 631, 338, L"第一步"},
      {L"cxTabSheet2", L"WizardControlPage", 0, 0, 631, 338, L"第二步"},
      {L"cxTabSheet3", L"WizardControlPage", 0, 0, 631, 338, L"第三步"},
      {L"cxTabSheet4", L"WizardControlPage", 0, 0, 631, 338, L"安装完成"},
      {L"Image1", L"cxTabSheet1", 0, 0, 631, 210, L""},
      {L"cxGroupBox1", L"cxTabSheet1", 0, 210, 631, 128, L""},
      {L"cxLabel3", L"cxTabSheet1", 172, 33, 0, 0, L"欢迎您使用Zomo营养餐系统商家版！"},
      {L"cxLabel4", L"cxTabSheet1", 53, 85, 0, 0, L"安装路径："},
      {L"edSetFileDir", L"cxTabSheet1", 128, 84, 352, 23, nullptr},
      {L"btnSelectDir", L"cxTabSheet1", 486, 83, 61, 27, L"浏览"},
      {L"cxLabel5", L"cxTabSheet1", 230, 135, 0, 0, L"团餐业：人工智能 + 大数据"},
      {L"Label1", L"cxGroupBox1", 149, 23, 0, 0, L"阅读并同意："},
      {L"Label3", L"cxGroupBox1", 230, 24, 132, 17, L"《营养擦隐私保护说明》"},
      {L"Label4", L"cxGroupBox1", 368, 23, 0, 0, L"和"},
      {L"Label2", L"cxGroupBox1", 387, 24, 108, 17, L"《营养餐开店说明》"},
      {L"btnClose", L"cxGroupBox1", 149, 68, 137, 42, L"不同意"},
      {L"btnNext", L"cxGroupBox1", 360, 68, 137, 42, L"同意并安装"},
      {L"dxImageSlider1", L"cxTabSheet2", 0, 0, 631, 338, nullptr},
      {L"ProgressBar1", L"cxTabSheet2", 127, 273, 363, 6, nullptr},
      {L"lblCheckVerInfo", L"cxTabSheet2", 496, 262, 0, 0, L"下载完成0%"},
      {L"dxImageSlider3", L"cxTabSheet3", 0, 0, 631, 338, nullptr},
      {L"cxLabel1", L"cxTabSheet3", 180, 242, 0, 0, L"请稍后，正在完成最后的安装"},
      {L"dxActivityIndicator1", L"cxTabSheet3", 463, 224, 98, 69, nullptr},
      {L"dxImageSlider2", L"cxTabSheet4", 0, 0, 631, 338, nullptr},
      {L"cxLabel2", L"cxTabSheet4", 266, 241, 0, 0, L"安装完成。"},
      {L"btnRuning", L"cxTabSheet4", 453, 235, 164, 42, L"马上体验"},
  };
  for (const Expected& e : layout) {
    SCOPED_TRACE(testing::Message() << qor::win::WideToUtf8(e.name));
    HWND child = form.Child(e.name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(NameOf(::GetParent(child)), e.parent ? e.parent : L"");
    const RECT rc = RectInParent(child);
    EXPECT_EQ(rc.left, e.left);
    EXPECT_EQ(rc.top, e.top);
    if (e.width) {
      EXPECT_EQ(rc.right - rc.left, e.width);
    }
    if (e.height) {
      EXPECT_EQ(rc.bottom - rc.top, e.height);
    }
    if (e.text) {
      EXPECT_EQ(WindowText(child), e.text);
    }
  }
}

TEST(WizardWindow, InteractiveControlsAreReachableByKeyboardInTabOrder) {
  WizardWindow form;
  ::SetForegroundWindow(form->Handle());
  ::SetActiveWindow(form->Handle());
  ::SetFocus(form->Handle());
  EXPECT_TRUE(PumpUntil(kWindowLimit, [&] { return ::GetFocus() == form.Child(L"edSetFileDir"); }))
      << "the focus is on " << NameOf(::GetFocus());
  const wchar_t* order[] = {L"btnSelectDir", L"Label3", L"Label2", L"btnClose", L"btnNext", L"edSetFileDir"};
  HWND focus = ::GetFocus();
  for (const wchar_t* name : order) {
    focus = ::GetNextDlgTabItem(form->Handle(), focus, FALSE);
    EXPECT_EQ(NameOf(focus), name);
  }
  // The edit is read-only: typing leaves the folder as it was.
  HWND edit = form.Child(L"edSetFileDir");
  const std::wstring before = WindowText(edit);
  ::SendMessageW(edit, WM_CHAR, L'x', 1);
  EXPECT_EQ(WindowText(edit), before);
}

TEST(WizardWindow, EnterAndSpaceOnTheFocusedLabelButtonPressIt) {
  for (const WPARAM key : {VK_RETURN, VK_SPACE}) {
    WizardWindow form;
    ::SetForegroundWindow(form->Handle());
    HWND decline = form.Child(L"btnClose");
    ::SetFocus(decline);
    ASSERT_EQ(::GetFocus(), decline);
    // Through the message loop, as typed keys arrive: the dialog manager sees them first.
    ::PostMessageW(decline, WM_KEYDOWN, key, 1);
    ::PostMessageW(decline, WM_KEYUP, key, 0xC0000001);
    EXPECT_TRUE(PumpUntil(kWindowLimit, [&] { return qor::win::QuitRequested(); })) << "key " << key;
    EXPECT_FALSE(::IsWindowVisible(form->Handle())) << "key " << key;
  }
}

TEST(WizardWindow, FocusComesBackToTheSameControlAfterAnotherWindowWasActive) {
  WizardWindow form;
  ::SetForegroundWindow(form->Handle());
  HWND link = form.Child(L"Label2");
  ::SetFocus(link);
  qor::win::unique_hwnd other(::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                                nullptr, nullptr, nullptr));
  ::SetActiveWindow(other.get());
  ASSERT_TRUE(PumpUntil(kWindowLimit, [&] { return ::GetFocus() != link; }));
  ::SetActiveWindow(form->Handle());
  EXPECT_TRUE(PumpUntil(kWindowLimit, [&] { return ::GetFocus() == link; }))
      << "the focus is on " << NameOf(::GetFocus());
}

// A WM_TIMER for the window waits in the queue: its timer came due. The pump
// looks at this before it takes the message out.
std::function<bool()> TimerDue(HWND hwnd) {
  return [hwnd] {
    MSG msg;
    return ::PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE) != FALSE;
  };
}

// Ten frames of the animations' clock: a running timer comes due within it.
constexpr std::chrono::milliseconds kTimerIdleSpan{10 * qor::ui::FrameClock::kFrameMs};

// A control's animation clock stops at the tick that finds the control
// hidden: that one tick may still come, then no other.
void ExpectClockStops(HWND hwnd, const char* why) {
  MSG tick;
  if (PumpUntil(kTimerIdleSpan, TimerDue(hwnd)) && ::PeekMessageW(&tick, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    ::DispatchMessageW(&tick);
  }
  ExpectQuietFor(kTimerIdleSpan, why, TimerDue(hwnd));
}

TEST(WizardPages, AnimationsRunOnlyOnTheShownPage) {
  WizardWindow form;
  HWND indicator = form->dxActivityIndicator1.Handle();
  HWND bar = form->ProgressBar1.Handle();
  form->ProgressBar1.SetVisible(true);
  form->ProgressBar1.SetPosition(30);
  ExpectQuietFor(kTimerIdleSpan, "page 0: the indicator's timer ran", TimerDue(indicator));
  ExpectQuietFor(kTimerIdleSpan, "page 0: the bar's timer ran", TimerDue(bar));
  form->StepNext();
  EXPECT_TRUE(PumpUntil(kWindowLimit, TimerDue(bar))) << "page 1: the bar's highlight moves";
  ExpectQuietFor(kTimerIdleSpan, "page 1: the indicator's timer ran", TimerDue(indicator));
  form->StepNext();
  EXPECT_TRUE(PumpUntil(kWindowLimit, TimerDue(indicator))) << "page 2: the dots run";
  ExpectClockStops(bar, "page 1 hidden: its bar's timer still ran");
  form->StepNext();
  ExpectClockStops(indicator, "page 3: the dots' timer still ran");
}

TEST(WizardPages, OnlyTheActivePageShowsAndStepNextOnlyGoesForward) {
  WizardWindow form;
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_FALSE(form->ProgressBar1.Visible());
  EXPECT_EQ(form->lblCheckVerInfo.Caption(), L"下载完成0%");
  EXPECT_EQ(form->dxImageSlider1.ItemIndex(), 0);
  EXPECT_EQ(form->dxImageSlider3.ItemIndex(), 0);
  EXPECT_EQ(form->dxImageSlider2.ItemIndex(), 0);
  const wchar_t* pages[] = {L"cxTabSheet1", L"cxTabSheet2", L"cxTabSheet3", L"cxTabSheet4"};
  for (int active = 0; active < 4; ++active) {
    EXPECT_EQ(form->WizardControlPage.ActivePageIndex(), active);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(::IsWindowVisible(form.Child(pages[i])) != FALSE, i == active) << "page " << i << " at " << active;
    }
    form->StepNext();
  }
  // Past the last page nothing is left to show.
  EXPECT_EQ(form->WizardControlPage.ActivePageIndex(), -1);
  for (const wchar_t* page : pages) EXPECT_FALSE(::IsWindowVisible(form.Child(page)));
}

// One tick of Timer1, delivered the way the system delivers it.
void Tick(TfrmIntMain& form) { ::SendMessageW(form.Handle(), WM_TIMER, TfrmIntMain::kTimer1Id, 0); }

TEST(WizardSlideshow, TicksTurnTheSliderOfTheActivePageAndCountOnAcrossPages) {
  WizardWindow form;
  // Page 0: no slideshow, and the count stays where it is.
  Tick(*form);
  Tick(*form);
  EXPECT_EQ(form->dxImageSlider1.ItemIndex(), 0);
  form->StepNext();

  struct Step {
    int page;
    int image;  // on that page's slider after the tick
  };
  // The first tick goes to image 0, which already shows; then 1, 2, 0, ...;
  // the install page's slider takes up the count where page 1 left it.
  const Step steps[] = {{1, 0}, {1, 1}, {1, 2}, {1, 0}, {1, 1}, {2, 2}, {2, 0}, {2, 1}, {2, 2}};
  int page = 1;
  for (const Step& step : steps) {
    if (step.page != page) {
      form->StepNext();
      page = step.page;
    }
    Tick(*form);
    qor::ui::ImageSlider& slider = page == 1 ? form->dxImageSlider1 : form->dxImageSlider3;
    EXPECT_EQ(slider.ItemIndex(), step.image) << "page " << page;
    EXPECT_EQ(WindowText(slider.Handle()), form->cxImageCollection1.Items()[static_cast<size_t>(step.image)].caption);
  }
  EXPECT_EQ(form->dxImageSlider1.ItemIndex(), 1) << "page 1's slider stays where it was left";
  // Page 3: the completion picture never changes.
  form->StepNext();
  Tick(*form);
  EXPECT_EQ(form->dxImageSlider2.ItemIndex(), 0);
  EXPECT_EQ(form->dxImageSlider3.ItemIndex(), 2);
}

TEST(WizardSlideshow, ATransitionAnimatesForAboutItsTimeThenStopsItsTimer) {
  WizardWindow form;
  form->StepNext();
  form->dxImageSlider1.GoToImage(1);
  EXPECT_TRUE(form->dxImageSlider1.Animating());
  const DWORD start = ::GetTickCount();
  EXPECT_TRUE(PumpUntil(kWindowLimit, [&] { return !form->dxImageSlider1.Animating(); }));
  EXPECT_GE(::GetTickCount() - start, qor::ui::ImageSlider::kTransitionMs - 50);
  // Going to the picture already shown starts nothing.
  form->dxImageSlider1.GoToImage(1);
  EXPECT_FALSE(form->dxImageSlider1.Animating());
}

class EnvironmentOverride {
 public:
  EnvironmentOverride(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t old[4096];
    const DWORD n = ::GetEnvironmentVariableW(name, old, 4096);
    if (n) old_ = std::wstring(old, n);
    ::SetEnvironmentVariableW(name, value);
  }
  ~EnvironmentOverride() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Wine sets ProgramFiles from its registry at every process start, so only a
// change inside the process shows which one the box takes.
TEST(WizardFolder, TheBoxStartsWithTheSystemsProgramFilesWhateverTheEnvironmentSays) {
  for (const wchar_t* value : {qor::test::kProgramFilesOfThisBuild, L"D:\\营养餐\\由启动安装程序的人选择",
                               static_cast<const wchar_t*>(nullptr)}) {
    EnvironmentOverride env(L"PROGRAMFILES", value);
    WizardWindow form;
    EXPECT_EQ(form->edSetFileDir.Text(), qor::test::kProgramFilesOfThisBuild);
  }
}

TEST(WizardButtons, NotAgreeingClosesTheWindowAndEndsTheApplication) {
  WizardWindow form;
  ::SendMessageW(form.Child(L"btnClose"), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil(kWindowLimit, [] { return qor::win::QuitRequested(); }));
  EXPECT_FALSE(::IsWindowVisible(form->Handle()));
}

// A double-click is one click: the button's second press arrives as
// BN_DOUBLECLICKED and must not run the action again ("马上体验" would start
// the client twice, "同意并安装" would start a second download). Each button's
// action is swapped for a counter, so only the clicks are measured.
TEST(WizardButtons, ADoubleClickOnAnyLabelButtonActsOnce) {
  WizardWindow form;
  TfrmIntMain& f = *form;
  const std::pair<const wchar_t*, qor::ui::LabelButton*> buttons[] = {{L"Label2", &f.Label2},
                                                                      {L"Label3", &f.Label3},
                                                                      {L"btnNext", &f.btnNext},
                                                                      {L"btnClose", &f.btnClose},
                                                                      {L"btnSelectDir", &f.btnSelectDir},
                                                                      {L"btnRuning", &f.btnRuning}};
  constexpr LPARAM kInside = MAKELPARAM(3, 3);
  for (const auto& [name, button] : buttons) {
    int clicks = 0;
    button->OnClick = [&clicks] { ++clicks; };
    HWND hwnd = form.Child(name);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, kInside);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, kInside);
    ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, kInside);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, kInside);
    EXPECT_EQ(clicks, 1) << qor::win::WideToUtf8(name) << ": a double-click";
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, kInside);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, kInside);
    EXPECT_EQ(clicks, 2) << qor::win::WideToUtf8(name) << ": a later single click";
    button->OnClick = nullptr;
  }
}

// A dummy client at "<drive root>\UxQor\QorClient\Bin\ZoQorClient.exe" on the
// drive of the temporary folder (the private Wine prefix's C:), removed again
// by the destructor. Refuses to touch a "UxQor" folder it did not create.
class ClientAtDriveRoot {
 public:
  ClientAtDriveRoot() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp, 3);  // "C:\"
    if (qor::test::DirectoryExists(root_ + L"UxQor")) throw std::runtime_error("a UxQor folder is in the way");
    const std::wstring bin = root_ + L"UxQor\\QorClient\\Bin\\";
    ::SHCreateDirectoryExW(nullptr, bin.c_str(), nullptr);
    created_ = true;
    ::CopyFileW((qor::test::HelpersDir() + L"qor_sleeper.exe").c_str(), (bin + L"ZoQorClient.exe").c_str(), FALSE);
  }
  ~ClientAtDriveRoot() {
    if (!created_) return;
    KillTask(L"ZoQorClient.exe");
    qor::test::RemoveTree(root_ + L"UxQor");
  }
  const std::wstring& Root() const { return root_; }

 private:
  std::wstring root_;
  bool created_ = false;
};

struct ProcessEntry {
  DWORD id;
  std::wstring exeName;
};

// The process that started the given one, as the process list records it.
std::optional<ProcessEntry> ParentOf(DWORD process) {
  const qor::win::unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  std::optional<DWORD> parentId;
  std::optional<ProcessEntry> parent;
  for (int pass = 0; pass < 2 && snapshot; ++pass) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
      if (pass == 0 && entry.th32ProcessID == process) parentId = entry.th32ParentProcessID;
      if (pass == 1 && parentId && entry.th32ProcessID == *parentId) parent = ProcessEntry{*parentId, entry.szExeFile};
    }
  }
  return parent;
}

bool HoldsEnabledAdministrators(DWORD process) {
  const qor::win::unique_handle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
  qor::win::unique_handle token;
  if (!handle || !::OpenProcessToken(handle.get(), TOKEN_QUERY, token.put())) return true;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size);
  BOOL member = FALSE;
  qor::win::unique_handle impersonation;
  if (!::DuplicateToken(token.get(), SecurityIdentification, impersonation.put())) return true;
  return !::CheckTokenMembership(impersonation.get(), sid, &member) || member;
}

void ReachLastPage(TfrmIntMain& form) {
  for (int i = 0; i < 3; ++i) form.StepNext();
}

// "马上体验" on the last page with the folder text, and what it leads to, up
// to the end of the application.
void RunFromTheLastPage(WizardWindow& form, const std::wstring& folderText) {
  form->edSetFileDir.SetText(folderText);
  ReachLastPage(*form);
  ::SendMessageW(form.Child(L"btnRuning"), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil(kWindowLimit, [] { return qor::win::QuitRequested(); })) << "the application did not end";
}

TEST(WizardRunClient, ADriveRootStartsTheClientThroughTheDoubledSeparatorAndCloses) {
  ClientAtDriveRoot drive;
  WizardWindow form;
  form->edSetFileDir.SetText(L" " + drive.Root() + L"\t");
  ReachLastPage(*form);
  ::SendMessageW(form.Child(L"btnRuning"), BM_CLICK, 0, 0);
  DWORD client = 0;
  // The client starts as a process of its own, which under emulation takes long.
  ASSERT_TRUE(qor::test::WaitUntil(std::chrono::seconds(10), [&] {
    return (client = FindProcessId(L"ZoQorClient.exe")) != 0;
  })) << "the client was not started";
  EXPECT_TRUE(PumpUntil(kWindowLimit, [] { return qor::win::QuitRequested(); }));
  EXPECT_FALSE(::IsWindowVisible(form->Handle()));
  // Started by the desktop's shell, not as a child of the elevated installer.
  const auto parent = ParentOf(client);
  ASSERT_TRUE(parent);
  EXPECT_NE(parent->id, ::GetCurrentProcessId());
  EXPECT_TRUE(qor::ExeNameEquals(parent->exeName, L"explorer.exe")) << qor::win::WideToUtf8(parent->exeName);
  // Wine runs every process with the same elevated token; Windows gives the
  // desktop's programs the merchant's ordinary one.
  if (!qor::test::RunningUnderWine()) {
    EXPECT_FALSE(HoldsEnabledAdministrators(client));
  }
}

// Where the desktop's shell cannot start the client, the elevated installer
// does not start it either: the log says why, the merchant is told to start
// it from the desktop, and the wizard closes.
TEST(WizardRunClient, WithoutTheDesktopsShellTheMerchantIsToldAndNothingRunsElevated) {
  ClientAtDriveRoot drive;
  qor::test::LoggingSettingsModule settings;
  qor::win::SetDesktopShellForTesting([](const std::wstring&) { return E_ACCESSDENIED; });
  const qor::win::scope_exit restore([] { qor::win::SetDesktopShellForTesting({}); });
  qor::test::DialogAnswerer answerer;
  WizardWindow form;
  RunFromTheLastPage(form, drive.Root());
  EXPECT_EQ(answerer.Take(), std::vector<std::wstring>{L"无法启动Zomo营养餐，请从桌面上的“Zomo营养餐”图标启动。"});
  EXPECT_EQ(FindProcessId(L"ZoQorClient.exe"), 0u) << "the client was started all the same";
  EXPECT_TRUE(qor::win::QuitRequested());
  const std::string log = qor::test::ReadFileBytes(qor::test::TodaysLogFile());
  EXPECT_NE(qor::win::AnsiToWide(log).find(L"无法通过桌面启动客户端,错误代码：0x80070005,请从桌面启动"),
            std::wstring::npos);
}

BOOL CALLBACK CountVisible(HWND hwnd, LPARAM count) {
  if (::IsWindowVisible(hwnd)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST(WizardRunClient, AMissingClientClosesTheWindowWithoutAMessage) {
  qor::test::TempDir dir;
  WizardWindow form;
  RunFromTheLastPage(form, dir.Path());
  int visible = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&visible));
  EXPECT_EQ(visible, 0) << "no window, no message box";
  EXPECT_TRUE(qor::win::QuitRequested());
}

}  // namespace

namespace {

COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }

POINT CentreOf(HWND hwnd) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

TEST(WizardLook, LabelButtonsTurnGreenWithWhiteTextUnderTheMouse) {
  WizardWindow form;
  ::SetForegroundWindow(form->Handle());
  HWND next = form.Child(L"btnNext");
  const POINT centre = CentreOf(next);
  std::optional<qor::test::WindowCapture> shot;
  const auto faceTurns = [&](COLORREF colour) {
    return PumpUntil(kWindowLimit, [&] {
      shot.emplace(form->Handle());
      return shot->Pixel(next, 4, 4) == colour;
    });
  };
  ::SetCursorPos(centre.x, centre.y);
  faceTurns(Rgb(0x00, 0x80, 0x40));
  EXPECT_EQ(shot->Pixel(next, 4, 4), Rgb(0x00, 0x80, 0x40));
  EXPECT_EQ(shot->Pixel(next, 0, 0), Rgb(0x00, 0x80, 0x00)) << "the border keeps its colour";
  // The system reports the mouse leaving on its own tracking timer.
  ::SetCursorPos(centre.x, centre.y - 200);
  faceTurns(Rgb(0xF6, 0xF6, 0xF6));
  EXPECT_EQ(shot->Pixel(next, 4, 4), Rgb(0xF6, 0xF6, 0xF6));
}

// Each page as a merchant sees it, saved under build/win/shots for review.
TEST(WizardLook, EveryPageIsPaintedAndSaved) {
  // Far from every button: no hot-tracking in the pictures.
  ::SetCursorPos(0, 0);
  WizardWindow form;
  form->edSetFileDir.SetText(qor::test::kProgramFilesOfThisBuild);
  form->ProgressBar1.SetVisible(true);
  form->ProgressBar1.SetPosition(40);
  form->lblCheckVerInfo.SetCaption(L"下载完成40%");
  // What the screen shows of each page once it is painted.
  struct Pixel {
    int page;
    const wchar_t* child;
    int x, y;
    COLORREF colour;
    bool shown;  // false: anything but this colour
    const char* what;
  };
  const Pixel pixels[] = {
      {0, L"cxGroupBox1", 5, 5, Rgb(0xEC, 0xF4, 0xF3), true, "the agreement panel"},
      {0, L"btnClose", 4, 4, Rgb(0xF6, 0xF6, 0xF6), true, "the button's face"},
      {0, L"btnClose", 0, 20, Rgb(0x00, 0x80, 0x00), true, "the button's border"},
      {1, L"ProgressBar1", 0, 0, Rgb(0x00, 0xA8, 0x00), true, "the bar's border"},
      {1, L"ProgressBar1", 350, 3, Rgb(0x00, 0xA8, 0x00), true, "the bar's background past the position"},
      {2, L"ProgressBar1", 0, 0, Rgb(0x00, 0xA8, 0x00), false, "page 1's bar, covered by this page"},
      {3, L"btnRuning", 4, 4, Rgb(0xF6, 0xF6, 0xF6), true, "the button's face"},
  };
  std::optional<qor::test::WindowCapture> shot;
  const auto shows = [&](const Pixel& p) {
    return (shot->Pixel(form.Child(p.child), p.x, p.y) == p.colour) == p.shown;
  };
  for (int page = 0; page < 4; ++page) {
    ::RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    // Until the screen shows the page; the checks below name what it missed.
    PumpUntil(kWindowLimit, [&] {
      shot.emplace(form->Handle());
      return std::ranges::all_of(pixels, [&](const Pixel& p) { return p.page != page || shows(p); });
    });
    shot->Save(qor::test::ShotsDir() + L"wizard-page" + std::to_wstring(page) + L".png");
    RECT window;
    ::GetWindowRect(form->Handle(), &window);
    const COLORREF border = shot->Pixel(::GetDesktopWindow(), window.left, window.top);
    EXPECT_TRUE(border == Rgb(0x3C, 0x8D, 0x40) || border == Rgb(0xBD, 0xBD, 0xBD)) << std::hex << border;
    for (const Pixel& p : pixels) {
      if (p.page != page) continue;
      EXPECT_TRUE(shows(p)) << "page " << page << ", " << p.what << ": " << std::hex
                            << shot->Pixel(form.Child(p.child), p.x, p.y);
    }
    form->StepNext();
  }
}

}  // namespace
