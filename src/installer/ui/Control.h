#pragma once

#include <functional>
#include <string>
#include <vector>

#include "installer/ui/BaseWindow.h"
#include "installer/ui/ControlName.h"
#include "installer/ui/ExceptionSink.h"

namespace qor::ui {

// Messages a container sends back to the child that notified it
// (WM_COMMAND, WM_DRAWITEM, WM_CTLCOLOR*), so each control handles its own
// notifications: kReflect + the original message.
constexpr UINT kReflect = WM_USER + 0x1C00;

// What lies behind a transparent control: a picture, a slideshow, a panel.
class Backdrop {
 public:
  virtual HWND BackdropWindow() const = 0;
  // Paints `area` (client coordinates of the backdrop window) into dc, whose
  // coordinates are also the backdrop's.
  virtual void PaintBackdrop(HDC dc, const RECT& area) const = 0;

 protected:
  ~Backdrop() = default;
};

// Fills rc of `control`'s client area with what its backdrop shows there, or
// with `fallback` when it has none.
void PaintBehind(HWND control, const Backdrop* backdrop, HDC dc, const RECT& rc, COLORREF fallback);

enum class Align { kNone, kClient, kBottom };

// Base of the custom-drawn child controls and of the containers: a child
// window with a component name, painted through an off-screen buffer.
class Control : public BaseWindow {
 public:
  void SetVisible(bool visible);
  bool Visible() const;
  std::wstring Text() const;
  void SetBounds(int x, int y, int width, int height);
  void SetBackdrop(const Backdrop* backdrop) { backdrop_ = backdrop; }
  // Docking inside the parent container, as the layout asks for it.
  void SetAlign(Align align);

  // A press of any mouse button on the control (button, keys and position
  // are not passed on).
  std::function<void()> OnMouseDown;

 protected:
  HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* name, const std::wstring& text, int x, int y,
                     int width, int height, DWORD style = 0, DWORD exStyle = 0);
  // Paints the whole control into the off-screen buffer.
  virtual void Paint(HDC, const RECT&) {}
  void PaintBackground(HDC dc, const RECT& rc, COLORREF fallback) const;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  const Backdrop* backdrop_ = nullptr;

 private:
  void Realign();
  Align align_ = Align::kNone;
  std::vector<Control*> aligned_;
};

// A plain container: a solid background that is also the backdrop of its
// transparent children (the page's group box, a page).
class Panel : public Control, public Backdrop {
 public:
  void Create(HWND parent, const wchar_t* name, const std::wstring& text, int x, int y, int width, int height,
              COLORREF color);
  HWND BackdropWindow() const override { return Handle(); }
  void PaintBackdrop(HDC dc, const RECT& area) const override;

 protected:
  void Paint(HDC dc, const RECT& rc) override;

 private:
  COLORREF color_ = RGB(0xFF, 0xFF, 0xFF);
};

// Places the windows one after another in the tab (z) order.
void SetTabOrder(std::initializer_list<HWND> windows);

}  // namespace qor::ui
