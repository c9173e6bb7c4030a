#pragma once

#include <vector>

#include "installer/ui/Control.h"
#include "installer/ui/Images.h"

namespace qor::ui {

enum class SliderTransition { kNone, kSegmentedFade, kSlide };

// A slideshow over an image collection: each picture stretched to the
// control, a change of picture animated with the transition. It is the
// backdrop of what is laid over it, and repaints those controls with every
// frame of a transition. Its window text is the caption of the picture it
// shows (or is moving to).
class ImageSlider : public Control, public Backdrop {
 public:
  static constexpr DWORD kTransitionMs = 800;

  // A disabled slider takes no keyboard or mouse input.
  void Create(HWND parent, const wchar_t* name, int x, int y, int width, int height, const ImageCollection& images,
              SliderTransition transition, bool enabled);
  // Moves to the picture; out of range or already shown: nothing happens.
  void GoToImage(int index);
  int ItemIndex() const { return target_; }
  bool Animating() const { return animating_; }

  HWND BackdropWindow() const override { return Handle(); }
  void PaintBackdrop(HDC dc, const RECT& area) const override;

 protected:
  void Paint(HDC dc, const RECT& rc) override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HBITMAP Frame(int index) const;
  void Tick();
  void InvalidateWithOverlays() const;
  double Progress() const;

  const ImageCollection* images_ = nullptr;
  std::vector<StretchedImage> stretched_;
  SliderTransition transition_ = SliderTransition::kNone;
  int from_ = 0;
  int target_ = 0;
  bool animating_ = false;
  DWORD start_ = 0;
};

}  // namespace qor::ui
