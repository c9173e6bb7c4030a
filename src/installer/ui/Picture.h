#pragma once

#include "installer/ui/Control.h"
#include "installer/ui/Images.h"

namespace qor::ui {

// A picture stretched to the control's size; the backdrop of the texts and
// controls laid over it.
class Picture : public Control, public Backdrop {
 public:
  // The picture is shared with nobody: the control keeps it to re-stretch it
  // when its size changes.
  void Create(HWND parent, const wchar_t* name, const std::wstring& caption, int x, int y, int width, int height,
              std::unique_ptr<Gdiplus::Bitmap> picture);
  HWND BackdropWindow() const override { return Handle(); }
  void PaintBackdrop(HDC dc, const RECT& area) const override;

 protected:
  void Paint(HDC dc, const RECT& rc) override;

 private:
  std::unique_ptr<Gdiplus::Bitmap> picture_;
  StretchedImage stretched_;
};

// Copies a stretched picture's pixels of `area` into dc.
void BlitBitmap(HDC dc, HBITMAP bitmap, const RECT& area);

}  // namespace qor::ui
