/*
 * Draws the picture changes of an ImageSlider. GoToImage records the old and new index and starts
 * a 15 ms timer. Each tick invalidates the slider together with the part of its parent it covers.
 * PaintBackdrop builds each frame from the share of kTransitionMs that has passed. Frame gets
 * pictures from StretchedImage, which keeps a copy stretched to the last client size. Once
 * progress reaches 1, the timer is killed and only the target picture is drawn.
 */
#include "installer/ui/ImageSlider.h"

#include <algorithm>

#include "installer/ui/Picture.h"
#include "installer/ui/Skin.h"
#include "installer/win/UniqueDc.h"

namespace qor::ui {

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 15;
constexpr int kSegments = 8;
// Each segment fades over this share of the transition; their starts are
// spread over the rest, left to right.
constexpr double kSegmentShare = 0.5;

// Quadratic ease in and out: t = 0.25 gives 0.125, 0.5 gives 0.5, and 0.75 gives 0.875, so motion
// is slow at both ends.
double EaseInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }

void BlendBitmap(HDC dc, HBITMAP bitmap, const RECT& area, double alpha) {
  const win::unique_hdc source(::CreateCompatibleDC(dc));
  const win::unique_select_object selected(source.get(), bitmap);
  // Alpha is clamped to 0..1 and rounded to a byte, so 0.5 gives 128. AlphaFormat 0 uses only this
  // constant alpha. The bitmap is read at the same client coordinates it is drawn to.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5), 0};
  ::GdiAlphaBlend(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source.get(), area.left,
                  area.top, area.right - area.left, area.bottom - area.top, blend);
}

// Copies the bitmap's pixels shifted by dx into `area`.
void BlitShifted(HDC dc, HBITMAP bitmap, const RECT& area, int dx) {
  // The source x is area.left - dx, so a negative dx brings pixels from the right into view:
  // area.left 50 with dx -100 copies bitmap column 150 to client column 50.
  const win::unique_hdc source(::CreateCompatibleDC(dc));
  const win::unique_select_object selected(source.get(), bitmap);
  ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source.get(), area.left - dx,
           area.top, SRCCOPY);
}

}  // namespace

void ImageSlider::Create(HWND parent, const wchar_t* name, int x, int y, int width, int height,
                         const ImageCollection& images, SliderTransition transition, bool enabled) {
  images_ = &images;
  transition_ = transition;
  // There is one StretchedImage per item, in collection order, so a collection index also selects
  // its stretched copy. Only a pointer to the collection is kept, and GoToImage reads captions
  // through it later.
  for (const auto& item : images.Items()) stretched_.emplace_back(item.picture.get());
  const std::wstring caption = images.Items().empty() ? std::wstring() : images.Items().front().caption;
  CreateControl(parent, L"QorImageSlider", name, caption, x, y, width, height,
                WS_VISIBLE | (enabled ? 0 : WS_DISABLED));
}

HBITMAP ImageSlider::Frame(int index) const {
  RECT rc;
  ::GetClientRect(Handle(), &rc);
  // The index must lie within stretched_. GoToImage checks every new target_, and from_ only ever
  // takes a former target_.
  return stretched_[static_cast<size_t>(index)].At(rc.right, rc.bottom);
}

void ImageSlider::GoToImage(int index) {
  // Asking for the picture already targeted changes nothing, so neither from_ nor a running
  // animation is reset.
  if (index < 0 || index >= static_cast<int>(stretched_.size()) || index == target_) return;
  // If a transition is still running, it restarts from the previous target, not from the blend on
  // screen.
  from_ = target_;
  target_ = index;
  ::SetWindowTextW(Handle(), images_->Items()[static_cast<size_t>(index)].caption.c_str());
  if (transition_ == SliderTransition::kNone) {
    InvalidateWithOverlays();
    return;
  }
  // Stretched before the clock starts: the first frame comes on time.
  Frame(index);
  animating_ = true;
  // The elapsed time is an unsigned DWORD difference in Progress, so it stays correct when
  // GetTickCount wraps.
  start_ = ::GetTickCount();
  ::SetTimer(Handle(), kFrameTimer, kFrameMs, nullptr);
  InvalidateWithOverlays();
}

double ImageSlider::Progress() const {
  if (!animating_) return 1.0;
  // For example, 400 ms after the start gives 0.5, and anything past 800 ms is capped at 1.
  return std::min(1.0, static_cast<double>(::GetTickCount() - start_) / kTransitionMs);
}

void ImageSlider::Tick() {
  if (Progress() >= 1.0) {
    // The last frame is the plain target picture; the timer stops, so an
    // idle slideshow costs no CPU.
    animating_ = false;
    ::KillTimer(Handle(), kFrameTimer);
  }
  InvalidateWithOverlays();
}

// Texts and controls over the slider draw it as their background: they are
// repainted with each of its frames.
void ImageSlider::InvalidateWithOverlays() const {
  // The slider's screen rectangle is mapped into parent client coordinates. The parent and,
  // through RDW_ALLCHILDREN, each child overlapping that area then repaint.
  HWND parent = ::GetParent(Handle());
  RECT rc;
  ::GetWindowRect(Handle(), &rc);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  ::RedrawWindow(parent, &rc, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void ImageSlider::PaintBackdrop(HDC dc, const RECT& area) const {
  // With no pictures, or an empty client (At returns null), the face colour fills the area.
  HBITMAP to = stretched_.empty() ? nullptr : Frame(target_);
  if (!to) {
    skin::FillSolid(dc, area, skin::Face());
    return;
  }
  const double t = Progress();
  if (t >= 1.0) {
    BlitBitmap(dc, to, area);
    return;
  }
  HBITMAP from = Frame(from_);
  RECT client;
  ::GetClientRect(Handle(), &client);
  if (transition_ == SliderTransition::kSlide) {
    // The new picture pushes the old one out to the left.
    const int edge = client.right - static_cast<int>(client.right * EaseInOut(t));
    RECT part;
    const RECT left{client.left, client.top, edge, client.bottom};
    const RECT right{edge, client.top, client.right, client.bottom};
    if (::IntersectRect(&part, &area, &left)) BlitShifted(dc, from, part, edge - client.right);
    if (::IntersectRect(&part, &area, &right)) BlitShifted(dc, to, part, edge);
    return;
  }
  // The old picture is drawn first, then each segment of the new one is blended over it.
  BlitBitmap(dc, from, area);
  for (int i = 0; i < kSegments; ++i) {
    // The width is split into eight strips by integer division, so the last strip ends exactly at
    // client.right.
    RECT segment{client.right * i / kSegments, 0, client.right * (i + 1) / kSegments, client.bottom};
    RECT part;
    if (!::IntersectRect(&part, &segment, &area)) continue;
    // Segment i starts at 0.5*i/7 of the transition and fades in over half of it: segment 0 runs
    // from 0 to 0.5 and segment 7 from 0.5 to 1. At t = 0.25, segment 0 is at alpha 0.5, and
    // segments 4 to 7 are clamped to 0.
    const double begin = (1.0 - kSegmentShare) * i / (kSegments - 1);
    BlendBitmap(dc, to, part, (t - begin) / kSegmentShare);
  }
}

void ImageSlider::Paint(HDC dc, const RECT& rc) { PaintBackdrop(dc, rc); }

LRESULT ImageSlider::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      // Only the slider's own timer id is used here; other timers go to Control's handler.
      if (wParam == kFrameTimer) {
        Tick();
        return 0;
      }
      break;
  }
  return Control::HandleMessage(msg, wParam, lParam);
}

}  // namespace qor::ui
