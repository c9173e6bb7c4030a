// The wizard window's layout: positions and sizes in pixels, not scaled for
// the screen's DPI.
#include "installer/ufrmIntMain.h"
#include "installer/ui/Skin.h"
#include "resource.h"

namespace skin = qor::ui::skin;
using qor::ui::Align;
using qor::ui::LabelButtonStyle;
using qor::ui::LabelStyle;

namespace {

constexpr COLORREF kBannerText = RGB(0xF5, 0xF5, 0xF5);
constexpr COLORREF kGroupBoxFace = RGB(0xEC, 0xF4, 0xF3);
constexpr COLORREF kDoneText = RGB(0xF1, 0xF1, 0xF1);
// The group box takes this much from the page's bottom and the banner takes the rest. For example,
// a page 300 pixels high puts the box's top at 172 and gives the banner 172 pixels.
constexpr int kGroupBoxHeight = 128;
constexpr int kEditHeight = 23;

// The default look of the page-0 decision buttons.
LabelButtonStyle WizardButton() { return {}; }

// "浏览" keeps its short caption whole instead of trimming it with an ellipsis.
LabelButtonStyle BrowseButton() {
  LabelButtonStyle style;
  style.ellipsis = false;
  style.coolEffect = true;
  return style;
}

LabelButtonStyle RunButton() {
  LabelButtonStyle style;
  style.font = {skin::kFontFace, -24, true};
  return style;
}

// Light text over the banner picture, not bold, at the height given by the caller.
LabelStyle BannerText(int height) { return {{skin::kFontFace, height, false}, kBannerText}; }

// Bold text with a shadow, used for the captions laid over the slideshows of pages 2 and 3.
LabelStyle CoolText(COLORREF color) { return {{skin::kFontFace, -21, true}, color, true, skin::kCoolShadow}; }

// The client rectangle's top is 0, so its bottom is the page's height. The page must already
// exist.
int PageHeight(const qor::ui::TabSheet& page) {
  RECT rc;
  ::GetClientRect(page.Handle(), &rc);
  return rc.bottom;
}

}  // namespace

// The order matters. The image collections are filled before the sliders that take them, all four
// pages are added before CreatePageN asks for their handles, and events are bound only once every
// control exists.
void TfrmIntMain::CreateComponents() {
  // The app's icon for the task bar and Alt+Tab; the skinned caption shows none.
  HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_QORINT));
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(skin::WindowFont()), FALSE);

  // The order of Add is the slide order. The timer only steps through indices 0 to 2, so the
  // fourth image, added last, is never reached by it.
  cxImageCollection1.Add(L"cxImageCollection1Item4", L"营养餐 智慧食谱", IDR_IMAGE_SLIDE_MEALS);
  cxImageCollection1.Add(L"cxImageCollection1Item2", L"财务内控", IDR_IMAGE_SLIDE_FINANCE);
  cxImageCollection1.Add(L"cxImageCollection1Item1", L"营养价值分析 出入库 安全检查", IDR_IMAGE_SLIDE_SAFETY);
  cxImageCollection1.Add(L"cxImageCollection1Item3", L"Zomo营养餐", IDR_IMAGE_SLIDE_BADGE);
  // The completion picture is the same artwork as the collection's image 3.
  cxImageCollection2.Add(L"cxImageCollectionItem4", L"Zomo营养餐", IDR_IMAGE_SLIDE_BADGE);

  // The page control fills the whole 631 x 338 client area.
  WizardControlPage.Create(Handle(), L"WizardControlPage", 0, 0, kClientWidth, kClientHeight);
  WizardControlPage.AddPage(cxTabSheet1, L"cxTabSheet1", L"第一步");
  WizardControlPage.AddPage(cxTabSheet2, L"cxTabSheet2", L"第二步");
  WizardControlPage.AddPage(cxTabSheet3, L"cxTabSheet3", L"第三步");
  WizardControlPage.AddPage(cxTabSheet4, L"cxTabSheet4", L"安装完成");
  CreatePage0();
  CreatePage1();
  CreatePage2();
  CreatePage3();
  BindEvents();
  // Attaching the timer to the main window makes its ticks arrive as WM_TIMER messages to this
  // window.
  Timer1.Attach(Handle());
  // Focus rectangles show once the keyboard is used, as in any dialog.
  ::SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

// Page 0: the banner with the welcome, the folder and "浏览" over it; below,
// the group box with the consent line and the two decisions.
void TfrmIntMain::CreatePage0() {
  HWND page = cxTabSheet1.Handle();
  RECT rc;
  ::GetClientRect(page, &rc);
  // The box is created first, at the page's bottom. The banner is then given exactly the height
  // that remains, whatever either control's alignment later does.
  cxGroupBox1.Create(page, L"cxGroupBox1", L"", 0, rc.bottom - kGroupBoxHeight, rc.right, kGroupBoxHeight,
                     kGroupBoxFace);
  cxGroupBox1.SetAlign(Align::kBottom);
  Image1.Create(page, L"Image1", L"", 0, 0, rc.right, rc.bottom - kGroupBoxHeight,
                qor::ui::LoadPngResource(IDR_IMAGE_BANNER));
  Image1.SetAlign(Align::kClient);

  // Each banner label gets Image1 as its last argument and is drawn over the banner picture.
  cxLabel3.Create(page, L"cxLabel3", L"欢迎您使用Zomo营养餐系统商家版！", 172, 33, BannerText(-19), &Image1);
  cxLabel4.Create(page, L"cxLabel4", L"安装路径：", 53, 85, BannerText(-13), &Image1);
  edSetFileDir.Create(page, L"edSetFileDir", 128, 84, 352, kEditHeight, skin::kEditBorder);
  btnSelectDir.Create(page, L"btnSelectDir", L"浏览", 486, 83, 61, 27, BrowseButton());
  cxLabel5.Create(page, L"cxLabel5", L"团餐业：人工智能 + 大数据", 230, 135, BannerText(-13), &Image1);
  // The tab order follows the layout from top to bottom, and FocusActivePage picks the first tab
  // stop from it.
  qor::ui::SetTabOrder({cxLabel3.Handle(), cxLabel4.Handle(), edSetFileDir.Handle(), btnSelectDir.Handle(),
                        cxLabel5.Handle(), cxGroupBox1.Handle(), Image1.Handle()});

  HWND box = cxGroupBox1.Handle();
  const LabelStyle windowText{};
  Label1.Create(box, L"Label1", L"阅读并同意：", 149, 23, windowText, &cxGroupBox1);
  // Label3 opens the privacy notice and Label2 the store-opening notice; see Label3Click and
  // Label2Click.
  Label3.Create(box, L"Label3", L"《营养擦隐私保护说明》", 230, 24, 132, 17, qor::ui::LabelButton::LinkStyle(),
                &cxGroupBox1);
  Label4.Create(box, L"Label4", L"和", 368, 23, windowText, &cxGroupBox1);
  Label2.Create(box, L"Label2", L"《营养餐开店说明》", 387, 24, 108, 17, qor::ui::LabelButton::LinkStyle(),
                &cxGroupBox1);
  // The decline button sits on the left and ends the program; the accept button on the right
  // starts the download.
  btnClose.Create(box, L"btnClose", L"不同意", 149, 68, 137, 42, WizardButton());
  btnNext.Create(box, L"btnNext", L"同意并安装", 360, 68, 137, 42, WizardButton());
  qor::ui::SetTabOrder(
      {Label1.Handle(), Label3.Handle(), Label4.Handle(), Label2.Handle(), btnClose.Handle(), btnNext.Handle()});
}

// Page 1: the download, over the first slideshow.
void TfrmIntMain::CreatePage1() {
  HWND page = cxTabSheet2.Handle();
  // The slider fills page 1, and the bar and percentage label are drawn over its lower part.
  dxImageSlider1.Create(page, L"dxImageSlider1", 0, 0, kClientWidth, PageHeight(cxTabSheet2), cxImageCollection1,
                        qor::ui::SliderTransition::kSegmentedFade, false);
  dxImageSlider1.SetAlign(Align::kClient);
  ProgressBar1.Create(page, L"ProgressBar1", 127, 273, 363, 6, {});
  // This caption shows only until the first progress report replaces it.
  lblCheckVerInfo.Create(page, L"lblCheckVerInfo", L"下载完成0%", 496, 262,
                         {{skin::kFontFace, -15, true}, skin::kWhite}, &dxImageSlider1);
  qor::ui::SetTabOrder({ProgressBar1.Handle(), lblCheckVerInfo.Handle(), dxImageSlider1.Handle()});
}

// Page 2: finishing the installation, over the second slideshow.
void TfrmIntMain::CreatePage2() {
  HWND page = cxTabSheet3.Handle();
  // Page 2 shows the same collection as page 1, with a sliding transition, so the slideshow
  // carries on across the change of page.
  dxImageSlider3.Create(page, L"dxImageSlider3", 0, 0, kClientWidth, PageHeight(cxTabSheet3), cxImageCollection1,
                        qor::ui::SliderTransition::kSlide, false);
  dxImageSlider3.SetAlign(Align::kClient);
  cxLabel1.Create(page, L"cxLabel1", L"请稍后，正在完成最后的安装", 180, 242, CoolText(skin::kWhite), &dxImageSlider3);
  // The arguments are five dots of six pixels, white, one pass every 2000 ms, drawn over the
  // slider.
  dxActivityIndicator1.Create(page, L"dxActivityIndicator1", 463, 224, 98, 69, 5, 6, skin::kWhite, 2000,
                              &dxImageSlider3);
  qor::ui::SetTabOrder({cxLabel1.Handle(), dxActivityIndicator1.Handle(), dxImageSlider3.Handle()});
}

// Page 3: installation complete.
void TfrmIntMain::CreatePage3() {
  HWND page = cxTabSheet4.Handle();
  // Collection 2 holds a single picture, so no transition is needed.
  dxImageSlider2.Create(page, L"dxImageSlider2", 0, 0, kClientWidth, PageHeight(cxTabSheet4), cxImageCollection2,
                        qor::ui::SliderTransition::kNone, false);
  dxImageSlider2.SetAlign(Align::kClient);
  cxLabel2.Create(page, L"cxLabel2", L"安装完成。", 266, 241, CoolText(kDoneText), &dxImageSlider2);
  // "马上体验" starts the installed client and then closes the wizard.
  btnRuning.Create(page, L"btnRuning", L"马上体验", 453, 235, 164, 42, RunButton());
  qor::ui::SetTabOrder({btnRuning.Handle(), cxLabel2.Handle(), dxImageSlider2.Handle()});
}

void TfrmIntMain::BindEvents() {
  Image1.OnMouseDown = [this] { Image1MouseDown(); };
  // Bound as the layout binds them, though a disabled slider never gets a press.
  dxImageSlider1.OnMouseDown = [this] { Image1MouseDown(); };
  dxImageSlider2.OnMouseDown = [this] { Image1MouseDown(); };
  dxImageSlider3.OnMouseDown = [this] { Image1MouseDown(); };
  Label2.OnClick = [this] { Label2Click(); };
  Label3.OnClick = [this] { Label3Click(); };
  btnNext.OnClick = [this] { btnNextClick(); };
  btnClose.OnClick = [this] { btnCloseClick(); };
  btnSelectDir.OnClick = [this] { btnSelectDirClick(); };
  btnRuning.OnClick = [this] { btnRuningClick(); };
  // The timer is enabled only by btnNextClick; until then no tick arrives.
  Timer1.OnTimer = [this] { Timer1Timer(); };
  sDirectoryDialog.Title = L"选择安装路径";
}
