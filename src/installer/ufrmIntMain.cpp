#include "installer/ufrmIntMain.h"

#include <algorithm>
#include <exception>

#include "core/Paths.h"
#include "installer/Application.h"
#include "installer/uDownThread.h"
#include "installer/udmClient.h"

std::wstring FDownToDir;
std::wstring FUnZipToDir;
qor::win::CriticalSection* FCriticalSection = nullptr;
TfrmIntMain* frmIntMain = nullptr;

namespace {

constexpr int kClientWidth = 631;
constexpr int kClientHeight = 338;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

// ForceDirectories: the folder and every missing parent; the outcome is not
// examined, later steps that need the folder fail in their own ways.
void ForceDirectories(const std::wstring& folder) {
  if (folder.size() <= 3) return;
  std::wstring path = folder;
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  const auto cut = path.rfind(L'\\');
  if (cut != std::wstring::npos) ForceDirectories(path.substr(0, cut + 1));
  ::CreateDirectoryW(path.c_str(), nullptr);
}

const std::wstring& ExePath() {
  static const std::wstring path = ModulePath();
  return path;
}

const std::wstring& ExeFolder() {
  static const std::wstring folder = qor::FolderOf(ExePath());
  return folder;
}

void InitializeWizardUnit() {
  FDownToDir = qor::DownloadFolder(ExeFolder());
  ForceDirectories(FDownToDir);
  FUnZipToDir = qor::ExtractFolder(ExeFolder());
  ForceDirectories(FUnZipToDir);
  FCriticalSection = new qor::win::CriticalSection();
}

void FinalizeWizardUnit() {
  delete FCriticalSection;
  FCriticalSection = nullptr;
  FDownToDir.clear();
  FUnZipToDir.clear();
}

TfrmIntMain::TfrmIntMain() {
  RECT frame{0, 0, kClientWidth, kClientHeight};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  ::AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the whole virtual desktop, never left of or above its corner.
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int x = std::max(left, left + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2);
  const int y = std::max(top, top + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2);
  // CreateParams: the desktop window owns the wizard.
  CreateWindowWith(L"TfrmIntMain", 0, style, L"营养餐安装向导", x, y, width, height, ::GetDesktopWindow());
  FormCreate();
}

TfrmIntMain::~TfrmIntMain() { FormDestroy(); }

void TfrmIntMain::FormCreate() {}

void TfrmIntMain::FormShow() {}

void TfrmIntMain::FormDestroy() {}

void TfrmIntMain::Show() {
  FormShow();
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  ::UpdateWindow(Handle());
}

void TfrmIntMain::Close() {
  ::ShowWindow(Handle(), SW_HIDE);
  Application.Terminate();
}

void TfrmIntMain::OnUnhandledException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    Application.ShowException(e);
  } catch (...) {
    Application.ShowException(L"Unexpected failure");
  }
}

LRESULT TfrmIntMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      ::GetClientRect(Handle(), &rc);
      ::FillRect(reinterpret_cast<HDC>(wParam), &rc, ::GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
  }
  return BaseWindow::HandleMessage(msg, wParam, lParam);
}
