/*
 * Owns a GDI+ bitmap and a StretchedImage made from it, and paints by copying the stretched bitmap
 * that fits the client size, or the face colour when there is none. PaintBackdrop also serves,
 * through Backdrop, the controls laid over the picture.
 */
#include "installer/ui/Picture.h"

#include "installer/ui/Skin.h"
#include "installer/win/UniqueDc.h"

namespace qor::ui {

void BlitBitmap(HDC dc, HBITMAP bitmap, const RECT& area) {
  // Source and destination offsets are equal because `area` is in client coordinates and the
  // bitmap has the client's size.
  const win::unique_hdc source(::CreateCompatibleDC(dc));
  const win::unique_select_object selected(source.get(), bitmap);
  ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source.get(), area.left, area.top,
           SRCCOPY);
}

void Picture::Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, int width, int height,
                     std::unique_ptr<Gdiplus::Bitmap> picture) {
  picture_ = std::move(picture);
  // Built after picture_ takes ownership, from the pointer it now holds.
  stretched_ = StretchedImage(picture_.get());
  CreateControl(parent, L"QorPicture", name, caption, x, y, width, height, WS_VISIBLE);
}

void Picture::PaintBackdrop(HDC dc, const RECT& area) const {
  RECT client;
  ::GetClientRect(Handle(), &client);
  // No bitmap for that size leaves the area in the plain face colour.
  if (HBITMAP bitmap = stretched_.At(client.right, client.bottom)) {
    BlitBitmap(dc, bitmap, area);
  } else {
    skin::FillSolid(dc, area, skin::Face());
  }
}

void Picture::Paint(HDC dc, const RECT& rc) { PaintBackdrop(dc, rc); }

}  // namespace qor::ui
