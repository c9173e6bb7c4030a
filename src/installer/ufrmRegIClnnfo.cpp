/*
 * Builds the store-opening notice from a text resource, with the caption "开店须知", a 692 x 489
 * client area, 13-pixel fonts and a button at x 270.
 */
#include "installer/ufrmRegIClnnfo.h"

#include "resource.h"

TfrmRegIClnnfo::TfrmRegIClnnfo()
    : NoticeDialog({.caption = L"开店须知",
                    .clientWidth = 692,
                    .clientHeight = 489,
                    .windowFontHeight = 13,
                    .textFontHeight = 13,
                    .textResource = IDR_STORE_OPENING_NOTICE,
                    .buttonLeft = 270,
                    .buttonCaption = L"我知道了"}) {}

int showRegClnInfo() { return TfrmRegIClnnfo().ShowModal(); }
