#include "installer/ui/Picture.h"

#include "installer/ui/Skin.h"

namespace qor::ui {

void BlitBitmap(HDC dc, HBITMAP bitmap, const RECT& area) {
  HDC source = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(source, bitmap);
  ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, area.left, area.top,
           SRCCOPY);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

void Picture::Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, int width, int height,
                     std::unique_ptr<Gdiplus::Bitmap> picture) {
  picture_ = std::move(picture);
  // Creation sends WM_SIZE, which stretches the picture.
  CreateControl(parent, L"QorPicture", name, caption, x, y, width, height, WS_VISIBLE);
}

void Picture::Stretch() {
  RECT rc;
  ::GetClientRect(Handle(), &rc);
  if (picture_ && rc.right > 0 && rc.bottom > 0) stretched_ = StretchToBitmap(*picture_, rc.right, rc.bottom);
}

void Picture::PaintBackdrop(HDC dc, const RECT& area) const {
  if (stretched_) {
    BlitBitmap(dc, stretched_.get(), area);
  } else {
    skin::FillSolid(dc, area, skin::Face());
  }
}

void Picture::Paint(HDC dc, const RECT& rc) { PaintBackdrop(dc, rc); }

LRESULT Picture::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    Stretch();
    ::InvalidateRect(Handle(), nullptr, FALSE);
  }
  return Control::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
