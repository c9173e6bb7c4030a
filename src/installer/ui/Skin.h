#pragma once

#include <optional>
#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"
#include "installer/win/UniqueDc.h"

// The one flat, light skin of the program: colours, fonts and the small
// drawing helpers every skinned window and control shares.
namespace qor::ui::skin {

// Frame and caption.
constexpr COLORREF kFrameBorderActive = RGB(0x3C, 0x8D, 0x40);
constexpr COLORREF kFrameBorderInactive = RGB(0xBD, 0xBD, 0xBD);
constexpr COLORREF kCaptionActive = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCaptionInactive = RGB(0xF7, 0xF7, 0xF7);
constexpr COLORREF kCaptionButtonHot = RGB(0xE5, 0xE5, 0xE5);
constexpr COLORREF kCaptionButtonPressed = RGB(0xCC, 0xCC, 0xCC);
constexpr COLORREF kCloseButtonHot = RGB(0xE8, 0x11, 0x23);
constexpr COLORREF kCloseButtonPressed = RGB(0xF1, 0x70, 0x7A);
constexpr COLORREF kGlyph = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kGlyphInactive = RGB(0x99, 0x99, 0x99);

// Label-buttons and links.
constexpr COLORREF kButtonFace = RGB(0xF6, 0xF6, 0xF6);
constexpr COLORREF kButtonText = RGB(0x80, 0x40, 0x00);
constexpr COLORREF kButtonBorder = RGB(0x00, 0x80, 0x00);
constexpr COLORREF kButtonHotFace = RGB(0x00, 0x80, 0x40);
constexpr COLORREF kButtonHotText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kButtonPressedFace = RGB(0x00, 0x66, 0x33);
constexpr COLORREF kCoolShadow = RGB(0x00, 0x80, 0x00);
constexpr COLORREF kLinkText = RGB(0x00, 0x80, 0x00);

// Edits and panels.
constexpr COLORREF kEditFace = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kEditText = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kEditBorder = RGB(0x80, 0x40, 0x40);
constexpr COLORREF kPageFace = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

// Dialogs: their push buttons, the white area of a message and the strip of
// buttons beneath it.
constexpr COLORREF kDialogButtonFace = RGB(0xFD, 0xFD, 0xFD);
constexpr COLORREF kDialogButtonPressedFace = RGB(0xCC, 0xE4, 0xF7);
constexpr COLORREF kDialogButtonBorder = RGB(0xAB, 0xAB, 0xAB);
constexpr COLORREF kDialogButtonFocusBorder = RGB(0x3C, 0x8D, 0x40);
constexpr COLORREF kDialogText = RGB(0x26, 0x26, 0x26);
constexpr COLORREF kDialogDisabledText = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kDialogStrip = RGB(0xF0, 0xF0, 0xF0);

// Window background: the system's button face.
COLORREF Face();
// Window text and the button text/shadow system colours of the caption.
COLORREF WindowText();

// The program's font family.
inline constexpr wchar_t kFontFace[] = L"微软雅黑";

struct FontSpec {
  const wchar_t* face = kFontFace;
  // Negative: character height in pixels; positive: cell height (GDI's convention).
  int height = -13;
  bool bold = false;
  bool underline = false;
};

// A font of the skin. Fonts live as long as the process: controls share them
// and never delete them.
HFONT Font(const FontSpec& spec);
// The window font: "微软雅黑", 13-pixel character height, regular.
HFONT WindowFont();

// Text drawn with the label's "cool" effect: a soft shadow one pixel down and
// right in the shadow colour under the text.
void DrawCoolText(HDC dc, const std::wstring& text, RECT rc, UINT format, COLORREF textColor, COLORREF shadowColor);
// The caption of a label or button: the cool effect when it has a shadow
// colour, else plain text on a transparent background.
void DrawCaptionText(HDC dc, const std::wstring& text, const RECT& rc, UINT format, COLORREF textColor,
                     std::optional<COLORREF> coolShadow);

void FillSolid(HDC dc, const RECT& rc, COLORREF color);
void FrameSolid(HDC dc, const RECT& rc, COLORREF color);

// Paints into an off-screen bitmap of the target's size and copies it to the
// target in one BitBlt when it goes out of scope: no flicker.
class BufferedPaint {
 public:
  BufferedPaint(HDC target, const RECT& rc);
  ~BufferedPaint();
  BufferedPaint(const BufferedPaint&) = delete;
  BufferedPaint& operator=(const BufferedPaint&) = delete;
  HDC Dc() const { return dc_.get(); }

 private:
  // Destroyed in reverse: the bitmap leaves the DC before either is deleted.
  HDC target_;
  RECT rc_;
  win::unique_hdc dc_;
  win::unique_hbitmap bitmap_;
  win::unique_select_object selected_;
};

}  // namespace qor::ui::skin
