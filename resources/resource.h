#pragma once

// Resource identifiers shared by QorInt.rc and the code.
#define IDI_QORINT 1
#define IDR_SETTINGS 100
// The notices' texts, UTF-8 with LF line ends.
#define IDR_PRIVACY_POLICY 200
#define IDR_STORE_OPENING_NOTICE 201
// The wizard's pictures: PNG, 8-bit RGBA, made by tools/artwork.
#define IDR_IMAGE_BANNER 300
#define IDR_IMAGE_SLIDE_MEALS 301
#define IDR_IMAGE_SLIDE_FINANCE 302
#define IDR_IMAGE_SLIDE_SAFETY 303
#define IDR_IMAGE_SLIDE_BADGE 304
