#include "ScreenCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "installer/ui/Images.h"
#include "installer/win/MessagePump.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueDc.h"

namespace qor::test {

namespace {

CLSID PngEncoder() {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(codecs[i].MimeType) == L"image/png") return codecs[i].Clsid;
  }
  throw std::runtime_error("no PNG encoder");
}

// The X server shows what Wine drew a moment later, and nothing a program
// under Wine can ask tells when it has: the one wait by the clock in the
// tests. On the window's own thread its messages are handled meanwhile.
constexpr DWORD kScreenCatchUpMs = 200;

void WaitForTheScreen(HWND top) {
  if (::GetWindowThreadProcessId(top, nullptr) == ::GetCurrentThreadId()) {
    qor::win::Delay(kScreenCatchUpMs);
  } else {
    ::Sleep(kScreenCatchUpMs);
  }
}

}  // namespace

WindowCapture::WindowCapture(HWND hwnd) {
  ::GetWindowRect(hwnd, &rect_);
  const int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
  const auto screen = qor::win::unique_hdc_window::Client(nullptr);
  dc_.reset(::CreateCompatibleDC(screen.get()));
  bitmap_.reset(::CreateCompatibleBitmap(screen.get(), width, height));
  // GDI+ reads the bitmap only while no device context holds it: the
  // selection ends with this scope.
  const qor::win::unique_select_object selected(dc_.get(), bitmap_.get());
  ::BitBlt(dc_.get(), 0, 0, width, height, screen.get(), rect_.left, rect_.top, SRCCOPY);
}

COLORREF WindowCapture::Pixel(HWND of, int x, int y) const {
  POINT pt{x, y};
  ::ClientToScreen(of, &pt);
  const qor::win::unique_select_object selected(dc_.get(), bitmap_.get());
  return ::GetPixel(dc_.get(), pt.x - rect_.left, pt.y - rect_.top);
}

void WindowCapture::Save(const std::wstring& path) const {
  qor::ui::EnsureGdiplus();
  Gdiplus::Bitmap image(bitmap_.get(), nullptr);
  const CLSID png = PngEncoder();
  if (image.Save(path.c_str(), &png, nullptr) != Gdiplus::Ok)
    throw std::runtime_error("cannot save a screenshot as " + qor::win::WideToUtf8(path));
}

std::wstring ShotsDir() {
  const std::wstring dir = WindowsPathOf(QOR_SHOTS_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\";
}

void SaveScreenshot(HWND top, const std::wstring& name) {
  // A round trip through the window's thread: everything posted before it,
  // the paint included, has been handled when it returns.
  DWORD_PTR ignored = 0;
  ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  WaitForTheScreen(top);
  try {
    WindowCapture(top).Save(ShotsDir() + name + L".png");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace qor::test
