#include "installer/ui/Images.h"

#include <cstring>

#include "installer/win/ComPtr.h"
#include "installer/win/Error.h"
#include "installer/win/Resources.h"
#include "installer/win/UniqueDc.h"

namespace qor::ui {

namespace {

// GDI+ for the life of the process, started by the first picture.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) throw win::Error(L"GDI+ 无法启动");
  }
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

}  // namespace

void EnsureGdiplus() { static GdiplusSession session; }

std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(int id) {
  EnsureGdiplus();
  const std::string_view bytes = win::ResourceData(id, L"图片资源 " + std::to_wstring(id));
  if (bytes.empty()) throw win::Error(L"图片资源 " + std::to_wstring(id) + L" 为空");
  // GDI+ reads a picture from a stream lazily and keeps it: the stream holds
  // its own copy of the bytes for as long as the bitmap lives.
  win::unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!memory) win::ThrowLastError(L"无法为图片分配内存");
  std::memcpy(::GlobalLock(memory.get()), bytes.data(), bytes.size());
  ::GlobalUnlock(memory.get());
  win::com_ptr<IStream> stream;
  win::ThrowIfFailed(::CreateStreamOnHGlobal(memory.get(), TRUE, stream.put()), L"无法创建图片的流");
  memory.release();  // the stream frees it now
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream.get());
  if (bitmap->GetLastStatus() != Gdiplus::Ok) throw win::Error(L"图片资源 " + std::to_wstring(id) + L" 无法读取");
  return bitmap;
}

win::unique_hbitmap StretchToBitmap(Gdiplus::Image& image, int width, int height) {
  EnsureGdiplus();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  win::unique_hbitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) win::ThrowLastError(L"无法创建图片的位图");
  const win::unique_hdc dc(::CreateCompatibleDC(nullptr));
  if (!dc) win::ThrowLastError(L"无法创建图片的设备上下文");
  {
    const win::unique_select_object selected(dc.get(), bitmap.get());
    Gdiplus::Graphics graphics(dc.get());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::ImageAttributes attributes;
    // Tiles the edge pixels instead of blending in a transparent border.
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(&image, Gdiplus::Rect(0, 0, width, height), 0, 0, static_cast<INT>(image.GetWidth()),
                       static_cast<INT>(image.GetHeight()), Gdiplus::UnitPixel, &attributes);
  }
  return bitmap;
}

HBITMAP StretchedImage::At(int width, int height) const {
  if (!picture_ || width <= 0 || height <= 0) return nullptr;
  if (!stretched_ || size_.cx != width || size_.cy != height) {
    // Gdiplus::Image's drawing methods are not const; the picture itself is not changed.
    stretched_ = StretchToBitmap(const_cast<Gdiplus::Image&>(*picture_), width, height);
    size_ = {width, height};
  }
  return stretched_.get();
}

void ImageCollection::Add(std::wstring name, std::wstring caption, int resourceId) {
  items_.push_back({std::move(name), std::move(caption), LoadPngResource(resourceId)});
}

}  // namespace qor::ui
