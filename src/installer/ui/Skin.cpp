/*
 * Holds the skin's system colours, a font cache keyed on every FontSpec field, text helpers with
 * an optional one-pixel shadow, solid fills and frames, and BufferedPaint, which draws off-screen
 * and copies the result in one blit when it is destroyed.
 */
#include "installer/ui/Skin.h"

#include <map>
#include <tuple>

#include "installer/win/UniqueAny.h"

namespace qor::ui::skin {

COLORREF Face() { return ::GetSysColor(COLOR_BTNFACE); }
COLORREF WindowText() { return ::GetSysColor(COLOR_WINDOWTEXT); }

HFONT Font(const FontSpec& spec) {
  using Key = std::tuple<std::wstring, int, bool, bool>;
  // Only the UI thread creates fonts; they stay for the life of the process.
  static std::map<Key, win::unique_hfont> cache;
  // The face is copied into the key, so a cached font does not depend on the lifetime of
  // spec.face. An equal spec returns the same handle.
  const Key key{spec.face, spec.height, spec.bold, spec.underline};
  auto found = cache.find(key);
  if (found == cache.end()) {
    LOGFONTW lf{};
    lf.lfHeight = spec.height;
    lf.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = spec.underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // lstrcpynW truncates a longer face name to fit LF_FACESIZE, including its terminator.
    lstrcpynW(lf.lfFaceName, spec.face, LF_FACESIZE);
    found = cache.emplace(key, win::unique_hfont(::CreateFontIndirectW(&lf))).first;
  }
  return found->second.get();
}

HFONT WindowFont() { return Font({}); }

void DrawCoolText(HDC dc, const std::wstring& text, RECT rc, UINT format, COLORREF textColor, COLORREF shadowColor) {
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  RECT shadow = rc;
  ::OffsetRect(&shadow, 1, 1);
  ::SetTextColor(dc, shadowColor);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
  ::SetTextColor(dc, textColor);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
  ::SetBkMode(dc, oldMode);
}

void DrawCaptionText(HDC dc, const std::wstring& text, const RECT& rc, UINT format, COLORREF textColor,
                     std::optional<COLORREF> coolShadow) {
  if (coolShadow) {
    DrawCoolText(dc, text, rc, format, textColor, *coolShadow);
    return;
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, textColor);
  // DrawTextW takes a non-const RECT, and rc is const.
  RECT area = rc;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

void FillSolid(HDC dc, const RECT& rc, COLORREF color) {
  const COLORREF old = ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

void FrameSolid(HDC dc, const RECT& rc, COLORREF color) {
  // Four one-pixel strips inside rc. For {0,0,10,5}: the top row is y 0, the bottom row y 4, the
  // left column x 0 and the right column x 9.
  FillSolid(dc, {rc.left, rc.top, rc.right, rc.top + 1}, color);
  FillSolid(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, color);
  FillSolid(dc, {rc.left, rc.top, rc.left + 1, rc.bottom}, color);
  FillSolid(dc, {rc.right - 1, rc.top, rc.right, rc.bottom}, color);
}

BufferedPaint::BufferedPaint(HDC target, const RECT& rc)
    : target_(target),
      rc_(rc),
      dc_(::CreateCompatibleDC(target)),
      bitmap_(::CreateCompatibleBitmap(target, rc.right - rc.left, rc.bottom - rc.top)),
      selected_(dc_.get(), bitmap_.get()) {
  // Drawing code works in the target's coordinates.
  ::SetViewportOrgEx(dc_.get(), -rc.left, -rc.top, nullptr);
}

BufferedPaint::~BufferedPaint() {
  ::SetViewportOrgEx(dc_.get(), 0, 0, nullptr);
  ::BitBlt(target_, rc_.left, rc_.top, rc_.right - rc_.left, rc_.bottom - rc_.top, dc_.get(), 0, 0, SRCCOPY);
}

}  // namespace qor::ui::skin
