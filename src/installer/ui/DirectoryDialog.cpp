/*
 * Implements the folder picker behind DirectoryDialog::Execute: a modal form holding a tree of
 * drives and folders that a background FolderLister reads lazily. Each tree item's lParam indexes
 * nodes_, except the "reading" placeholders, which carry kPlaceholder; NodeOf maps an item back to
 * its node. The first expansion of a folder inserts a placeholder and asks the lister for its
 * sub-folders; the lister posts WM_FolderChunk, TakeChunks adds the names, and the last chunk lets
 * FinishListing drop the placeholder and either sort the children or remove the expand button. A
 * new folder is created on disk at once and shown for renaming, immediately or after its parent's
 * listing if that has not run yet; RenameFolder renames it with MoveFileW.
 */
#include "installer/ui/DirectoryDialog.h"

#include "installer/win/QorWindows.h"
// After windows.h, which it needs.

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/ui/ControlName.h"
#include "installer/ui/DialogButton.h"
#include "installer/ui/FolderLister.h"
#include "installer/ui/MessageDialog.h"
#include "installer/ui/ModalForm.h"
#include "installer/ui/Skin.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/Error.h"
#include "installer/win/UniqueAny.h"
#include "installer/win/WindowText.h"

namespace qor::ui {
namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 500;
constexpr int kMinSize = 300;
constexpr int kGap = 8;
constexpr int kToolBarHeight = 36;
constexpr int kToolButtonHeight = 26;
constexpr int kBottomHeight = 44;
// Posted by the lister to this window whenever sub-folder names are ready.
constexpr UINT WM_FolderChunk = WM_APP + 0x40;
constexpr int kIdUp = 101;
constexpr int kIdNewFolder = 102;
// Never a nodes_ index, so it marks placeholder items.
constexpr LPARAM kPlaceholder = -1;
constexpr wchar_t kNewFolderName[] = L"新建文件夹";

struct Node {
  std::wstring path;  // "C:\" for a drive, no trailing "\" below it
  HTREEITEM item = nullptr;
  HTREEITEM placeholder = nullptr;  // "正在读取…" while the listing runs
  // Set once the lister has been asked, so collapsing and reopening a folder does not list it
  // again.
  bool requested = false;
  // Set by FinishListing; NewFolder uses it to decide whether the new folder can be shown at once.
  bool loaded = false;
  bool createdHere = false;  // only folders made in this dialog can be renamed
};

// The folder must not be empty: "C:\" + "Apps" gives "C:\Apps", and "C:\Apps" + "Tools" gives
// "C:\Apps\Tools".
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

std::wstring DriveLabel(const std::wstring& root) {
  // The root "D:\" gives the letter "D:" used inside the label.
  const std::wstring letter = root.substr(0, 2);
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE:
      return L"可移动磁盘 (" + letter + L")";
    case DRIVE_CDROM:
      return L"光盘驱动器 (" + letter + L")";
    case DRIVE_REMOTE:
      return L"网络驱动器 (" + letter + L")";
    default:
      return L"本地磁盘 (" + letter + L")";
  }
}

bool IsValidFolderName(std::wstring_view name) {
  // Rejects empty names, the dot names, and any name ending in a space or dot, such as "Apps.".
  if (name.empty() || name == L"." || name == L".." || name.back() == L' ' || name.back() == L'.') return false;
  // Also rejects the characters reserved in Windows paths and any control character below 0x20.
  return name.find_first_of(L"\\/:*?\"<>|") == std::wstring_view::npos &&
         std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; });
}

class DirectoryForm : public ModalForm {
 public:
  DirectoryForm(const std::wstring& title, HWND owner)
      : ModalForm({.buttons = kCaptionClose, .resizable = true}), font_(skin::WindowFont()) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The frame size is subtracted so the outer window, frame included, comes out at 500 x 500.
    const SIZE frame = SkinFrame::OuterSize(0, 0);
    CreateForm(L"QorDirectoryDialog", title, kWidth - frame.cx, kHeight - frame.cy, owner, owner);
    // The lister is made after CreateForm because it needs the window handle it posts to.
    lister_ = std::make_unique<FolderLister>(Handle(), WM_FolderChunk);

    up_ = CreateDialogButton(Handle(), kIdUp, L"上一级", L"btnUp", {}, font_);
    newFolder_ = CreateDialogButton(Handle(), kIdNewFolder, L"新建文件夹", L"btnNewFolder", {}, font_);
    tree_ = CreateWindowOrThrow(WS_EX_CLIENTEDGE, WC_TREEVIEWW, nullptr,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS |
                                    TVS_SHOWSELALWAYS | TVS_EDITLABELS,
                                0, 0, 0, 0, Handle());
    ::SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetControlName(tree_, L"tvFolders");
    path_ = CreateWindowOrThrow(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
                                0, 0, 0, 0, Handle());
    ::SendMessageW(path_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetControlName(path_, L"lblPath");
    ok_ = CreateDialogButton(Handle(), IDOK, L"确定", L"btnOK", {}, font_);
    cancel_ = CreateDialogButton(Handle(), IDCANCEL, L"取消", L"btnCancel", {}, font_);

    // With nothing selected yet, UpdateButtons disables OK, new folder and up.
    AddDrives();
    Layout();
    UpdateButtons();
    ::SetFocus(tree_);
  }

  ~DirectoryForm() override {
    // The worker stops first, so no chunk is posted to a window going away.
    lister_.reset();
    if (Handle()) ::DestroyWindow(Handle());
  }

  // The chosen folder once the dialog has closed with OK.
  std::wstring SelectedPath() const {
    // Read from the live tree, so Execute calls it while the form still exists.
    const Node* node = NodeOf(Selected());
    return node ? node->path : std::wstring();
  }

 protected:
  int DefaultResult() const override { return SelectedPath().empty() ? 0 : mrOk; }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_FolderChunk:
        TakeChunks();
        return 0;
      case WM_SIZE:
        // WM_SIZE arrives during CreateForm, before the children exist; the check skips Layout
        // until then.
        if (tree_) Layout();
        return 0;
      case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {kMinSize, kMinSize};
        return 0;
      case WM_DRAWITEM:
        // Only the dialog buttons are owner-drawn here, so every WM_DRAWITEM goes to
        // DrawDialogButton.
        DrawDialogButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), skin::Face());
        ::SetTextColor(reinterpret_cast<HDC>(wParam), skin::kDialogText);
        // The path label is the only STATIC child, so it alone gets the face colours.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(Handle(), &rc);
        skin::FillSolid(reinterpret_cast<HDC>(wParam), rc, skin::Face());
        return 1;
      }
      case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
      case WM_COMMAND:
        // A non-null lParam means the command came from a control rather than a menu or
        // accelerator.
        if (lParam && HIWORD(wParam) == BN_CLICKED) {
          OnButton(LOWORD(wParam));
          return 0;
        }
        break;
    }
    return ModalForm::HandleMessage(msg, wParam, lParam);
  }

 private:
  void Layout() {
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    // With a 36-pixel bar and 26-pixel buttons, the tool buttons sit at y 5.
    const int toolTop = (kToolBarHeight - kToolButtonHeight) / 2;
    ::MoveWindow(up_, kGap, toolTop, 70, kToolButtonHeight, TRUE);
    ::MoveWindow(newFolder_, kGap + 70 + kGap, toolTop, 90, kToolButtonHeight, TRUE);
    const int bottomTop = rc.bottom - kBottomHeight;
    ::MoveWindow(tree_, kGap, kToolBarHeight, rc.right - 2 * kGap, bottomTop - kToolBarHeight, TRUE);
    // Example with a 484 x 461 client: bottomTop 417, buttonTop 426, cancelLeft 401, okLeft 318, a
    // tree 381 high, and a path label 302 wide.
    const int buttonTop = bottomTop + (kBottomHeight - kDialogButtonHeight) / 2;
    const int cancelLeft = rc.right - kGap - kDialogButtonWidth;
    const int okLeft = cancelLeft - kGap - kDialogButtonWidth;
    ::MoveWindow(ok_, okLeft, buttonTop, kDialogButtonWidth, kDialogButtonHeight, TRUE);
    ::MoveWindow(cancel_, cancelLeft, buttonTop, kDialogButtonWidth, kDialogButtonHeight, TRUE);
    ::MoveWindow(path_, kGap, buttonTop + 4, std::max(0, okLeft - 2 * kGap), kDialogButtonHeight - 4, TRUE);
  }

  void AddDrives() {
    // The first call returns the size needed; the list is null-separated roots such as "C:\",
    // "D:\", ended by an extra null.
    std::wstring drives(::GetLogicalDriveStringsW(0, nullptr) + 1, L'\0');
    drives.resize(::GetLogicalDriveStringsW(static_cast<DWORD>(drives.size()), drives.data()));
    // Each root is read up to its null, and at then moves past that null to the next root.
    for (size_t at = 0; at < drives.size();) {
      const std::wstring root = drives.c_str() + at;
      at += root.size() + 1;
      if (!root.empty()) AddFolder(TVI_ROOT, DriveLabel(root), root);
    }
  }

  size_t AddFolder(HTREEITEM parent, const std::wstring& text, const std::wstring& path) {
    // Items refer to nodes by index, not pointer: push_back may move the elements, and nodes are
    // never removed.
    const size_t index = nodes_.size();
    nodes_.push_back({path});
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.lParam = static_cast<LPARAM>(index);
    // Whether a folder has sub-folders is only known once it is read: every
    // folder offers its button until then.
    insert.item.cChildren = 1;
    nodes_[index].item = TreeView_InsertItem(tree_, &insert);
    return index;
  }

  HTREEITEM Selected() const { return TreeView_GetSelection(tree_); }

  Node* NodeOf(HTREEITEM item) { return const_cast<Node*>(static_cast<const DirectoryForm*>(this)->NodeOf(item)); }
  const Node* NodeOf(HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    // Placeholder items and failed lookups give nullptr; an out-of-range index throws from at().
    if (!TreeView_GetItem(tree_, &tv) || tv.lParam == kPlaceholder) return nullptr;
    return &nodes_.at(static_cast<size_t>(tv.lParam));
  }

  void RequestChildren(size_t index) {
    Node& node = nodes_[index];
    if (node.requested) return;
    node.requested = true;
    TVINSERTSTRUCTW insert{};
    insert.hParent = node.item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(L"正在读取…");
    insert.item.lParam = kPlaceholder;
    node.placeholder = TreeView_InsertItem(tree_, &insert);
    // The node index passed as the token comes back in every chunk of this listing.
    lister_->List(index, node.path);
  }

  void TakeChunks() {
    for (FolderLister::Chunk& chunk : lister_->Take()) {
      const size_t index = chunk.token;
      ::SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
      // nodes_[index] is looked up on each pass because AddFolder's push_back may reallocate the
      // vector.
      for (const std::wstring& name : chunk.names) AddFolder(nodes_[index].item, name, Join(nodes_[index].path, name));
      if (chunk.last) FinishListing(index);
      ::SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(tree_, nullptr, TRUE);
    }
  }

  void FinishListing(size_t index) {
    Node& node = nodes_[index];
    node.loaded = true;
    TreeView_DeleteItem(tree_, node.placeholder);
    node.placeholder = nullptr;
    // A folder with no sub-folders loses the expand button AddFolder gave it.
    if (!TreeView_GetChild(tree_, node.item)) {
      TVITEMW tv{};
      tv.mask = TVIF_CHILDREN;
      tv.hItem = node.item;
      tv.cChildren = 0;
      TreeView_SetItem(tree_, &tv);
    } else {
      TreeView_SortChildren(tree_, node.item, FALSE);
    }
    // The stored index is offset by one so that the default pair means nothing is pending; the
    // first drive, node 0, is stored as 1.
    if (pendingNewFolder_.first == index + 1) {
      // The pending entry is cleared before ShowNewFolder runs.
      const std::wstring path = std::exchange(pendingNewFolder_, {}).second;
      ShowNewFolder(index, path);
    }
  }

  LRESULT OnNotify(const NMHDR& header) {
    if (header.hwndFrom != tree_) return 0;
    switch (header.code) {
      case TVN_ITEMEXPANDINGW: {
        const auto& info = reinterpret_cast<const NMTREEVIEWW&>(header);
        // Only the first expansion of a real node lists it; returning FALSE lets the expansion go
        // ahead.
        if ((info.action & TVE_EXPAND) && info.itemNew.lParam != kPlaceholder)
          RequestChildren(static_cast<size_t>(info.itemNew.lParam));
        return FALSE;
      }
      case TVN_SELCHANGEDW:
        UpdateButtons();
        return 0;
      case TVN_BEGINLABELEDITW: {
        const auto& info = reinterpret_cast<const NMTVDISPINFOW&>(header);
        const Node* node = NodeOf(info.item.hItem);
        // Only a folder made here can be renamed: the dialog is no file
        // manager, and a slip of the keyboard must not rename a system folder.
        return !(node && node->createdHere);
      }
      case TVN_ENDLABELEDITW:
        // TRUE keeps the edited label and FALSE restores the old one.
        return RenameFolder(reinterpret_cast<const NMTVDISPINFOW&>(header).item);
    }
    return 0;
  }

  void UpdateButtons() {
    // A placeholder or an empty selection gives an empty path, so the buttons stay off.
    const bool chosen = !SelectedPath().empty();
    ::EnableWindow(ok_, chosen);
    ::EnableWindow(newFolder_, chosen);
    ::EnableWindow(up_, chosen && TreeView_GetParent(tree_, Selected()) != nullptr);
    ::SetWindowTextW(path_, SelectedPath().c_str());
  }

  void OnButton(int id) {
    switch (id) {
      case IDOK:
        if (!SelectedPath().empty()) SetModalResult(mrOk);
        break;
      case IDCANCEL:
        SetModalResult(mrCancel);
        break;
      case kIdUp:
        // Selecting the parent fires TVN_SELCHANGEDW, which refreshes the buttons and the path.
        if (HTREEITEM parent = TreeView_GetParent(tree_, Selected())) TreeView_SelectItem(tree_, parent);
        break;
      case kIdNewFolder:
        NewFolder();
        break;
    }
  }

  // Makes "新建文件夹" (or "新建文件夹 (2)", ...) in the selected folder and
  // opens its name for editing. A folder not read yet shows it once read.
  void NewFolder() {
    HTREEITEM parentItem = Selected();
    const Node* parent = NodeOf(parentItem);
    if (!parent) return;
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = parentItem;
    TreeView_GetItem(tree_, &tv);
    // The parent's index is read from the item again, since only a pointer to its node was kept.
    const size_t index = static_cast<size_t>(tv.lParam);
    std::wstring path;
    // If the plain name and "(2)" already exist, "(3)" is made; any other error, or a hundredth
    // failure, shows the error box and stops.
    for (int n = 1;; ++n) {
      path = Join(parent->path, n == 1 ? kNewFolderName : kNewFolderName + (L" (" + std::to_wstring(n) + L")"));
      if (::CreateDirectoryW(path.c_str(), nullptr)) break;
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS || n == 100) {
        TbsSkinMessage().MessageDlg2(L"无法新建文件夹：" + win::SystemMessage(error), Title(), TMsgDlgType::mtError,
                                     mbOK, -1);
        return;
      }
    }
    // A loaded parent shows the folder now; otherwise it waits until the listing, which will find
    // it on disk, finishes.
    if (nodes_[index].loaded) {
      ShowNewFolder(index, path);
    } else {
      pendingNewFolder_ = {index + 1, path};
      RequestChildren(index);
      // RequestChildren has already run, so the expansion's own request returns early.
      TreeView_Expand(tree_, parentItem, TVE_EXPAND);
    }
  }

  void ShowNewFolder(size_t parentIndex, const std::wstring& path) {
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    HTREEITEM item = nullptr;
    // The listing may already hold the new folder, so children are searched by path first.
    for (HTREEITEM child = TreeView_GetChild(tree_, nodes_[parentIndex].item); child && !item;
         child = TreeView_GetNextSibling(tree_, child)) {
      if (const Node* node = NodeOf(child); node && node->path == path) item = child;
    }
    // The folder is added by hand when the parent was read earlier; the parent gets its expand
    // button back, since FinishListing may have removed it.
    if (!item) {
      item = nodes_[AddFolder(nodes_[parentIndex].item, name, path)].item;
      TVITEMW tv{};
      tv.mask = TVIF_CHILDREN;
      tv.hItem = nodes_[parentIndex].item;
      tv.cChildren = 1;
      TreeView_SetItem(tree_, &tv);
    }
    NodeOf(item)->createdHere = true;
    TreeView_Expand(tree_, nodes_[parentIndex].item, TVE_EXPAND);
    TreeView_SelectItem(tree_, item);
    ::SetFocus(tree_);
    // Label editing starts at once; TVN_BEGINLABELEDITW allows it because the node is marked
    // createdHere.
    TreeView_EditLabel(tree_, item);
  }

  BOOL RenameFolder(const TVITEMW& item) {
    Node* node = NodeOf(item.hItem);
    // A null text means the edit was cancelled.
    if (!node || !item.pszText) return FALSE;  // editing cancelled
    const std::wstring name = item.pszText;
    if (!IsValidFolderName(name)) return FALSE;
    const std::wstring from = node->path;
    // The new path keeps the same parent: "D:\Apps\Old" renamed to "Tools" gives "D:\Apps\Tools".
    const std::wstring to = Join(from.substr(0, from.rfind(L'\\') + 1), name);
    if (to == from) return TRUE;
    // A failed move returns FALSE, so the label reverts.
    if (!::MoveFileW(from.c_str(), to.c_str())) return FALSE;
    // Folders made inside it since move with it.
    for (Node& other : nodes_) {
      // The prefix includes the backslash, so renaming "D:\Apps\Tools" leaves "D:\Apps\Tools2"
      // alone.
      if (other.path == from || other.path.rfind(from + L'\\', 0) == 0)
        other.path = to + other.path.substr(from.size());
    }
    // Refreshes the path label, which shows the new path.
    UpdateButtons();
    return TRUE;
  }

  std::wstring Title() const { return win::WindowText(Handle()); }

  HFONT font_;  // the skin's, shared
  std::unique_ptr<FolderLister> lister_;
  std::vector<Node> nodes_;
  // (node index + 1, path) of a folder made before its parent was read.
  std::pair<size_t, std::wstring> pendingNewFolder_;
  HWND up_ = nullptr;
  HWND newFolder_ = nullptr;
  HWND tree_ = nullptr;
  HWND path_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
};

}  // namespace

bool DirectoryDialog::Execute() {
  // Cleared first so a cancelled run leaves Directory() empty.
  directory_.clear();
  DirectoryForm form(Title, ActiveOwner());
  if (form.ShowModal() != mrOk) return false;
  directory_ = form.SelectedPath();
  return !directory_.empty();
}

}  // namespace qor::ui
