/*
 * Builds and runs a skinned message box: MessageDlg2 constructs a MessageForm and returns
 * ShowModal's result. The constructor picks buttons from the flags and measures the wrapped text.
 * It then sizes the client from the text, the icon and the button row, and creates the icon, the
 * label and the buttons. HandleMessage turns a click on an offered button into the modal result.
 * It paints a white content area above a coloured button strip. CloseResult and DefaultResult give
 * ModalForm its answers for closing and for the default.
 */
#include "installer/ui/MessageDialog.h"

#include <algorithm>
#include <vector>

#include "installer/ui/ControlName.h"
#include "installer/ui/DialogButton.h"
#include "installer/ui/ModalForm.h"
#include "installer/ui/Skin.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/UniqueAny.h"
#include "installer/win/UniqueDc.h"

namespace qor::ui {
namespace {

constexpr int kMargin = 20;
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kMaxTextWidth = 380;
constexpr int kMinTextWidth = 160;
constexpr int kButtonGap = 8;
// The button row is the button height plus 12 px above and below.
constexpr int kButtonStrip = kDialogButtonHeight + 2 * 12;

// mtCustom, and any value not listed, gets no icon; the layout then drops the icon column.
const wchar_t* IconFor(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtInformation:
      return IDI_INFORMATION;
    case TMsgDlgType::mtConfirmation:
      return IDI_QUESTION;
    case TMsgDlgType::mtWarning:
      return IDI_WARNING;
    case TMsgDlgType::mtError:
      return IDI_ERROR;
    case TMsgDlgType::mtCustom:
      break;
  }
  return nullptr;
}

struct ButtonSpec {
  int result;
  const wchar_t* text;
  const wchar_t* name;
};

class MessageForm : public ModalForm {
 public:
  MessageForm(const std::wstring& text, const std::wstring& caption, TMsgDlgType type, TMsgDlgButtons buttons)
      : ModalForm({.buttons = kCaptionClose}), font_(skin::WindowFont()) {
    if (buttons & mbOK) buttons_.push_back({mrOk, L"确定", L"btnOK"});
    if (buttons & mbCancel) buttons_.push_back({mrCancel, L"取消", L"btnCancel"});
    // Flags offering neither OK nor Cancel still get OK, so the dialog can always be answered.
    // With both, OK comes first and takes focus.
    if (buttons_.empty()) buttons_.push_back({mrOk, L"确定", L"btnOK"});

    const wchar_t* icon = IconFor(type);
    const SIZE textSize = MeasureText(text);
    const int textLeft = kMargin + (icon ? kIconSize + kIconGap : 0);
    const int contentHeight = std::max(static_cast<int>(textSize.cy), icon ? kIconSize : 0);
    // For example, two buttons give 2 * (width + 8) - 8, that is, twice the button width plus one
    // 8 px gap.
    const int buttonsWidth = static_cast<int>(buttons_.size()) * (kDialogButtonWidth + kButtonGap) - kButtonGap;
    // The client fits the wider of the text row and the button row. Text is measured between 160
    // and 380 px wide, so with an icon the text side needs at least 20 + 32 + 14 + 160 + 20 = 246
    // px.
    const int clientWidth = std::max(textLeft + static_cast<int>(textSize.cx) + kMargin, buttonsWidth + 2 * kMargin);
    contentBottom_ = kMargin + contentHeight + kMargin;
    const int clientHeight = contentBottom_ + kButtonStrip;

    HWND owner = ActiveOwner();
    CreateForm(L"QorMessageDialog", caption, clientWidth, clientHeight, owner, owner);

    if (icon) {
      HWND iconControl = CreateWindowOrThrow(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, kMargin, kMargin,
                                             kIconSize, kIconSize, Handle());
      ::SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
      SetControlName(iconControl, L"imgIcon");
    }
    // A single line sits level with the middle of the icon.
    const int textTop = kMargin + std::max(0, (contentHeight - static_cast<int>(textSize.cy)) / 2);
    HWND message = CreateWindowOrThrow(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                       textLeft, textTop, textSize.cx, textSize.cy, Handle());
    ::SendMessageW(message, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetControlName(message, L"lblMessage");

    // The buttons are centred as a group. With client 300 and a row 200 wide, the first starts at
    // 50.
    int x = (clientWidth - buttonsWidth) / 2;
    const int y = contentBottom_ + (kButtonStrip - kDialogButtonHeight) / 2;
    for (const ButtonSpec& spec : buttons_) {
      HWND button = CreateDialogButton(Handle(), spec.result, spec.text, spec.name,
                                       {x, y, x + kDialogButtonWidth, y + kDialogButtonHeight}, font_);
      // The first button, which is the default result, takes the initial focus.
      if (&spec == &buttons_.front()) ::SetFocus(button);
      x += kDialogButtonWidth + kButtonGap;
    }
  }

 protected:
  // Closing from the caption returns Cancel when it is offered and OK otherwise, so the result is
  // always one of the shown buttons.
  int CloseResult() const override { return Offers(mrCancel) ? mrCancel : mrOk; }
  // The first button's result: OK whenever OK is offered.
  int DefaultResult() const override { return buttons_.front().result; }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        // A non-null lParam means the command came from a control rather than a menu or
        // accelerator. Only the ids of offered buttons end the dialog.
        if (HIWORD(wParam) == BN_CLICKED && lParam && Offers(LOWORD(wParam))) {
          SetModalResult(LOWORD(wParam));
          return 0;
        }
        break;
      case WM_DRAWITEM:
        // The only owner-drawn children created here are the dialog buttons; the icon and text
        // statics are not owner-drawn.
        DrawDialogButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, skin::kDialogText);
        ::SetBkColor(dc, skin::kWhite);
        // Both statics draw dark text on white, matching the content area painted below.
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
      }
      case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT rc;
        ::GetClientRect(Handle(), &rc);
        // White down to contentBottom_ and the strip colour below it, following the layout
        // computed in the constructor.
        skin::FillSolid(dc, {rc.left, rc.top, rc.right, contentBottom_}, skin::kWhite);
        skin::FillSolid(dc, {rc.left, contentBottom_, rc.right, rc.bottom}, skin::kDialogStrip);
        return 1;
      }
    }
    return ModalForm::HandleMessage(msg, wParam, lParam);
  }

 private:
  bool Offers(int result) const {
    return std::any_of(buttons_.begin(), buttons_.end(), [&](const ButtonSpec& b) { return b.result == result; });
  }

  SIZE MeasureText(const std::wstring& text) const {
    const win::unique_hdc dc(::CreateCompatibleDC(nullptr));
    const win::unique_select_object selected(dc.get(), font_);
    // The width is capped at 380 px; DT_WORDBREAK with DT_EDITCONTROL wraps longer text into more
    // lines, and the height grows to fit.
    RECT rc{0, 0, kMaxTextWidth, 0};
    ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &rc,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    // A short message still gets 160 px of width; the height is kept as DrawText reported it.
    return {std::max<LONG>(rc.right, kMinTextWidth), rc.bottom};
  }

  HFONT font_;  // the skin's, shared
  std::vector<ButtonSpec> buttons_;
  int contentBottom_ = 0;
};

}  // namespace

// The form lives only for this call: ShowModal returns the chosen result, such as mrOk or
// mrCancel, and the form is then destroyed.
int TbsSkinMessage::MessageDlg2(const std::wstring& Msg, const std::wstring& ACaption, TMsgDlgType DlgType,
                                TMsgDlgButtons Buttons, int /*HelpCtx: no help file is shipped*/) {
  MessageForm form(Msg, ACaption, DlgType, Buttons);
  return form.ShowModal();
}

}  // namespace qor::ui
