/*
 * Drives the modal folder dialog from a WindowActor callback that finds the window by its title,
 * works its named controls (the tvFolders tree, the lblPath label and the btnOK, btnCancel, btnUp
 * and btnNewFolder buttons) and stores what it sees in captured locals, while Execute blocks on
 * the test thread. ItemText, Children and ChildNamed read tree items through TVM_GETITEMW. Reveal
 * opens a path one component at a time and polls with WaitUntil, because children may appear only
 * after an expand has returned. Each test checks Execute's result and Directory() once the actor's
 * scope has closed.
 */
#include "installer/ui/DirectoryDialog.h"

#include "installer/win/QorWindows.h"
// After windows.h, which it needs.

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenCapture.h"
#include "TestSupport.h"
#include "UiSupport.h"

namespace {

using qor::test::ClickNamed;
using qor::test::FindNamed;
using qor::test::TempDir;
using qor::test::WaitUntil;
using qor::test::WindowActor;

// The tree, the path and the edit follow a click within this even on a
// loaded machine.
constexpr std::chrono::seconds kDialogLimit{10};

// Reads an item's label into a MAX_PATH buffer; the control cuts a longer label to cchTextMax
// characters.
std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t text[MAX_PATH] = {};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

std::vector<std::wstring> Children(HWND tree, HTREEITEM item) {
  std::vector<std::wstring> names;
  for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
    names.push_back(ItemText(tree, child));
  return names;
}

// Returns the first match in sibling order, or nullptr when there is none, which Reveal's poll
// reads as not there yet.
HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::wstring& name) {
  for (HTREEITEM child = TreeView_GetChild(tree, parent); child; child = TreeView_GetNextSibling(tree, child)) {
    const std::wstring text = ItemText(tree, child);
    // Drives show as "本地磁盘 (C:)".
    if (text == name || text.ends_with(L"(" + name + L")")) return child;
  }
  return nullptr;
}

// Opens the folder's ancestors one by one, as a user would, waiting for each
// to be read, and selects it.
HTREEITEM Reveal(HWND tree, const std::wstring& path) {
  // Starts at TVI_ROOT so the first component is looked up among the top-level items; the root
  // itself is never expanded.
  HTREEITEM item = TVI_ROOT;
  size_t start = 0;
  while (start < path.size()) {
    // Splits on backslashes, so "C:\T\x" yields "C:", "T" and "x" in turn.
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    start = end + 1;
    // Empty parts from a leading or doubled backslash are skipped instead of being searched for.
    if (part.empty()) continue;
    HTREEITEM parent = item;
    if (parent != TVI_ROOT) TreeView_Expand(tree, parent, TVE_EXPAND);
    // The predicate assigns item as it searches; if the limit passes first, Reveal returns nullptr
    // and selects nothing.
    if (!WaitUntil(kDialogLimit, [&] { return (item = ChildNamed(tree, parent, part)) != nullptr; })) return nullptr;
  }
  TreeView_SelectItem(tree, item);
  return item;
}

// Drops one trailing backslash; expects a non-empty path.
std::wstring WithoutSlash(std::wstring path) {
  if (path.back() == L'\\') path.pop_back();
  return path;
}

TEST(UiDirectoryDialog, ReturnsTheChosenFolder) {
  TempDir temp;
  ::CreateDirectoryW((temp.Path() + L"安装").c_str(), nullptr);
  const std::wstring target = temp.Path() + L"安装";
  qor::ui::DirectoryDialog dialog;
  SIZE size{};
  std::wstring shown;
  bool ok = false;
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      RECT rc;
      ::GetWindowRect(top, &rc);
      // Outer window rectangle, frame included, so the 500 by 500 checked below is the whole
      // window.
      size = {rc.right - rc.left, rc.bottom - rc.top};
      HWND tree = FindNamed(top, L"tvFolders");
      if (Reveal(tree, target)) {
        // shown keeps the last text read, so on a timeout the mismatch is reported by the check on
        // shown.
        WaitUntil(kDialogLimit, [&] { return (shown = qor::test::WindowText(FindNamed(top, L"lblPath"))) == target; });
      }
      qor::test::SaveScreenshot(top, L"folder-dialog");
      ClickNamed(top, L"btnOK");
    });
    ok = dialog.Execute();
  }
  EXPECT_EQ(size.cx, 500);
  EXPECT_EQ(size.cy, 500);
  EXPECT_EQ(shown, target);
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.Directory(), target);
}

TEST(UiDirectoryDialog, ADriveComesBackAsItsRoot) {
  qor::ui::DirectoryDialog dialog;
  bool ok = false;
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      // Only the drive component is opened and selected, and Directory() must then give it back
      // with its root backslash.
      Reveal(FindNamed(top, L"tvFolders"), L"C:");
      ClickNamed(top, L"btnOK");
    });
    ok = dialog.Execute();
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.Directory(), L"C:\\");
}

TEST(UiDirectoryDialog, CancelAndCloseReturnNothing) {
  TempDir temp;
  qor::ui::DirectoryDialog dialog;
  // Both rounds share one dialog object, so after the Cancel round the caption close must still
  // leave Directory() empty.
  for (const bool byCaption : {false, true}) {
    bool ok = true;
    {
      WindowActor actor(L"选择安装路径", [&](HWND top) {
        Reveal(FindNamed(top, L"tvFolders"), WithoutSlash(temp.Path()));
        if (byCaption) {
          ::PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
          ClickNamed(top, L"btnCancel");
        }
      });
      ok = dialog.Execute();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(dialog.Directory(), L"");
  }
}

TEST(UiDirectoryDialog, ReadsALargeFolderInChunksAndSortsIt) {
  TempDir temp;
  constexpr int kFolders = 1500;
  // Created in descending order, d1500 down to d1, so a sorted result is not just creation order;
  // the hidden folder and the file must both be left out, leaving exactly 1500.
  for (int i = kFolders; i > 0; --i) ::CreateDirectoryW((temp.Path() + L"d" + std::to_wstring(i)).c_str(), nullptr);
  ::CreateDirectoryW((temp.Path() + L"隐藏").c_str(), nullptr);
  ::SetFileAttributesW((temp.Path() + L"隐藏").c_str(), FILE_ATTRIBUTE_HIDDEN);
  qor::test::WriteFileBytes(temp.Path() + L"file.txt", "not a folder");
  std::vector<std::wstring> names;
  bool answeredWhileReading = false;
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      HWND tree = FindNamed(top, L"tvFolders");
      HTREEITEM folder = Reveal(tree, WithoutSlash(temp.Path()));
      TreeView_Expand(tree, folder, TVE_EXPAND);
      DWORD_PTR ignored = 0;
      // WM_NULL with a 500 ms bound is answered only if the dialog's thread is pumping messages
      // right after the expand, while the folder is still being read.
      answeredWhileReading = ::SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &ignored) != 0;
      WaitUntil(kDialogLimit, [&] {
        names = Children(tree, folder);
        // The count alone could match too early, so the first child must also no longer be the
        // reading placeholder.
        return names.size() == kFolders && names.front() != L"正在读取…";
      });
      ClickNamed(top, L"btnCancel");
    });
    qor::ui::DirectoryDialog().Execute();
  }
  EXPECT_TRUE(answeredWhileReading);
  ASSERT_EQ(names.size(), static_cast<size_t>(kFolders)) << "hidden folders and files stay out";
  // lstrcmpiW compares characters without case, so "d10" sorts before "d2", not numerically.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::lstrcmpiW(a.c_str(), b.c_str()) < 0;
  }));
}

TEST(UiDirectoryDialog, AnEmptyFolderLosesItsButtonOnceRead) {
  TempDir temp;
  ::CreateDirectoryW((temp.Path() + L"empty").c_str(), nullptr);
  // Starts at -1 so a value that was never read cannot pass as 0.
  int children = -1;
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      HWND tree = FindNamed(top, L"tvFolders");
      HTREEITEM empty = Reveal(tree, temp.Path() + L"empty");
      TreeView_Expand(tree, empty, TVE_EXPAND);
      WaitUntil(kDialogLimit, [&] {
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = empty;
        TreeView_GetItem(tree, &tv);
        // A cChildren of 0 means the item shows no expand button.
        children = tv.cChildren;
        return children == 0;
      });
      ClickNamed(top, L"btnCancel");
    });
    qor::ui::DirectoryDialog().Execute();
  }
  EXPECT_EQ(children, 0);
}

TEST(UiDirectoryDialog, UpOneLevelAndNewFolder) {
  TempDir temp;
  ::CreateDirectoryW((temp.Path() + L"a").c_str(), nullptr);
  ::CreateDirectoryW((temp.Path() + L"a\\b").c_str(), nullptr);
  std::wstring afterUp;
  qor::ui::DirectoryDialog dialog;
  bool ok = false;
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      HWND tree = FindNamed(top, L"tvFolders");
      HWND path = FindNamed(top, L"lblPath");
      Reveal(tree, temp.Path() + L"a\\b");
      ClickNamed(top, L"btnUp");
      // After Up from a\b, the label must name a.
      WaitUntil(kDialogLimit, [&] { return (afterUp = qor::test::WindowText(path)) == temp.Path() + L"a"; });
      // A new folder in "a", renamed while its name is open for editing.
      ClickNamed(top, L"btnNewFolder");
      HWND edit = nullptr;
      // The tree's label edit control exists only while the new folder's name is being edited.
      WaitUntil(kDialogLimit, [&] { return (edit = TreeView_GetEditControl(tree)) != nullptr; });
      ::SetWindowTextW(edit, L"客户端");
      // FALSE commits the typed name instead of cancelling the edit.
      TreeView_EndEditLabelNow(tree, FALSE);
      WaitUntil(kDialogLimit, [&] { return qor::test::WindowText(path) == temp.Path() + L"a\\客户端"; });
      ClickNamed(top, L"btnOK");
    });
    ok = dialog.Execute();
  }
  EXPECT_EQ(afterUp, temp.Path() + L"a");
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.Directory(), temp.Path() + L"a\\客户端");
  EXPECT_TRUE(qor::test::DirectoryExists(temp.Path() + L"a\\客户端"));
  // The default name must be gone, which shows the folder was renamed rather than a second one
  // made.
  EXPECT_FALSE(qor::test::DirectoryExists(temp.Path() + L"a\\新建文件夹"));
}

TEST(UiDirectoryDialog, ResizesDownTo300By300Only) {
  RECT small{};
  {
    WindowActor actor(L"选择安装路径", [&](HWND top) {
      ::SetWindowPos(top, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
      ::GetWindowRect(top, &small);
      ClickNamed(top, L"btnCancel");
    });
    qor::ui::DirectoryDialog().Execute();
  }
  // The window was asked for 100 by 100 and comes back at 300 by 300, the smallest size it allows.
  EXPECT_EQ(small.right - small.left, 300);
  EXPECT_EQ(small.bottom - small.top, 300);
}

}  // namespace
