#include "UiSupport.h"

#include <objbase.h>
// GDI+ wants min/max and the COM headers ahead of it.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <vector>

#include "installer/win/UniqueAny.h"

namespace qor::test {
namespace {

struct TopSearch {
  const std::wstring* title;
  HWND found;
};

BOOL CALLBACK MatchTop(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(hwnd) || WindowText(hwnd) != *search->title) return TRUE;
  search->found = hwnd;
  return FALSE;
}

struct NameSearch {
  ATOM atom;
  HWND found;
};

BOOL CALLBACK MatchName(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<NameSearch*>(lp);
  if (reinterpret_cast<UINT_PTR>(::GetPropW(hwnd, L"QorName")) != search->atom) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

HWND FindVisibleTop(const std::wstring& title) {
  TopSearch search{&title, nullptr};
  ::EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindNamed(HWND parent, const wchar_t* name) {
  NameSearch search{::GlobalFindAtomW(name), nullptr};
  if (!search.atom) return nullptr;
  ::EnumChildWindows(parent, MatchName, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// With a time-out: a window whose thread is busy (or gone into a join with
// the asking thread) must not hang the test.
std::wstring WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        &copied);
  text.resize(copied);
  return text;
}

RECT RectInParent(HWND child) {
  RECT rc;
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

SIZE ClientSize(HWND hwnd) {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  return {rc.right, rc.bottom};
}

WindowActor::WindowActor(std::wstring title, std::function<void(HWND)> action)
    : thread_([this, title = std::move(title), action = std::move(action), ui = ::GetCurrentThreadId()] {
        HWND top = nullptr;
        WaitUntil([&] { return (top = FindVisibleTop(title)) != nullptr; });
        if (!top) {
          // Nothing to click: end the modal loop the test thread is in, so the
          // test fails at once instead of hanging until the time-out.
          ::PostThreadMessageW(ui, WM_QUIT, 0, 0);
          return;
        }
        found_ = true;
        action(top);
      }) {}

WindowActor::~WindowActor() { thread_.join(); }

bool WaitUntil(const std::function<bool()>& condition) {
  const DWORD start = ::GetTickCount();
  while (!condition()) {
    if (::GetTickCount() - start > 10000) return false;
    ::Sleep(20);
  }
  return true;
}

namespace {

CLSID PngEncoder() {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  std::vector<unsigned char> buffer(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, encoders);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") return encoders[i].Clsid;
  }
  return {};
}

}  // namespace

void SaveScreenshot(HWND top, const std::wstring& name) {
  // A round trip through the window's thread: everything posted before it,
  // the paint included, has been handled when it returns.
  DWORD_PTR ignored = 0;
  ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  ::Sleep(200);  // the X server shows what Wine drew a moment later
  RECT rc;
  ::GetWindowRect(top, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  HDC screen = ::GetDC(nullptr);
  const qor::win::unique_hdc memory(::CreateCompatibleDC(screen));
  const qor::win::unique_hbitmap bitmap(::CreateCompatibleBitmap(screen, width, height));
  HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
  ::BitBlt(memory.get(), 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(memory.get(), old);
  ::ReleaseDC(nullptr, screen);

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    std::wstring folder = L"Z:";
    for (const char* p = QOR_SHOTS_DIR; *p; ++p) folder += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    Gdiplus::Bitmap image(bitmap.get(), nullptr);
    const CLSID png = PngEncoder();
    image.Save((folder + L"\\" + name + L".png").c_str(), &png, nullptr);
  }
  Gdiplus::GdiplusShutdown(token);
}

void ClickNamed(HWND top, const wchar_t* name) { ::PostMessageW(FindNamed(top, name), BM_CLICK, 0, 0); }

}  // namespace qor::test
