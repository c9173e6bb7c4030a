/*
 * Builds the privacy notice from a text resource, with the caption "注册须知", a 789 x 595 client
 * area, 12-pixel fonts and a button at x 334.
 */
#include "installer/ufrmRegInfo.h"

#include "resource.h"

TfrmRegInfo::TfrmRegInfo()
    : NoticeDialog({.caption = L"注册须知",
                    .clientWidth = 789,
                    .clientHeight = 595,
                    .windowFontHeight = 12,
                    .textFontHeight = 12,
                    .textResource = IDR_PRIVACY_POLICY,
                    .buttonLeft = 334,
                    .buttonCaption = L"确定"}) {}

int showRegInfo() { return TfrmRegInfo().ShowModal(); }
