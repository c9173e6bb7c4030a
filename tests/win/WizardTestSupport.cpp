#include "WizardTestSupport.h"

#include <stdexcept>
#include <vector>

#include "installer/win/GdiPlus.h"

namespace qor::test {

namespace {

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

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

}  // namespace

HWND FindNamedChild(HWND top, const std::wstring& name) {
  std::vector<HWND> all;
  ::EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND child : all) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(::GetPropW(child, L"QorName")));
    wchar_t text[256] = {};
    if (atom && ::GlobalGetAtomNameW(atom, text, 256) && name == text) return child;
  }
  return nullptr;
}

void PumpFor(DWORD ms) { qor::win::Delay(ms); }

WindowCapture::WindowCapture(HWND hwnd) : hwnd_(hwnd) {
  ::GetWindowRect(hwnd, &rect_);
  HDC screen = ::GetDC(nullptr);
  dc_ = ::CreateCompatibleDC(screen);
  bitmap_ = ::CreateCompatibleBitmap(screen, rect_.right - rect_.left, rect_.bottom - rect_.top);
  old_ = ::SelectObject(dc_, bitmap_);
  ::BitBlt(dc_, 0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top, screen, rect_.left, rect_.top, SRCCOPY);
  ::ReleaseDC(nullptr, screen);
}

WindowCapture::~WindowCapture() {
  ::SelectObject(dc_, old_);
  ::DeleteObject(bitmap_);
  ::DeleteDC(dc_);
}

COLORREF WindowCapture::Pixel(HWND of, int x, int y) const {
  POINT pt{x, y};
  ::ClientToScreen(of, &pt);
  return ::GetPixel(dc_, pt.x - rect_.left, pt.y - rect_.top);
}

void WindowCapture::Save(const std::wstring& path) const {
  ::SelectObject(dc_, old_);
  {
    Gdiplus::Bitmap image(bitmap_, nullptr);
    const CLSID png = PngEncoder();
    if (image.Save(path.c_str(), &png, nullptr) != Gdiplus::Ok) throw std::runtime_error("cannot save a screenshot");
  }
  ::SelectObject(dc_, bitmap_);
}

std::wstring ShotsDir() {
  std::wstring dir = L"Z:";
  for (const char* p = QOR_SHOTS_DIR; *p; ++p) dir += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\";
}

WizardWindow::WizardWindow() : form_(std::make_unique<TfrmIntMain>()) {
  frmIntMain = form_.get();
  form_->Show();
  PumpFor(50);
}

WizardWindow::~WizardWindow() {
  frmIntMain = nullptr;
  form_.reset();
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  qor::win::ResetQuitRequested();
}

HWND WizardWindow::Child(const std::wstring& name) const { return FindNamedChild(form_->Handle(), name); }

}  // namespace qor::test
