#pragma once

#include "installer/ui/Skin.h"
#include "installer/win/QorWindows.h"

namespace qor::ui {

// Caption buttons a skinned frame shows, from right to left: close,
// maximize/restore, minimize; the system-menu button sits at the left.
enum CaptionButton : unsigned {
  kCaptionClose = 1u << 0,
  kCaptionMinimize = 1u << 1,
  kCaptionMaximize = 1u << 2,
  kCaptionSystemMenu = 1u << 3,
};

struct FrameStyle {
  unsigned buttons = kCaptionClose;
  skin::FontSpec activeCaptionFont{skin::kFontFace, -16, false};
  skin::FontSpec inactiveCaptionFont{L"Tahoma", 13, true};
  // The edges and corners size the window (the folder dialog); otherwise
  // the border is fixed.
  bool resizable = false;
};

// The skinned frame of a top-level window: a one-pixel border and our own
// caption drawn in the non-client area, so the window's client rectangle is
// exactly what its layout asks for. The window is a WS_POPUP without
// WS_CAPTION: the system never paints a caption of its own over ours.
class SkinFrame {
 public:
  static constexpr int kBorder = 1;
  static constexpr int kCaptionHeight = 32;
  static constexpr int kButtonWidth = 40;
  // How far inside the window's edge a press sizes a resizable window.
  static constexpr int kSizingGrip = 6;

  explicit SkinFrame(FrameStyle style = {}) : style_(style) {}

  // Window styles that go with the frame's caption buttons.
  DWORD WindowStyle() const;
  // The outer size of a window whose client area is width x height.
  static SIZE OuterSize(int width, int height);

  // The window procedure of the framed window calls this first; true when
  // the frame handled the message, with its result.
  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  enum class Part { kNone, kSystemMenu, kMinimize, kMaximize, kClose };

  RECT ButtonRect(HWND hwnd, Part part) const;  // window coordinates
  Part PartAt(HWND hwnd, POINT screen) const;
  // The part under the client-area point of a mouse message (one the capture brought).
  Part PartAtClientPoint(HWND hwnd, LPARAM lParam) const;
  LRESULT HitTest(HWND hwnd, POINT screen) const;
  void Paint(HWND hwnd) const;
  void PaintGlyph(HDC dc, Part part, const RECT& rc, bool maximized, COLORREF color) const;
  void SetHot(HWND hwnd, Part part);
  void Invoke(HWND hwnd, Part part);
  void ShowSystemMenu(HWND hwnd, POINT screen);

  FrameStyle style_;
  bool active_ = true;
  Part hot_ = Part::kNone;
  Part pressed_ = Part::kNone;
  bool tracking_ = false;
};

}  // namespace qor::ui
