#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installer/win/GdiPlus.h"
#include "installer/win/UniqueAny.h"

namespace qor::ui {

// Starts GDI+ for the life of the process, once.
void EnsureGdiplus();

// A PNG picture stored as an RCDATA resource of the executable, decoded with
// GDI+. Throws qor::win::Error when the resource is missing or not a picture.
std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(int id);

// The picture stretched to width x height once, with high-quality filtering,
// into a bitmap that painting only has to copy.
win::unique_hbitmap StretchToBitmap(Gdiplus::Image& image, int width, int height);

// A picture and its copy stretched to the size last asked for. The copy is
// made when first painted at a size, so pictures on pages never shown cost
// nothing and a layout that resizes a control twice stretches once.
class StretchedImage {
 public:
  explicit StretchedImage(const Gdiplus::Image* picture = nullptr) : picture_(picture) {}
  // Null when there is no picture or the size is empty.
  HBITMAP At(int width, int height) const;

 private:
  const Gdiplus::Image* picture_;
  mutable win::unique_hbitmap stretched_;
  mutable SIZE size_{};
};

// An image collection: the pictures a slider shows, each with the words a
// screen reader says for it.
class ImageCollection {
 public:
  struct Item {
    std::wstring name;     // the component name of the collection item
    std::wstring caption;  // alternative text
    std::unique_ptr<Gdiplus::Bitmap> picture;
  };
  void Add(std::wstring name, std::wstring caption, int resourceId);
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
};

}  // namespace qor::ui
