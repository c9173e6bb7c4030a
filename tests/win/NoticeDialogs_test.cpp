/*
 * Tests the notice dialogs opened by showRegInfo and showRegClnInfo, and a NoticeDialog built
 * directly. Each opens modally on the test thread; a WindowActor finds it by caption, reads it
 * through Look into a Seen, and presses its button. The parameterized tests check the layout at
 * normal and maximized size, OK from the button and Cancel from a caption close, that a reopened
 * dialog starts at the top, and that the text resists editing yet can be selected. The last test
 * checks that a short text shows no scroll bar.
 */
#include <gtest/gtest.h>
#include <richedit.h>

#include <string>

#include "ScreenCapture.h"
#include "UiSupport.h"
#include "installer/ufrmRegIClnnfo.h"
#include "installer/ufrmRegInfo.h"
#include "installer/ui/MessageDialog.h"
#include "resource.h"

namespace {

using qor::test::ClickNamed;
using qor::test::ClientSize;
using qor::test::FindNamed;
using qor::test::RectInParent;
using qor::test::WaitUntil;
using qor::test::WindowActor;
using qor::test::WindowText;

// A maximized dialog is laid out anew within this.
constexpr std::chrono::seconds kLayoutLimit{10};

// Per-dialog expectations: client is the client area in pixels, buttonLeft the button's left edge
// in its parent.
struct Notice {
  const char* name;
  int (*show)();
  const wchar_t* caption;
  SIZE client;
  const wchar_t* button;
  int buttonLeft;
  const wchar_t* firstText;  // the first words of the text
};

// Names the case in gtest output instead of raw bytes.
void PrintTo(const Notice& n, std::ostream* os) { *os << n.name; }

// What the user sees of an open notice, read from the actor's thread.
struct Seen {
  SIZE client{};
  RECT text{}, panel{}, button{};
  std::wstring buttonText;
  int firstVisibleLine = -1;
  bool scrollBar = false;
  std::wstring textStart;
};

// Rectangles are relative to each control's parent, so the button's are within the bottom panel.
Seen Look(HWND dialog) {
  Seen seen;
  HWND text = FindNamed(dialog, L"cxRichEdit1");
  HWND panel = FindNamed(dialog, L"bsSkinPanel4");
  HWND button = FindNamed(dialog, L"btnNextPage");
  seen.client = ClientSize(dialog);
  seen.text = RectInParent(text);
  seen.panel = RectInParent(panel);
  seen.button = RectInParent(button);
  seen.buttonText = WindowText(button);
  seen.firstVisibleLine = static_cast<int>(::SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0));
  // The style bit is the first answer; when the bar's info can be read, its invisible state
  // decides instead.
  seen.scrollBar = ::GetWindowLongW(text, GWL_STYLE) & WS_VSCROLL;
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof(bar);
  if (::GetScrollBarInfo(text, OBJID_VSCROLL, &bar)) seen.scrollBar = !(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  // Forty characters are enough to find each Notice's firstText.
  seen.textStart = WindowText(text).substr(0, 40);
  return seen;
}

class UiNoticeDialog : public testing::TestWithParam<Notice> {};

TEST_P(UiNoticeDialog, ShowsItsLayoutAndClosesWithOkByItsButton) {
  const Notice& n = GetParam();
  Seen seen;
  int result = 0;
  {
    WindowActor actor(n.caption, [&](HWND dialog) {
      seen = Look(dialog);
      qor::test::SaveScreenshot(dialog,
                                std::wstring(L"notice-") + (n.show == showRegInfo ? L"RegInfo" : L"RegClnInfo"));
      ClickNamed(dialog, L"btnNextPage");
    });
    result = n.show();
  }
  EXPECT_EQ(result, qor::ui::mrOk);
  EXPECT_EQ(seen.client.cx, n.client.cx);
  EXPECT_EQ(seen.client.cy, n.client.cy);
  // The text fills everything above the 57-pixel panel at the bottom.
  EXPECT_EQ(seen.text.left, 0);
  EXPECT_EQ(seen.text.top, 0);
  EXPECT_EQ(seen.text.right, n.client.cx);
  // E.g. RegInfo's 595-pixel client puts the text bottom and panel top at 538.
  EXPECT_EQ(seen.text.bottom, n.client.cy - 57);
  EXPECT_EQ(seen.panel.top, n.client.cy - 57);
  EXPECT_EQ(seen.panel.bottom, n.client.cy);
  EXPECT_EQ(seen.panel.right, n.client.cx);
  EXPECT_EQ(seen.button.left, n.buttonLeft);
  // At top 16 and 25 high, the button ends at 41, inside the 57-pixel panel.
  EXPECT_EQ(seen.button.top, 16);
  EXPECT_EQ(seen.button.right - seen.button.left, 75);
  EXPECT_EQ(seen.button.bottom - seen.button.top, 25);
  EXPECT_EQ(seen.buttonText, n.button);
  EXPECT_EQ(seen.firstVisibleLine, 0);
  EXPECT_TRUE(seen.scrollBar) << "the text is longer than the area";
  EXPECT_NE(seen.textStart.find(n.firstText), std::wstring::npos);
  EXPECT_EQ(qor::test::FindOwnVisibleTop(n.caption), nullptr) << "freed before the call returns";
}

TEST_P(UiNoticeDialog, CaptionCloseAnswersCancel) {
  const Notice& n = GetParam();
  int result = 0;
  {
    // A notice's caption close must answer mrCancel, not the button's mrOk.
    WindowActor actor(n.caption, [](HWND dialog) { ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); });
    result = n.show();
  }
  EXPECT_EQ(result, qor::ui::mrCancel);
}

TEST_P(UiNoticeDialog, OpensAgainAtTheTopAfterBeingScrolled) {
  const Notice& n = GetParam();
  int scrolledTo = 0;
  {
    WindowActor actor(n.caption, [&](HWND dialog) {
      HWND text = FindNamed(dialog, L"cxRichEdit1");
      ::SendMessageW(text, WM_VSCROLL, SB_BOTTOM, 0);
      scrolledTo = static_cast<int>(::SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0));
      ClickNamed(dialog, L"btnNextPage");
    });
    n.show();
  }
  EXPECT_GT(scrolledTo, 0);
  Seen again;
  {
    WindowActor actor(n.caption, [&](HWND dialog) {
      again = Look(dialog);
      ClickNamed(dialog, L"btnNextPage");
    });
    n.show();
  }
  EXPECT_EQ(again.firstVisibleLine, 0);
}

TEST_P(UiNoticeDialog, TypingChangesNothingButTheTextCanBeSelected) {
  const Notice& n = GetParam();
  std::wstring before, after, selected;
  int result = 0;
  {
    WindowActor actor(n.caption, [&](HWND dialog) {
      HWND text = FindNamed(dialog, L"cxRichEdit1");
      before = WindowText(text);
      ::SendMessageW(text, EM_SETSEL, 0, 0);
      // Typed characters, Delete, paste and cut each try to change the text; after must equal
      // before.
      for (WPARAM c : {L'x', L'\b', L'\r'}) ::SendMessageW(text, WM_CHAR, c, 1);
      ::SendMessageW(text, WM_KEYDOWN, VK_DELETE, 1);
      ::SendMessageW(text, WM_PASTE, 0, 0);
      ::SendMessageW(text, WM_CUT, 0, 0);
      after = WindowText(text);
      // Selectable, so the read-only control's own Ctrl+C copies it. (The
      // clipboard itself is left alone: it is shared with every test process
      // running beside this one.)
      ::SendMessageW(text, EM_SETSEL, 0, -1);
      // Sized for the whole text plus terminator, the most a selection can hold; c_str() trims the
      // copy at the first null.
      std::wstring selectedText(before.size() + 1, L'\0');
      ::SendMessageW(text, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selectedText.data()));
      selected = selectedText.c_str();
      // Esc does not close a notice: it has no Cancel button. Had it closed
      // it, the result would be Cancel rather than the button's OK that follows.
      ::PostMessageW(text, WM_KEYDOWN, VK_ESCAPE, 1);
      ::PostMessageW(text, WM_KEYUP, VK_ESCAPE, 0xC0000001);
      ClickNamed(dialog, L"btnNextPage");
    });
    result = n.show();
  }
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  // More than half the text, and the opening words, must come back as selected.
  EXPECT_GT(selected.size(), before.size() / 2);
  EXPECT_NE(selected.find(n.firstText), std::wstring::npos);
  EXPECT_EQ(result, qor::ui::mrOk);
}

TEST_P(UiNoticeDialog, MaximizedKeepsThePanelAtTheBottom) {
  const Notice& n = GetParam();
  Seen seen;
  bool zoomed = false;
  {
    WindowActor actor(n.caption, [&](HWND dialog) {
      ::PostMessageW(dialog, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      // Zoomed first, laid out a moment later: wait for both.
      zoomed = WaitUntil(kLayoutLimit, [&] {
        seen = Look(dialog);
        return ::IsZoomed(dialog) && seen.client.cx > n.client.cx && seen.panel.bottom == seen.client.cy;
      });
      qor::test::SaveScreenshot(
          dialog, std::wstring(L"notice-maximized-") + (n.show == showRegInfo ? L"RegInfo" : L"RegClnInfo"));
      ClickNamed(dialog, L"btnNextPage");
    });
    n.show();
  }
  ASSERT_TRUE(zoomed);
  EXPECT_GT(seen.client.cx, n.client.cx);
  EXPECT_GT(seen.client.cy, n.client.cy);
  EXPECT_EQ(seen.panel.bottom, seen.client.cy);
  EXPECT_EQ(seen.panel.top, seen.client.cy - 57);
  EXPECT_EQ(seen.panel.right, seen.client.cx);
  EXPECT_EQ(seen.text.bottom, seen.client.cy - 57);
  EXPECT_EQ(seen.text.right, seen.client.cx);
  // The button keeps its left offset rather than moving with the width.
  EXPECT_EQ(seen.button.left, n.buttonLeft);
}

// RegInfo opens at 789 by 595 with its button at 334; RegClnInfo at 692 by 489 with its button at
// 270.
INSTANTIATE_TEST_SUITE_P(
    Notices, UiNoticeDialog,
    testing::Values(
        Notice{"RegInfo", showRegInfo, L"注册须知", {789, 595}, L"确定", 334, L"Zomo营养餐商家版隐私保护说明"},
        Notice{"RegClnInfo", showRegClnInfo, L"开店须知", {692, 489}, L"我知道了", 270, L"商家开店申请免责声明"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text shorter than the area shows no scroll bar.
TEST(UiNoticeDialogFrame, NoScrollBarWhenTheTextFits) {
  // The IDR_SETTINGS text is expected to fit a 600 by 400 client, so the bar must be hidden.
  Seen seen;
  {
    WindowActor actor(L"短文本", [&](HWND dialog) {
      seen = Look(dialog);
      ClickNamed(dialog, L"btnNextPage");
    });
    qor::ui::NoticeDialog dialog({.caption = L"短文本",
                                  .clientWidth = 600,
                                  .clientHeight = 400,
                                  .windowFontHeight = 13,
                                  .textFontHeight = 13,
                                  .textResource = IDR_SETTINGS,
                                  .buttonLeft = 10,
                                  .buttonCaption = L"确定"});
    dialog.ShowModal();
  }
  EXPECT_FALSE(seen.scrollBar);
}

}  // namespace
